#include "search/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zelko {
namespace {

// The terminal is process-wide; each test installs its fakes and restores
// the defaults.
struct FakeTerminal {
  std::string out;
  std::vector<std::string> lines;
  size_t next = 0;
  FakeTerminal() {
    SetTerminal([this](std::string_view t) { out.append(t); },
                [this](std::string& line) {
                  if (next == lines.size()) return false;
                  line = lines[next++];
                  return true;
                });
  }
  ~FakeTerminal() { SetTerminal(nullptr, nullptr); }
};

TEST(Terminal, AskTrimsTheAnswerAndReadsEmptyAtEnd) {
  FakeTerminal t;
  t.lines = {"  n \t", "", " 12"};
  EXPECT_EQ(TerminalAsk("q1? "), "n");
  EXPECT_EQ(TerminalAsk("q2? "), "");
  EXPECT_EQ(TerminalAsk("q3? "), "12");
  EXPECT_EQ(TerminalAsk("q4? "), "");  // end of input
  EXPECT_EQ(t.out, "q1? q2? q3? q4? ");
}

// Each question with its answer, and each write, is one exchange: with many
// tasks at once the log never shows another task's text between a question
// and the reading of its answer.
TEST(Terminal, ExchangesStayWholeUnderConcurrency) {
  std::vector<std::string> log;  // appended under the terminal lock only
  SetTerminal([&](std::string_view t) { log.emplace_back(t); },
              [&](std::string& line) {
                line = "answer to " + log.back();
                log.push_back("<read>");
                return true;
              });
  constexpr int kTasks = 8, kEach = 200;
  std::vector<std::thread> tasks;
  for (int k = 0; k < kTasks; ++k)
    tasks.emplace_back([k] {
      for (int i = 0; i < kEach; ++i) {
        std::string q = "q" + std::to_string(k) + "." + std::to_string(i);
        EXPECT_EQ(TerminalAsk(q), "answer to " + q);
        TerminalWrite("w" + std::to_string(k) + "\n");
      }
    });
  for (auto& t : tasks) t.join();
  SetTerminal(nullptr, nullptr);
  size_t questions = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i][0] != 'q') continue;
    ++questions;
    ASSERT_LT(i + 1, log.size());
    EXPECT_EQ(log[i + 1], "<read>");
  }
  EXPECT_EQ(questions, size_t{kTasks * kEach});
}

}  // namespace
}  // namespace zelko
