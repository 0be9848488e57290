// Programs compiled as the driver does, a fake terminal that records
// everything the search writes and answers from a list, and the settings of
// one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "search/options.h"
#include "search/terminal.h"
#include "support/program.h"

namespace zelko {

// Everything the search writes, in order; each write as one element, and
// each answer read as "<" + answer + ">".
struct FakeTerminal {
  std::vector<std::string> writes;
  std::vector<std::string> answers;
  size_t next = 0;

  explicit FakeTerminal(std::vector<std::string> a = {}) : answers(std::move(a)) {
    SetTerminal([this](std::string_view t) { writes.emplace_back(t); },
                [this](std::string& line) {
                  if (next == answers.size()) return false;
                  line = answers[next++];
                  writes.push_back("<" + line + ">");
                  return true;
                });
  }
  ~FakeTerminal() { SetTerminal(nullptr, nullptr); }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  std::string text() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }
};

// The search's settings of one test: one worker, one thread.
class SearchTest : public testing::Test {
 protected:
  SearchOptions opts{.workers = 1, .threads = 1};
};

}  // namespace zelko
