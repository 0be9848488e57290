// The guardedness check's shortcuts without the trace: it passes over
// clauses whose first argument clashes with the goal's, binds the trail in
// place instead of copying it at the levels whose predicate is not on it
// yet, and walks below a goal of a predicate on no cycle once per goal. Each must take exactly the Ids the
// skipped work would, so that every later Id (and so the printed variables)
// is the same as with the trace on, which does all the work.
#include <gtest/gtest.h>

#include <string>

#include "guard/guard.h"
#include "search/thread.h"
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
  Checked c;
  // On a stack as large as the driver's (walks to the trail bound).
  RunOnBigStack([&] { c = {guardCheckProgram(p.tmap(), GuardOptions{.debug = debug}), genid.load()}; });
  testing::internal::GetCapturedStdout();
  return c;
}

// Without the trace, the verdict, its message and the Ids taken are those
// of the check with it; returns the verdict.
GuardVerdict::Kind expectAsTraced(const std::string& program) {
  Checked all = check(program, true);
  Checked fast = check(program, false);
  EXPECT_EQ(fast.verdict.kind, all.verdict.kind);
  EXPECT_EQ(fast.verdict.message, all.verdict.message);
  EXPECT_EQ(fast.after, all.after);
  return all.verdict.kind;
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
    expectAsTraced(table(n));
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
      // Recursions below a chain, with variables left on the trail: the
      // recursive levels copy the trail, the chain's levels bind it.
      "k0(X, Y) :- k1(X, f(Y), Z).\nk1(X, Y, Z) :- k2(X, Y), k2(Z, Y).\nk2(X, Y) :- nat(X).\n"
      "nat(z).\nnat(s(X)) :- nat(X).\n"
      "w0(L) :- w1(L, A).\nw1(L, A) :- rev(L, nil, R), w2(A, R).\nw2(A, R) :- rev(A, R, B).\n"
      "rev(nil, A, A).\nrev(cons(H, T), A, R) :- rev(T, cons(H, A), R).\n",
      // The same, and unguarded at the bottom.
      "m0(X) :- m1(X, Y).\nm1(X, Y) :- m2(f(X, Y)).\nm2(X) :- lp(X, Z).\n"
      "lp(X, Y) :- lp(X, g(Y)).\n",
  };
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    expectAsTraced(program);
  }
}

// A walk kept below a predicate on no cycle holds a loop test close to the
// trail bound: first walked from its own head, near the root, then met
// below a chain, where the same test reaches the bound.
TEST(GuardIndex, KeptWalkIsRedoneWhereItReachesTheTrailBound) {
  std::string deep = "z";
  for (int i = 0; i < 292; i++) deep = "s(" + deep + ")";
  std::string program = "p(X) :- t(" + deep + ", X).\nt(z, A).\nt(s(Y), A) :- t(Y, A).\n";
  for (int i = 0; i < 10; i++)
    program += "c" + std::to_string(i) + "(X) :- " +
               (i < 9 ? "c" + std::to_string(i + 1) : std::string("p")) + "(X).\n";
  EXPECT_EQ(expectAsTraced(program), GuardVerdict::Undecided);
}

// Past the trail bound: a ground goal that gets smaller at every loop goes
// on, anything else gives up, with or without the trace.
TEST(GuardIndex, PastTheTrailBoundAsTraced) {
  std::string deep = "z";
  for (int i = 0; i < 310; i++) deep = "s(" + deep + ")";
  const std::string nat = "nat(z).\nnat(s(X)) :- nat(X).\n";
  EXPECT_EQ(expectAsTraced(nat + "q :- nat(" + deep + ").\n"), GuardVerdict::Guarded);
  // Ground, but of one size at every level: what it loses in one argument
  // the other gains.
  EXPECT_EQ(expectAsTraced("p(z, Y).\np(s(X), Y) :- p(X, s(Y)).\nq :- p(" + deep + ", z).\n"),
            GuardVerdict::Undecided);
  // Smaller, but not ground.
  EXPECT_EQ(expectAsTraced("t(z, A).\nt(s(X), A) :- t(X, A).\nq(A) :- t(" + deep + ", A).\n"),
            GuardVerdict::Undecided);
}

}  // namespace
}  // namespace zelko
