#include "guard/abstract.h"

#include <gtest/gtest.h>

#include "support/program.h"

namespace zelko {
namespace {

TEST(Abstract, WhichProgramsAreShownToReduceAtEveryLoop) {
  struct Case {
    const char* program;
    bool proven;
  };
  const Case kCases[] = {
      {"p(s(X)) :- p(X). p(z).", true},
      // The call's argument is fresh: a sibling's binding never reaches it.
      {"p(s(X)) :- p(Y).", true},
      {"q(X, s(X)). p(s(X)) :- q(X, Y), p(Y).", true},
      {"p(X) :- p(X).", false},
      {"p(X) :- p(s(X)).", false},
      // Structure that only the caller's goal brings: the argument taken
      // apart comes from below the cut, or from the goal itself.
      {"p(s(X)) :- p(s(X)).", false},
      {"p(s(X), Y) :- p(Y, Y).", false},
      // A variable of the head that the goal binds through another
      // argument: p(Z, Z) against p(f(A), B) binds B to f(A).
      {"p(f(A), B) :- p(B, B).", false},
      // Mutual recursion: the loop through q needs q's own reduct too.
      {"p(s(X)) :- q(X). q(X) :- p(X).", false},
      {"p(s(X)) :- q(X). q(s(X)) :- p(X).", true},
      // Only a clause head's own structure is known of an earlier entry:
      // nat(s(X)) after nat(s(s(X))) has a reduct that the heads alone do
      // not show (the walk itself decides such programs).
      {"nat(z). nat(s(X)) :- nat(X). p(X) :- nat(s(s(X))).", false},
      // A fact has no loop; a program without recursion has none.
      {"p(a). q :- p(a).", true},
  };
  for (const Case& c : kCases) {
    Program p(c.program);
    EXPECT_EQ(LoopsAlwaysReduce(p.tmap()), c.proven) << c.program;
  }
}

TEST(Abstract, GivesUpPastItsLimits) {
  Program p("p(s(X)) :- p(X). p(z).");
  EXPECT_FALSE(LoopsAlwaysReduce(p.tmap(), {.goals = 0}));
  // At depth 1 the head's argument is cut: its variable is lost.
  EXPECT_FALSE(LoopsAlwaysReduce(p.tmap(), {.depth = 1}));
  EXPECT_TRUE(LoopsAlwaysReduce(p.tmap(), {.depth = 2}));
}

}  // namespace
}  // namespace zelko
