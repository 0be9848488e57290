/*
 * Checks paths, which grow one element at a time with Extend, and contexts, which tie a clause
 * number and a path to a measure term. The path tests need just a Region. The context tests also
 * read terms from text through one Terms, so a variable name stands for the same Term throughout a
 * test. Bindings go through a variable's link: the tests read it to see that matching leaves
 * nothing bound, and set it to see that equality looks through it.
 */
#include "guard/path.h"

#include <gtest/gtest.h>

#include "termtext.h"

namespace zelko {
namespace {

TEST(Path, PrintsElementsSeparatedByBlankComma) {
  Region r;
  struct Case {
    std::vector<int64_t> elements;
    const char* text;
  };
  const Case kCases[] = {
      {{}, "[]"},
      {{3}, "[3]"},
      {{0, 1, 2}, "[0 ,1 ,2]"},
      {{12, 0}, "[12 ,0]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    path p = MakePath(c.elements, r);
    EXPECT_EQ(String(p), c.text);
    EXPECT_EQ(p.elements(), c.elements);
  }
}

TEST(Path, EqualityComparesLengthThenElements) {
  Region r;
  struct Case {
    std::vector<int64_t> a, b;
    bool equal;
  };
  // In {1, 1} against {0, 1} the last elements agree, so a comparison that starts at last must go
  // on to the parents to find the difference.
  const Case kCases[] = {
      {{}, {}, true},
      {{0, 1}, {0, 1}, true},
      {{0, 1}, {0, 2}, false},
      {{1, 1}, {0, 1}, false},
      {{0}, {0, 1}, false},  // a prefix is not equal
      {{0, 1}, {0}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(String(MakePath(c.a, r)) + " " + String(MakePath(c.b, r)));
    EXPECT_EQ(equals(MakePath(c.a, r), MakePath(c.b, r)), c.equal);
  }
}

TEST(Path, ExtensionsShareThePrefixAndLeaveItUnchanged) {
  Region r;
  path p = MakePath(std::vector<int64_t>{4, 5}, r);
  path a = Extend(p, 0, r);
  path b = Extend(p, 1, r);
  // Compares pointers, not text: both extensions must hang on the very node that ends p, which a
  // copied prefix would fail.
  EXPECT_EQ(a.last->parent, b.last->parent);
  EXPECT_EQ(String(p), "[4 ,5]");
  EXPECT_EQ(String(a), "[4 ,5 ,0]");
  EXPECT_EQ(String(b), "[4 ,5 ,1]");
  EXPECT_TRUE(equals(a, MakePath(std::vector<int64_t>{4, 5, 0}, r)));
  EXPECT_FALSE(equals(a, b));
}

TEST(Path, MillionElementsPrintAndCompare) {
  Region r;
  const int64_t n = 1000000;
  // Two chains grown apart, so equality can't be settled by finding a shared node and has to go
  // through the whole length.
  path p, q;
  for (int64_t i = 0; i < n; i++) {
    p = Extend(p, i % 3, r);
    q = Extend(q, i % 3, r);
  }
  EXPECT_TRUE(equals(p, q));
  EXPECT_FALSE(equals(p, Extend(q, 0, r)));
  std::string s = String(p);
  EXPECT_EQ(s.substr(0, 9), "[0 ,1 ,2 ");
  // Since i % 3 is one digit, the text has n digits, n - 1 separators of two characters and two
  // brackets: 1000000 + 1999998 + 2 = 3000000.
  EXPECT_EQ(s.size(), 2 + n + 2 * (n - 1));
}

class ContextTest : public ::testing::Test {
 protected:
  // gpidmap is global and Terms adds names to it, so names from an earlier test would otherwise
  // still be there.
  void SetUp() override { gpidmap.clear(); }
  context ctx(int64_t clause, const char* measure, std::vector<int64_t> node) {
    return {clause, terms(measure)->Deref(), MakePath(node, r)};
  }
  // Must stay above terms, which takes a reference to it: members are built in order of
  // declaration and destroyed in reverse.
  Region r;
  Terms terms{r};
};

TEST_F(ContextTest, PrintsClauseMeasureAndPath) {
  context c = ctx(1, "s(a)", {0});
  EXPECT_EQ(String(c), "{1 | s(a) | [0]}");
  // Read first to get hold of the variable. The later "f(X, b)" finds the same one, so its id
  // predicts the printed name.
  Term* x = terms("X");
  context v{0, terms("f(X, b)"), path{}};
  EXPECT_EQ(String(v), "{0 | f(v" + std::to_string(x->id()) + ",b) | []}");
  std::vector<context> l{c, v};
  EXPECT_EQ(String(std::span<const context>(l)), "[" + String(c) + " " + String(v) + "]");
  EXPECT_EQ(String(std::span<const context>()), "[]");
}

TEST_F(ContextTest, MatchesWhenTheFirstMeasureIsMoreGeneral) {
  TermScratch ts;
  struct Case {
    const char* general;
    const char* specific;
    bool matches;
  };
  // The first side's variables may be bound, but consistently: f(X, X) fails on f(a, b) because X
  // can't be both. It also fails on f(Z, W), since Z and W would have to become one. f(X, Y) fits
  // f(Z, Z), as two variables may take the same term.
  const Case kCases[] = {
      {"s(X)", "s(s(Y))", true},
      {"s(s(Y))", "s(X)", false},
      {"s(X)", "s(X)", true},
      {"f(X, X)", "f(a, b)", false},
      {"f(X, Y)", "f(Z, Z)", true},
      {"f(X, X)", "f(Z, W)", false},
      {"a", "a", true},
      {"a", "b", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.general) + " " + c.specific);
    context g = ctx(0, c.general, {0});
    context s = ctx(3, c.specific, {1, 1});  // clause and path play no part
    EXPECT_EQ(matches(ts, g, s, r), c.matches);
  }
}

TEST_F(ContextTest, MatchingLeavesBothMeasuresUnbound) {
  TermScratch ts;
  Term* x = terms("X");
  Term* y = terms("Y");
  context g = ctx(0, "f(X, Y)", {});
  context s = ctx(0, "f(a, Y)", {});
  EXPECT_TRUE(matches(ts, g, s, r));
  // The match needed X to stand for a, so a binding left behind would show here.
  EXPECT_EQ(x->link, nullptr);
  EXPECT_EQ(y->link, nullptr);
}

TEST_F(ContextTest, EqualityNeedsClausePathAndMeasure) {
  context base = ctx(1, "s(X)", {0});
  struct Case {
    const char* name;
    context other;
    bool equal;
  };
  // Variables are compared by identity, not up to renaming: s(X) and s(Y) differ, while s(X) read
  // a second time still holds the same X.
  const Case kCases[] = {
      {"same", ctx(1, "s(X)", {0}), true},
      {"clause", ctx(2, "s(X)", {0}), false},
      {"path", ctx(1, "s(X)", {1}), false},
      {"longer path", ctx(1, "s(X)", {0, 0}), false},
      {"measure", ctx(1, "s(Y)", {0}), false},
      {"symbol", ctx(1, "t(X)", {0}), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(equals(base, c.other), c.equal);
  }
}

TEST_F(ContextTest, EqualityFollowsBindings) {
  Term* x = terms("X");
  context a = ctx(0, "s(X)", {0});
  context b = ctx(0, "s(a)", {0});
  EXPECT_FALSE(equals(a, b));
  // Bound after both contexts were built, so equality has to follow links at the time it compares.
  x->link = terms("a");
  EXPECT_TRUE(equals(a, b));
}

TEST_F(ContextTest, EqualContextIsMultisetEquality) {
  context a = ctx(0, "s(X)", {0});
  context b = ctx(0, "s(Y)", {1});
  context c = ctx(1, "z", {0, 0});
  context a2 = ctx(0, "s(X)", {0});  // equal to a, another value
  using L = std::vector<context>;
  struct Case {
    const char* name;
    L g1, g2;
    bool equal;
  };
  // Counts matter: in {a, a} against {a, b} each element of the first list occurs in the second,
  // but the second a has no partner left.
  const Case kCases[] = {
      {"both empty", {}, {}, true},
      {"lengths differ", {a}, {a, b}, false},
      {"one empty", {}, {a}, false},
      {"same order", {a, b, c}, {a2, b, c}, true},
      {"other order", {a, b, c}, {c, a2, b}, true},
      {"a twice against a and b", {a, a}, {a, b}, false},
      {"a and b against a twice", {a, b}, {a, a2}, false},
      {"twice each", {a, b, a}, {b, a2, a}, true},
      {"differs in one", {a, b}, {a, c}, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(equalContext(k.g1, k.g2), k.equal);
    EXPECT_EQ(equalContext(k.g2, k.g1), k.equal);
  }
}

TEST_F(ContextTest, TrailPathIsOneBasedWithNames) {
  Id p = terms("p(a)")->id();
  Id q = terms("q")->id();
  // Has no entry in gpidmap, so its name prints as nothing: index 2 gives "(:3)".
  Id unnamed = NewId();
  struct Case {
    gtrails goals;
    const char* text;
  };
  const Case kCases[] = {
      {{}, ""},
      {{{p, 0, nullptr, {}, {}}}, "(p:1)"},
      {{{p, 0, nullptr, {}, {}}, {q, 1, nullptr, {}, {}}}, "(p:1), (q:2)"},
      {{{unnamed, 2, nullptr, {}, {}}, {p, 0, nullptr, {}, {}}}, "(:3), (p:1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trailPath(c.goals), c.text);
  }
}

TEST_F(ContextTest, FreezeCopiesTheList) {
  std::vector<context> l{ctx(0, "a", {0}), ctx(1, "b", {1})};
  std::span<const context> f = Freeze(l, r);
  // Emptied before f is read, so a span that still looked into l would show up here.
  l.clear();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(String(f), "[{0 | a | [0]} {1 | b | [1]}]");
  EXPECT_TRUE(Freeze(std::span<const context>(), r).empty());
}

}  // namespace
}  // namespace zelko
