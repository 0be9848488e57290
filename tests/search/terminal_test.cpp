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
  explicit FakeTerminal(bool typed = false) {
    SetTerminal([this](std::string_view t) { out.append(t); },
                [this](std::string& line) {
                  if (next == lines.size()) return false;
                  line = lines[next++];
                  return true;
                },
                typed);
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

// Typed answers the question does not take are asked again, each after a
// hint on standard error; lines from a pipe or a file are taken as they are.
TEST(Terminal, TypedAnswersTheQuestionDoesNotTakeAreAskedAgain) {
  struct Case {
    Answers takes;
    std::vector<std::string> lines;
    bool typed;
    const char* answer;
    int asked;
  };
  const Case kCases[] = {
      {Answers::YesNoNumber, {"no", "n"}, true, "n", 2},
      {Answers::YesNoNumber, {"yes", " q ", "-12"}, true, "-12", 3},
      {Answers::YesNoNumber, {"99999999999999999999", "Y"}, true, "Y", 2},
      {Answers::YesNoNumber, {"N"}, true, "N", 1},
      {Answers::YesNoNumber, {"  "}, true, "", 1},
      {Answers::YesNoNumber, {"stop"}, true, "", 2},  // then the end of input
      {Answers::YesNoNumber, {"no", "n"}, false, "no", 1},
      {Answers::YesNo, {"3", "yes", "y"}, true, "y", 3},
      {Answers::YesNo, {"no"}, false, "no", 1},
      {Answers::Any, {"no"}, true, "no", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    FakeTerminal t(c.typed);
    t.lines = c.lines;
    testing::internal::CaptureStderr();
    std::string answer = TerminalAsk("q? ", c.takes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    std::string asked;
    for (int i = 0; i < c.asked; i++) asked += "q? ";
    EXPECT_EQ(t.out, asked);
    size_t hints = 0;
    for (size_t at = err.find("hint: answer y"); at != std::string::npos;
         at = err.find("hint: answer y", at + 1))
      hints++;
    EXPECT_EQ(hints, static_cast<size_t>(c.asked - 1));
  }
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
