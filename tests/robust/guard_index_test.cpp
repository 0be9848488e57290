// The guardedness check passes over clauses whose first argument clashes
// with the goal's; it must take exactly the Ids that trying them would, so
// that every later Id (and so the printed variables) is the same as with
// the trace on, which tries every clause.
#include <gtest/gtest.h>

#include <string>

#include "guard/guard.h"
#include "support/program.h"

namespace zelko {
namespace {

struct Checked {
  GuardVerdict verdict;
  Id after;  // genid when the check is done
};

Checked check(const std::string& program, bool debug) {
  Program p(program);
  testing::internal::CaptureStdout();
  Checked c{guardCheckProgram(p.tmap(), GuardOptions{.debug = debug}), genid.load()};
  testing::internal::GetCapturedStdout();
  return c;
}

// n facts of e/2, some with variables, first arguments a0 .. a(n/2), and
// rules that call e with a symbol, a variable and a compound first argument.
std::string table(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    std::string a = "a" + std::to_string(i / 2);
    s += i % 3 == 0 ? "e(" + a + ", X, f(X, Y)).\n"
                    : "e(" + a + ", b" + std::to_string(i) + ", c).\n";
  }
  s += "e(X, Y, Z) :- d(X, Y, Z).\nd(z, z, z).\n";
  s += "e(g(X), Y, Z) :- e(X, Y, Z).\n";
  s += "r(X, Y) :- e(a3, X, Y), e(X, a1, Y), e(g(a2), Y, X).\n";
  return s;
}

TEST(GuardIndex, SameVerdictAndIdsAsTryingEveryClause) {
  for (int n : {1, 7, 8, 9, 40, 300}) {
    SCOPED_TRACE(n);
    std::string program = table(n);
    Checked all = check(program, true);
    Checked indexed = check(program, false);
    EXPECT_EQ(indexed.verdict.kind, all.verdict.kind);
    EXPECT_EQ(indexed.verdict.message, all.verdict.message);
    EXPECT_EQ(indexed.after, all.after);
  }
}

TEST(GuardIndex, UnguardedLoopFoundAmongManyFacts) {
  std::string program = table(50) + "loop(a1, X) :- e(a1, X, Y), loop(a1, X).\n";
  Checked all = check(program, true);
  Checked indexed = check(program, false);
  EXPECT_EQ(indexed.verdict.kind, GuardVerdict::Unguarded);
  EXPECT_EQ(indexed.verdict.message, all.verdict.message);
  EXPECT_EQ(indexed.after, all.after);
}

}  // namespace
}  // namespace zelko
