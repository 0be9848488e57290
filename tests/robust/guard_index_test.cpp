// The guardedness check's shortcuts without the trace: it passes over
// clauses whose first argument clashes with the goal's, binds the trail in
// place instead of copying it at every level, and walks below a goal of a
// predicate on no cycle once per goal. Each must take exactly the Ids the
// skipped work would, so that every later Id (and so the printed variables)
// is the same as with the trace on, which does all the work.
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

// Programs whose trails hold variables that later goals do not (each one a
// fresh copy per level when the trail is copied), repeated goals below
// predicates on no cycle, and verdicts other than guarded, whose messages
// name goals of the copied trail.
TEST(GuardIndex, TrailInPlaceTakesTheIdsOfItsCopies) {
  const char* kPrograms[] = {
      // Dangling variables: Y and Z stay on the trail below q and r.
      "nat(z).\nnat(s(X)) :- nat(X).\n"
      "q(X, Y) :- nat(X), r(Y, Z, W).\nr(a, b, c).\nr(A, B, C) :- nat(A), nat(B).\n",
      // A chain whose goals carry a growing term and a dangling variable, and
      // a goal met twice below an acyclic predicate, once with its variables
      // shared with the trail and once not.
      "c0(X, T) :- c1(X, f(T)), d(Y, X).\nc1(X, T) :- c2(X, g(T, Y)).\nc2(X, T) :- d(X, T).\n"
      "d(a, Z).\nd(s(X), Y) :- d(X, Y).\nu(X) :- c0(X, X), c0(Y, X), c1(a, Y).\n",
      // mid(X) walked from its own head, then skipped below top with Y on
      // the trail, whose copy takes one Id at each of the two levels below.
      "leaf(a).\nmid(X) :- leaf(X).\ntop(X, Y) :- mid(X), mid(f(Y)), mid(f(Z)).\n",
      // A guarding context and a fixpoint, below an acyclic caller.
      "bits(nil).\nbits(c(b0, T)) :- bits(T).\nbits(c(b1, T)) :- bits(T).\n"
      "top(X, Y) :- bits(c(b0, c(b1, X))), bits(Y).\n",
      // Unguarded below a chain: the message names a goal of the copied trail.
      "a0(X, Y) :- a1(X, f(Y)).\na1(X, Y) :- a2(X, Y).\na2(X, Y) :- l(X, Y, Z).\n"
      "l(X, Y, Z) :- l(X, Y, W).\n",
      // Gives up at the trail bound below a chain.
      "g0(X) :- g1(X, Y).\ng1(X, Y) :- r(s(s(X)), z).\nr(s(s(X)), z) :- r(Y, z).\n",
  };
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    Checked all = check(program, true);
    Checked fast = check(program, false);
    EXPECT_EQ(fast.verdict.kind, all.verdict.kind);
    EXPECT_EQ(fast.verdict.message, all.verdict.message);
    EXPECT_EQ(fast.after, all.after);
  }
}

}  // namespace
}  // namespace zelko
