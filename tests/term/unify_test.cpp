#include "term/unify.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "term/copy.h"
#include "parse_fixture.h"

namespace zelko {
namespace {

// The raw variable nodes of a term, bound or not.
void rawVars(Term* t, std::vector<Term*>& out) {
  if (t->isVar()) {
    out.push_back(t);
    if (t->link) rawVars(t->link, out);
    return;
  }
  for (Term* a : t->args()) rawVars(a, out);
}

bool unbound(Term* t) {
  std::vector<Term*> vars;
  rawVars(t, vars);
  for (Term* v : vars)
    if (v->link) return false;
  return true;
}

TEST(Unify, TableOfPairs) {
  TermScratch ts;
  struct Case {
    const char* goals;
    bool occurs;
    bool unifies;
  };
  const Case kCases[] = {
      {"p(X,b), p(a,Y)", true, true},   {"p(X,X), p(a,b)", true, false},
      {"p(X), p(f(X))", true, false},   {"p(X), p(f(X))", false, true},
      {"p(a), q(a)", true, false},      {"p(X,f(Y)), p(g(Y),X)", true, false},
      {"p(X,Y,X), p(Y,a,Z)", true, true}, {"p(f(X,Y)), p(f(a))", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.goals);
    Goals g(c.goals);
    if (!c.occurs) {
      // Only the pure tests may make a cyclic term; kept bindings stop the
      // run (see KeptCyclicBindingStopsWithTheOption).
      EXPECT_EQ(UnifiableNoCheck(ts, g[0], g[1]), c.unifies);
      EXPECT_TRUE(unbound(g[0]) && unbound(g[1]));
      continue;
    }
    TermMap trail;
    EXPECT_EQ(UnifyMap_(ts, g[0], g[1], trail, c.occurs), c.unifies);
    trail.Unlink();
    EXPECT_TRUE(unbound(g[0]) && unbound(g[1]));
    EXPECT_EQ(Unifiable(ts, g[0], g[1]), c.unifies);
    EXPECT_TRUE(unbound(g[0]) && unbound(g[1]));  // a pure test
    EXPECT_EQ(Unify(ts, g[0], g[1]), c.unifies);
    if (!c.unifies) {
      EXPECT_TRUE(unbound(g[0]) && unbound(g[1]));  // failure undone
    } else {
      EXPECT_EQ(g.show(0), g.show(1));
    }
  }
}

// The first term plays a candidate head copied just now: its variables are
// younger than everything in the goal. The occurs check may be skipped only
// while no older variable is bound; these cases fail only through it.
TEST(Unify, FreshHeadKeepsTheOccursChecksThatCanFail) {
  TermScratch ts;
  struct Case {
    const char* goal;
    const char* head;
    bool unifies;
  };
  const Case kCases[] = {
      {"p(f(X))", "p(Y)", true},
      {"p(A, A)", "p(f(Y), Y)", false},   // A bound to f(Y), then Y against it
      {"p(A, f(A))", "p(Y, Y)", false},   // Y bound to A, then A against f(A)
      {"p(A, B, B)", "p(Y, Y, f(A))", false},
      {"p(A, s(A))", "p(s(Y), Y)", false},
      {"p(A, s(B))", "p(s(Y), Y)", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.goal) + " against " + c.head);
    // One name table; the head is converted after the goal, so its
    // variables are the younger ones.
    Goals g(std::string(c.goal) + ", " + c.head);
    std::vector<Term*> goalVars;
    rawVars(g[0], goalVars);
    Id fresh = 0;
    for (Term* v : goalVars) fresh = std::max(fresh, v->id());
    EXPECT_EQ(UnifiableFresh(ts, g[1], g[0], fresh), c.unifies);
    EXPECT_EQ(Unifiable(ts, g[1], g[0]), c.unifies);
    EXPECT_TRUE(unbound(g[0]) && unbound(g[1]));
  }
}

TEST(Unify, YoungerVariableIsBoundToOlder) {
  TermScratch ts;
  for (const char* goals : {"X, Y", "Y, X"}) {
    SCOPED_TRACE(goals);
    Goals g("p(X, Y)");  // X older than Y
    Term* x = g[0]->args()[0];
    Term* y = g[0]->args()[1];
    bool xFirst = goals[0] == 'X';
    TermMap trail;
    EXPECT_TRUE(UnifyMap_(ts, xFirst ? x : y, xFirst ? y : x, trail, true));
    EXPECT_EQ(y->link, x);
    EXPECT_EQ(x->link, nullptr);
    EXPECT_EQ(trail.String(), "{" + y->Name() + " -> " + x->Name() + "}");
  }
  Goals self("p(X)");
  TermMap trail;
  EXPECT_TRUE(UnifyMap_(ts, self[0]->args()[0], self[0]->args()[0], trail, true));
  EXPECT_TRUE(trail.empty());
}

TEST(Unify, FailedUnifyMapKeepsPartialBindingsInOrder) {
  TermScratch ts;
  Goals g("p(X, Y, a), p(b, c, d)");
  TermMap trail;
  EXPECT_FALSE(UnifyMap_(ts, g[0], g[1], trail, true));
  EXPECT_EQ(trail.String(), "{" + g[0]->args()[0]->Name() + " -> b," + g[0]->args()[1]->Name() +
                                " -> c}");
}

TEST(Subsumes, Table) {
  TermScratch ts;
  struct Case {
    const char* goals;
    bool subsumes;
  };
  const Case kCases[] = {
      {"p(X), p(a)", true},       {"p(X), p(Y)", true},      {"p(a), p(X)", false},
      {"p(X,X), p(a,b)", false},  {"p(X,Y), p(Z,Z)", true},  {"p(X,X), p(Z,Z)", true},
      {"p(X,X), p(Y,Z)", false},  {"p(X), p(X)", true},      {"p(f(X)), p(X)", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.goals);
    Goals g(c.goals);
    std::string before0 = g.show(0), before1 = g.show(1);
    // The test alone gives the same answer and takes no Id.
    Id ids = genid.load();
    EXPECT_EQ(IsInstance(ts, g[0], g[1]), c.subsumes);
    EXPECT_EQ(genid.load(), ids);
    EXPECT_EQ(Subsumes(ts, g[0], g[1]), c.subsumes);
    EXPECT_EQ(g.show(0), before0);
    EXPECT_EQ(g.show(1), before1);
  }
}

TEST(Subsumes, TakesOneIdPerVariableOfTheSpecificTerm) {
  TermScratch ts;
  Goals g("p(X), f(Y, g(Z, Y))");
  Id before = genid.load();
  Subsumes(ts, g[0], g[1]);
  EXPECT_EQ(genid.load(), before + 2);
}

TEST(NumberVars, FreezesInOrderOfFirstOccurrence) {
  Goals g("f(X, g(Y, X))");
  Region r;
  EXPECT_EQ(NumberVars(g[0], r), 2);
  Term* x = g[0]->args()[0];
  Term* y = g[0]->args()[1]->args()[0];
  EXPECT_EQ(x->link->cell, -1);
  EXPECT_EQ(y->link->cell, -3);
  EXPECT_EQ(x->link->id(), (Id{1} << 62) - 1);
  EXPECT_EQ(y->link->id(), (Id{1} << 62) - 2);
}

TEST(Equals, IdentityNotUnifiability) {
  Goals g("f(X), f(X), f(Y), X, a");
  EXPECT_TRUE(Equals(g[0], g[1]));
  EXPECT_FALSE(Equals(g[0], g[2]));
  g[3]->link = g[4];
  EXPECT_TRUE(Equals(g[3], g[4]));
  EXPECT_TRUE(isGround(g[0]));
  g[3]->link = nullptr;
  EXPECT_FALSE(isGround(g[0]));
}

TEST(Contains, FollowsBindings) {
  Goals g("f(X, g(Y)), Y, Z");
  EXPECT_TRUE(Contains(g[0], g[1]->id()));
  EXPECT_FALSE(Contains(g[0], g[2]->id()));
  g[1]->link = g[2];
  EXPECT_TRUE(Contains(g[0], g[2]->id()));
  g[1]->link = nullptr;
}

TEST(TermSubstitutions, GoalBindingsOnly) {
  TermScratch ts;
  Goals g("p(X, Y), p(a, Z), q(X)");
  TermMap s = TermSubstitutions(ts, g[0], g[1]);
  EXPECT_EQ(s.String(), "{" + g[0]->args()[0]->Name() + " -> a}");
  EXPECT_TRUE(unbound(g[0]));
  EXPECT_TRUE(TermSubstitutions(ts, g[0], g[2]).empty());
  // Collected order is first occurrence: Y before X here.
  Goals h("p(Y, X), p(b, a)");
  EXPECT_EQ(TermSubstitutions(ts, h[0], h[1]).String(),
            "{" + h[0]->args()[0]->Name() + " -> b," + h[0]->args()[1]->Name() + " -> a}");
}

TEST(Match, BindsTheGeneralSide) {
  // As for a fresh head copy matched onto a goal: the head's variables are
  // younger, so they are bound and the goal's stay free.
  Goals g("p(a, f(Z)), p(X, f(Y))");
  Match(g[1], g[0]);
  EXPECT_EQ(g.show(0), g.show(1));
  EXPECT_EQ(g[0]->args()[1]->args()[0]->link, nullptr);
}

TEST(Unify, DeepTermsDoNotOverflow) {
  TermScratch ts;
  const int kDepth = 1000000;
  std::string a, b;
  for (int i = 0; i < kDepth; i++) a += "s(";
  b = a;
  a += "X";
  b += "z";
  a.append(kDepth, ')');
  b.append(kDepth, ')');
  Goals g(a + ", " + b);
  EXPECT_TRUE(Unifiable(ts, g[0], g[1]));
  EXPECT_TRUE(Subsumes(ts, g[0], g[1]));
  EXPECT_FALSE(isGround(g[0]));
  EXPECT_TRUE(Equals(g[1], g[1]));
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

TEST(Unify, CyclicBindingsEndInPureTests) {
  TermScratch ts;
  // p(X,X) against p(f(X), f(f(X))): the first pair makes X = f(X), which the
  // second pair meets again.
  Goals g("p(X, X), p(f(X), f(f(X))), p(Y, f(f(Y)), Y), p(f(Z), Z, Z)");
  EXPECT_TRUE(UnifiableNoCheck(ts, g[0], g[1]));
  EXPECT_EQ(g.show(0), "p(" + g[0]->args()[0]->Name() + "," + g[0]->args()[0]->Name() + ")");
  EXPECT_TRUE(UnifiableNoCheck(ts, g[2], g[3]));
  SetOccursCheck(false);
  EXPECT_TRUE(Unifiable(ts, g[0], g[1]));
  SetOccursCheck(true);
  EXPECT_FALSE(Unifiable(ts, g[0], g[1]));
}

TEST(UnifyDeathTest, KeptCyclicBindingStopsWithTheOption) {
  TermScratch ts;
  Goals g("p(X), p(f(X))");
  SetOccursCheck(false);
  EXPECT_EXIT(Unify(ts, g[0], g[1]), testing::ExitedWithCode(1), "-occurscheck=false");
  TermMap m;
  EXPECT_EXIT(UnifyMap_(ts, g[0], g[1], m, false), testing::ExitedWithCode(1), "cyclic term");
  SetOccursCheck(true);
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// Inside an unrolling the counts come from the memo, put together from the
// arguments' counts; they must be the plain counts, since they decide how
// many Ids a skipped copy takes. Shared variables, shared nodes and terms
// reached through bindings each make arguments overlap.
TEST(CountVars, TheMemoCountsAsAPlainWalkDoes) {
  TermScratch ts;
  const char* kCases[] = {
      "f(X, g(X, Y), h(Y, Z))", "f(g(X), g(X))", "p(X, Y, X)", "q(a, b)", "r(X)",
      "s(g(Y, X), g(X, Y), Z)", "t(k(a, X), k(b, Y), k(c, X))",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(text);
    Goals g(text);
    size_t plain = countVars(ts, g[0]);
    VarMemoScope scope(ts);
    EXPECT_EQ(countVars(ts, g[0]), plain);
    EXPECT_EQ(countVars(ts, g[0]), plain);  // now from the memo
  }
  // Through a binding: X stands for g(Y, Z), which shares Y.
  Goals g("f(X, Y), g(Y, Z)");
  g[0]->args()[0]->link = g[1];
  VarMemoScope scope(ts);
  EXPECT_EQ(countVars(ts, g[1]), 2u);
  EXPECT_EQ(countVars(ts, g[0]), 2u);
  g[0]->args()[0]->link = nullptr;
}

// Each level of p1(c(Z, c(Z', ...))) adds one fresh variable and one node:
// a count per level must cost that node, not the whole goal (a plain count
// is quadratic, about 5e10 visits here).
TEST(CountVars, AGoalGainingAVariablePerLevelCountsInLinearTime) {
  TermScratch ts;
  Region r;
  Goals g("c(a, a)");
  const Id c = g[0]->id();
  VarMemoScope scope(ts);
  Term* goal = NewVariable(r);
  constexpr size_t kLevels = 300000;
  for (size_t k = 1; k <= kLevels; k++) {
    Term* next = NewSymbol(c, 2, r);
    next->args()[0] = NewVariable(r);
    Term* link = NewVariable(r);  // the earlier goal, seen through a binding
    link->link = goal;
    next->args()[1] = link;
    goal = next;
    ASSERT_EQ(countVars(ts, goal), k + 1);
  }
  // The same goal twice: its two halves overlap, and the count stays exact.
  Term* twice = NewSymbol(c, 2, r);
  twice->args()[0] = goal;
  twice->args()[1] = goal;
  EXPECT_EQ(countVars(ts, twice), kLevels + 1);
}

}  // namespace
}  // namespace zelko
