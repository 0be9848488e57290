// Programs and queries compiled with the real parser (genid reset, so the
// Ids in expected texts are those of a fresh run), a fake terminal that
// records everything the search writes and answers from a list, and
// the settings of one test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "search/options.h"
#include "search/terminal.h"

namespace zelko {

struct Program {
  PnameMap names;
  Compiled compiled;

  explicit Program(const std::string& text) {
    genid = 1;
    gcoindpidmap.clear();
    compiled = makeTemplates(text, names);
    EXPECT_EQ(compiled.failure, Compiled::None) << compiled.out;
    gpidmap = MakePidMap(names);
  }

  // A start tree for the query; queries of one program share its symbols.
  CoTree start(const std::string& q) {
    QueryResult r = makeQuery(q, names);
    EXPECT_FALSE(r.error) << q;
    gpidmap = MakePidMap(names);
    return NewStartCoTree(r.goals, compiled.tmap);
  }
  Query query(const std::string& q) {
    QueryResult r = makeQuery(q, names);
    EXPECT_FALSE(r.error) << q;
    gpidmap = MakePidMap(names);
    return r.goals;
  }
};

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
