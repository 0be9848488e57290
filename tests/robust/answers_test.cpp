// Answers typed at a terminal: one that the question does not take is asked
// again with a hint, so a slip cannot set off a search without end; what a
// pipe or a file gives is taken as it reads (the CLI cases hold that).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robust/pty_session.h"

namespace {

using namespace zelko_pty;

const std::string kContinueHint =
    "hint: answer y (or an empty line) to go on, n to stop, or a number of solutions to see "
    "before the next question\n";

std::vector<std::string> nat() {
  return {"-workers", "1", program("nat.pl", "nat(z).\nnat(s(X)) :- nat(X).\n"), "nat(X)"};
}

TEST(Answers, MistypedContinueAnswerIsAskedAgain) {
  Session r = onTerminal(nat(), "", {"no\n", "n\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(joined(screen(r.raw)),
            "Program is guarded.\n"
            "solution: 1 nat(z)\n"
            "number of requested solutions reached; continue [y/n/number]? no\n" +
                kContinueHint +
                "number of requested solutions reached; continue [y/n/number]? n\n\n");
}

// Every kind of answer the question takes goes through at once; each slip
// costs one hint.
TEST(Answers, TakenAnswersAreNotAskedAgain) {
  Session r = onTerminal(nat(), "", {"q\n", "Y\n", "stop\n", "   \n", ".\n", "2\n", "N\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(joined(screen(r.raw)),
            "Program is guarded.\n"
            "solution: 1 nat(z)\n"
            "number of requested solutions reached; continue [y/n/number]? q\n" +
                kContinueHint +
                "number of requested solutions reached; continue [y/n/number]? Y\n"
                "solution: 2 nat(s(z))\n"
                "number of requested solutions reached; continue [y/n/number]? stop\n" +
                kContinueHint +
                "number of requested solutions reached; continue [y/n/number]?    \n"
                "solution: 3 nat(s(s(z)))\n"
                "number of requested solutions reached; continue [y/n/number]? .\n" +
                kContinueHint +
                "number of requested solutions reached; continue [y/n/number]? 2\n"
                "solution: 4 nat(s(s(s(z))))\n"
                "solution: 5 nat(s(s(s(s(z)))))\n"
                "number of requested solutions reached; continue [y/n/number]? N\n\n");
}

TEST(Answers, MistypedCoinductiveAnswerIsAskedAgain) {
  std::string s = program("s.pl", ":- coinductive(s/1).\ns(f(X)) :- s(X).\n");
  Session r = onTerminal({"-workers", "1", s, "s(Y)"}, "", {"1\n", "n\n"});
  EXPECT_EQ(r.status, 0);
  const std::string question =
      "expand coinductive node s(v19) in p0->[s(v19)?] with each substitution from list "
      "[{v19 -> f(v23)}] [y/n]?\n";
  std::string shown = joined(screen(r.raw));
  EXPECT_EQ(shown.substr(0, shown.find("no more solutions")),
            "Program is guarded.\n" + question + "1\n" +
                "hint: answer y (or an empty line) to expand the goal, or n to leave it "
                "unexpanded\n" +
                question + "n\n");
}

}  // namespace
