/*
 * Checks the walks that list a head's subterms and the reducts between two terms, each found as a
 * context with clause, measure and path. A reduct is what t1 still has at a place where t2 has
 * already ended in a variable or constant. It is recursive when t2 ended in a variable that occurs
 * in it. The tests turn each list into text with show, so a table row gives measures and paths
 * together, in the order found.
 */
#include "guard/reduct.h"

#include <gtest/gtest.h>

#include "termtext.h"

namespace zelko {
namespace {

class ReductTest : public ::testing::Test {
 protected:
  void SetUp() override { gpidmap.clear(); }
  // Each context as "measure@path", to compare lists at a glance.
  static std::string show(const contexts& l, int64_t cl) {
    std::string s;
    for (const context& c : l) {
      // The clause number isn't part of the text, so it is checked here against the one the caller
      // passed to the walk.
      EXPECT_EQ(c.clause, cl);
      if (!s.empty()) s += ' ';
      s += c.measure->prettyString(gpidmap) + "@" + String(c.node);
    }
    return s;
  }
  GuardContext g;  // the check's context the walks work in
  Region r;
  Terms terms{r};
};

TEST_F(ReductTest, SubtermsArePreorderNonVariableProperSubterms) {
  struct Case {
    const char* head;
    const char* subterms;
  };
  // Variables are left out but still count as positions: in f(X, b) the b is at [0 ,1] although X
  // at [0 ,0] isn't listed.
  const Case kCases[] = {
      {"p(X, Y)", ""},
      {"p", ""},
      {"p(s(X), a)", "s(v@@)@[0] a@[1]"},
      {"p(f(g(a)))", "f(g(a))@[0] g(a)@[0 ,0] a@[0 ,0 ,0]"},
      {"p(f(X, b), g(c))", "f(v@@,b)@[0] b@[0 ,1] g(c)@[1] c@[1 ,0]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.head);
    Term* head = terms(c.head);
    // The variable's id isn't known until the head has been read, so a row writes v@@ for it. One
    // replacement is enough, as no row has more than one.
    std::string expect = c.subterms;
    if (auto at = expect.find("v@@"); at != std::string::npos)
      expect.replace(at, 3, "v" + std::to_string(terms.var("X")->id()));
    EXPECT_EQ(show(subterms(g, head, 7, r), 7), expect);
  }
}

TEST_F(ReductTest, SubtermsFollowBindingsButNotTheHead) {
  Term* head = terms("p(X, Y)");
  // The bindings chain: X leads to s(Y) and Y to z. The walk therefore finds s(z) at [0], goes on
  // inside the binding to z at [0 ,0], and meets Y itself as z at [1].
  terms.var("X")->link = terms("s(Y)");
  terms.var("Y")->link = terms("z");
  EXPECT_EQ(show(subterms(g, head, 0, r), 0), "s(z)@[0] z@[0 ,0] z@[1]");
}

TEST_F(ReductTest, GatherersStartFromTheGivenPath) {
  path p = MakePath(std::vector<int64_t>{2, 1}, r);
  contexts c;
  // Unlike subterms, which leaves out the head, this lists the term it is given, at the starting
  // path itself.
  gatherSubterms(g, terms("f(a)"), 0, p, c, r);
  EXPECT_EQ(show(c, 0), "f(a)@[2 ,1] a@[2 ,1 ,0]");
  c.clear();
  gatherReducts(g, terms("f(g(a))"), terms("f(X)"), 0, p, c, r);
  EXPECT_EQ(show(c, 0), "g(a)@[2 ,1 ,0]");
  c.clear();
  gatherRecursiveReducts(g, terms("f(s(W))"), terms("f(W)"), 0, p, c, r);
  EXPECT_EQ(show(c, 0), "s(v" + std::to_string(terms.var("W")->id()) + ")@[2 ,1 ,0]");
}

TEST_F(ReductTest, ReductsAndRecursiveReducts) {
  // Both comparisons side by side: t2 stopping at a variable or a constant.
  struct Case {
    const char* t1;
    const char* t2;
    const char* all;
    const char* rec;
  };
  // In f(g(Z), h(Z), a) against f(Z, W, Z), g(Z) faces Z and goes in both lists. h(Z) faces W,
  // which it doesn't contain, so it is in the first list only. The constant a faces Z but has no
  // structure to give, so it is in neither.
  const Case kCases[] = {
      {"f(g(Y))", "f(X)", "g(Y)@[0]", ""},
      {"f(a)", "f(X)", "", ""},
      {"f(g(Y))", "f(a)", "g(Y)@[0]", ""},
      {"f(X)", "f(g(Y))", "", ""},
      {"f(X)", "g(X)", "", ""},
      {"f(X)", "f(X)", "", ""},
      {"f(a)", "f(a)", "", ""},
      {"f(b)", "f(a)", "", ""},
      {"s(s(Z))", "s(Z)", "s(Z)@[0]", "s(Z)@[0]"},
      {"s(Y)", "s(Z)", "", ""},
      {"f(g(Z), h(Z), a)", "f(Z, W, Z)", "g(Z)@[0] h(Z)@[1]", "g(Z)@[0]"},
      {"f(g(f(a, s(Z))), b)", "f(g(f(a, Z)), X)", "s(Z)@[0 ,0 ,1]", "s(Z)@[0 ,0 ,1]"},
      {"f(g(a), s(Z))", "f(b, Z)", "g(a)@[0] s(Z)@[1]", "s(Z)@[1]"},
      {"f(s(Z))", "X", "f(s(Z))@[]", ""},
      {"f(s(Z))", "Z", "f(s(Z))@[]", "f(s(Z))@[]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.t1) + " " + c.t2);
    Term* t1 = terms(c.t1);
    Term* t2 = terms(c.t2);
    // Rewrites a variable that is a sole argument, such as "(Z)", to its printed name, which
    // covers each expected text in the table. The loop ends because the replaced text no longer
    // matches.
    auto ids = [&](std::string s) {
      for (const char* v : {"Y", "Z"})
        for (size_t at; (at = s.find(std::string("(") + v + ")")) != std::string::npos;)
          s.replace(at + 1, 1, "v" + std::to_string(terms.var(v)->id()));
      return s;
    };
    EXPECT_EQ(show(allReducts(g, t1, t2, 3, r), 3), ids(c.all));
    EXPECT_EQ(show(recReducts(g, t1, t2, 3, r), 3), ids(c.rec));
  }
}

TEST_F(ReductTest, BoundVariablesAreWalkedAsTheirTerms) {
  Term* t1 = terms("s(s(Z))");
  Term* t2 = terms("s(Z)");
  Term* z = terms.var("Z");
  // Both terms hold this same Z, so one link changes both: t1 now reads s(s(a)) and t2 reads s(a).
  z->link = terms("a");
  // At [0] the constant a now faces s(a).
  EXPECT_EQ(show(recReducts(g, t1, t2, 0, r), 0), "");
  EXPECT_EQ(show(allReducts(g, t1, t2, 0, r), 0), "s(a)@[0]");

  Term* x = terms("X");
  x->link = terms("g(V)");
  EXPECT_EQ(show(allReducts(g, terms("f(X)"), terms("f(W)"), 0, r), 0),
            "g(v" + std::to_string(terms.var("V")->id()) + ")@[0]");
  // With the sides swapped, the unbound W faces g(V). A variable on the t1 side has nothing left
  // over, so there is no reduct.
  EXPECT_EQ(show(allReducts(g, terms("f(W)"), terms("f(X)"), 0, r), 0), "");
}

TEST_F(ReductTest, WalksBindNothing) {
  Term* t1 = terms("f(s(Z), g(Y))");
  Term* t2 = terms("f(Z, W)");
  allReducts(g, t1, t2, 0, r);
  recReducts(g, t1, t2, 0, r);
  subterms(g, t1, 0, r);
  for (const char* v : {"Z", "Y", "W"}) EXPECT_EQ(terms.var(v)->link, nullptr) << v;
}

// s(s(...s(X)...)) n levels deep, inside f.
Term* deep(Id f, Id s, Term* x, int64_t n, Region& r) {
  // Built from the variable outwards in a loop, so depth costs no stack. With n = 2 the result is
  // f(s(s(x))).
  Term* t = x;
  for (int64_t i = 0; i < n; i++) {
    Term* u = NewSymbol(s, 1, r);
    u->args()[0] = t;
    t = u;
  }
  Term* h = NewSymbol(f, 1, r);
  h->args()[0] = t;
  return h;
}

TEST_F(ReductTest, MillionLevelsDeep) {
  const int64_t n = 1000000;
  Id f = NewId(), s = NewId();
  Term* x = NewVariable(r);
  Term* y = NewVariable(r);
  Term* head = deep(f, s, x, n, r);

  contexts subs = subterms(g, head, 0, r);
  // The n symbols s count; the head f and the variable at the bottom do not.
  ASSERT_EQ(subs.size(), static_cast<size_t>(n));
  EXPECT_EQ(subs.back().node.size(), n);
  EXPECT_EQ(subs.back().measure->args()[0], x);
  // Consecutive subterms share their path prefix rather than copying it.
  EXPECT_EQ(subs[n - 1].node.last->parent, subs[n - 2].node.last);

  // The same chain ending in s(X) on one side and X on the other.
  Term* shorter = deep(f, s, x, n - 1, r);
  contexts all = allReducts(g, head, shorter, 0, r);
  ASSERT_EQ(all.size(), 1u);
  // With n = 2, f(s(s(x))) against f(s(x)) first differs at [0 ,0], where s(x) faces x, so the
  // path has n elements.
  EXPECT_EQ(all[0].node.size(), n);
  contexts rec = recReducts(g, head, shorter, 0, r);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_TRUE(equals(rec[0].node, all[0].node));
  // The leftover s(x) now faces y, which it doesn't contain, so the reduct isn't recursive.
  EXPECT_TRUE(recReducts(g, head, deep(f, s, y, n - 1, r), 0, r).empty());
}

}  // namespace
}  // namespace zelko
