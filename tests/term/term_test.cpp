#include "term/term.h"

#include <gtest/gtest.h>

#include "term/copy.h"

namespace zelko {
namespace {

Term* sym(Id id, std::initializer_list<Term*> args, Region& r) {
  Term* t = NewSymbol(id, args.size(), r);
  size_t i = 0;
  for (Term* a : args) t->args()[i++] = a;
  return t;
}

TEST(Cell, PacksKindAndId) {
  struct Case {
    Id id;
    int kind;
    Cell cell;
    Id readBack;
  };
  const Case kCases[] = {
      {7, 0, 14, 7},
      {7, 1, 15, 7},
      {0, 1, 1, 0},
      {-1, 1, -1, (Id{1} << 62) - 1},
      {-2, 1, -3, (Id{1} << 62) - 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    Cell cell = MakeCell(c.id, c.kind);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(CellId(cell), c.readBack);
    EXPECT_EQ(CellKind(cell), c.kind);
  }
}

TEST(Term, FirstVariableOfARunIsV2) {
  // This test binary creates no Id before this test runs first.
  Region r;
  Id before = genid.load();
  Term* v = NewVariable(r);
  EXPECT_EQ(v->id(), before + 1);
  EXPECT_TRUE(v->isVar());
  EXPECT_EQ(v->Type(), 0);
  if (before == 1) {
    EXPECT_EQ(v->Name(), "v2");
  }
}

TEST(Term, PrintedForms) {
  Region r;
  PidMap names{{3, "p"}, {4, "a"}, {5, "f"}};
  Term* x = NewVariable(r);
  Term* y = NewVariable(r);
  Term* a = sym(4, {}, r);
  Term* t = sym(3, {a, x}, r);
  std::string xs = x->Name();
  EXPECT_EQ(t->String(), "p3(p4," + xs + ")");
  EXPECT_EQ(t->prettyString(names), "p(a," + xs + ")");
  // A bound chain: String keeps the variable's own name, prettyString derefs.
  x->link = y;
  y->link = a;
  EXPECT_EQ(x->String(), xs);
  EXPECT_EQ(x->prettyString(names), "a");
  EXPECT_EQ(t->prettyString(names), "p(a,a)");
  EXPECT_EQ(t->String(), "p3(p4," + xs + ")");
  // Missing names print by Id; one argument, no trailing comma.
  Term* g = sym(99, {a}, r);
  EXPECT_EQ(g->prettyString(names), "p99(a)");
  EXPECT_EQ(sym(5, {sym(5, {a}, r), a, a}, r)->prettyString(names), "f(f(a),a,a)");
}

TEST(Term, VariableNames) {
  struct Case {
    const char* name;
    bool isVar;
  };
  const Case kCases[] = {{"X1", true}, {"Foo", true}, {"x", false}, {"1X", false},
                         {"foo", false}, {"", false}, {"\xC0x", true}, {"\xD7", false},
                         {"\xDF", false}, {"_X", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isVariableName(c.name), c.isVar);
  }
}

TEST(Term, PidMapDropsArity) {
  PnameMap names{{{"p", 1}, 5}, {{"p", 2}, 6}};
  PidMap pids = MakePidMap(names);
  EXPECT_EQ(pids.at(5), "p");
  EXPECT_EQ(pids.at(6), "p");
}

TEST(Term, DeepTermsPrintAndCopy) {
  TermScratch ts;
  Region r;
  const int kDepth = 1000000;
  Term* t = sym(7, {}, r);
  for (int i = 0; i < kDepth; i++) t = sym(8, {t}, r);
  PidMap names{{7, "z"}, {8, "s"}};
  std::string s = t->prettyString(names);
  EXPECT_EQ(s.size(), size_t(kDepth) * 3 + 1);
  Term* c = Copy(ts, t, r);
  EXPECT_EQ(c->prettyString(names), s);
}

// The capped form is the whole form's first limit bytes, and "..." only
// when something was cut, wherever the limit falls: in a name, at a comma or
// among the closing brackets.
TEST(Term, CappedPrintIsAPrefixOfTheWholeForm) {
  Region r;
  PidMap names{{3, "f"}, {4, "abc"}, {5, "g"}};
  Term* a = sym(4, {}, r);
  Term* t = sym(3, {sym(5, {a}, r), sym(5, {sym(5, {a}, r)}, r)}, r);
  const std::string whole = t->prettyString(names);
  ASSERT_EQ(whole, "f(g(abc),g(g(abc)))");
  for (size_t limit = 0; limit <= whole.size() + 1; limit++) {
    SCOPED_TRACE(limit);
    std::string s = "> ";
    AppendPretty(s, t, names, limit);
    EXPECT_EQ(s, "> " + (limit >= whole.size() ? whole : whole.substr(0, limit) + "..."));
  }
  // A cut print leaves the printer's stack as it found it.
  EXPECT_EQ(t->prettyString(names), whole);
}

TEST(Term, CappedPrintOfADeepTermStopsEarly) {
  Region r;
  Term* t = sym(7, {}, r);
  for (int i = 0; i < 1000000; i++) t = sym(8, {t}, r);
  PidMap names{{7, "z"}, {8, "s"}};
  std::string s;
  AppendPretty(s, t, names, 10);
  EXPECT_EQ(s, "s(s(s(s(s(...");
}

}  // namespace
}  // namespace zelko
