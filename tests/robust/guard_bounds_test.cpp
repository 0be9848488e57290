// The guardedness check on programs whose walk would never end by itself:
// it gives up with a verdict, within bounded memory, and the message shows
// the goal cut to a readable length however large the goal has grown.
#include <gtest/gtest.h>

#include <string>

#include "guard/guard.h"
#include "search/thread.h"
#include "support/program.h"

namespace zelko {
namespace {

GuardVerdict check(const std::string& program, const GuardOptions& opts = {}) {
  Program p(program);
  // On a stack as large as the driver's (walks to the trail bound).
  GuardVerdict v;
  RunOnBigStack([&] { v = guardCheckProgram(p.tmap(), opts); });
  return v;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(GuardBounds, GoalThatDoublesEveryLevelGivesUpOnSize) {
  // Every loop has a reduct and no fixpoint comes, while A doubles at each
  // level: 2^300 nodes by the trail bound.
  // q's clauses hide from the shortcuts that every loop finds a reduct.
  GuardVerdict v = check("p(f(X), A) :- p(Y, g(A, A)).\nq(s(X)) :- q(X).\nr :- q(s(s(s(s(s(z)))))).\n",
                         {.maxBytes = size_t{64} << 20});
  EXPECT_EQ(v.kind, GuardVerdict::Undecided);
  EXPECT_TRUE(startsWith(v.message, "guardedness check gave up: goal p(v")) << v.message;
  EXPECT_NE(v.message.find(",g(g(g(g("), std::string::npos) << v.message;
  EXPECT_NE(v.message.find("... in path [(p:1), (p:1), "), std::string::npos) << v.message;
  const std::string tail =
      "] could not be shown guarded within 64 MiB of terms; run with -guardcheck=false to skip "
      "the check.\n";
  ASSERT_GE(v.message.size(), tail.size());
  EXPECT_EQ(v.message.substr(v.message.size() - tail.size()), tail);
  EXPECT_LT(v.message.size(), 4000u);
}

TEST(GuardBounds, TrailBoundCutsALongGoal) {
  // Every loop has a reduct, and the earlier goals share no variables, so
  // the walk runs to the trail bound; the goal there is long. (Fuzzing found
  // the same with an accumulator that grows at every level, as in
  // rev(cons(H, V), A, R) :- rev(T, cons(H, A), R): 5 s to the bound.)
  const std::string big(300, 'b');
  GuardVerdict v =
      check("r(s(s(X)), z, " + big + ") :- r(Y, z, " + big + ").\n", {.shortcuts = false});
  EXPECT_EQ(v.kind, GuardVerdict::Undecided);
  EXPECT_TRUE(startsWith(v.message, "guardedness check gave up: goal r(v")) << v.message;
  EXPECT_NE(v.message.find("... in path [(r:1), "), std::string::npos) << v.message;
  EXPECT_NE(v.message.find("within 300 trail entries"), std::string::npos) << v.message;
}

}  // namespace
}  // namespace zelko
