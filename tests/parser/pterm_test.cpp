/*
 * Checks how parsed records become Terms and how both print. A PnameMap carries symbol Ids from
 * clause to clause and on into queries, while each clause gets a fresh variable table, so equal
 * variable names in different clauses stay apart. Several tests work out expected Ids from the
 * genid counter, which requires that nothing else draws an Id between reading it and converting.
 */
#include "parser/pterm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"
#include "parser/query.h"

namespace zelko {
namespace {

struct Clause {
  // Null for a rule that has no head.
  Term* head;
  std::vector<Term*> body;
};

// Each rule converted with a variable table of its own.
std::vector<Clause> convert(std::string_view text, PnameMap& pmap, Region& r) {
  RulesResult res = ParseRules(text);
  EXPECT_FALSE(res.error);
  std::vector<Clause> out;
  for (const Prule* rule : res.rules) {
    VnameMap vmap;
    Clause c{rule->Head ? makeTermM(rule->Head, pmap, vmap, r) : nullptr, {}};
    // The goals follow the head, left to right, with the same table. The Ids expected below rely
    // on this order.
    for (const Pterm* g : rule->Body) c.body.push_back(makeTermM(g, pmap, vmap, r));
    out.push_back(c);
  }
  return out;
}

std::string p(Id id) { return "p" + std::to_string(id); }
std::string v(Id id) { return "v" + std::to_string(id); }

TEST(MakeTermM, IdsInOrderOfFirstMeeting) {
  // This is the last Id handed out, so the first new one is b + 1. A symbol takes its Id before
  // its arguments do: p, X, f, Y, then q and a make six, and the second X draws none.
  Id b = genid.load();
  PnameMap pmap;
  Region r;
  auto cs = convert("p(X, f(Y, X)) :- q(a).", pmap, r);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].head->String(),
            p(b + 1) + "(" + v(b + 2) + "," + p(b + 3) + "(" + v(b + 4) + "," + v(b + 2) + "))");
  ASSERT_EQ(cs[0].body.size(), 1u);
  EXPECT_EQ(cs[0].body[0]->String(), p(b + 5) + "(" + p(b + 6) + ")");
  EXPECT_EQ(genid.load(), b + 6);
  // Variables don't enter this map. The size is checked before the lookups below because
  // operator[] would add a missing key.
  EXPECT_EQ(pmap.size(), 4u);
  EXPECT_EQ((pmap[{"p", 2}]), b + 1);
  EXPECT_EQ((pmap[{"f", 2}]), b + 3);
  EXPECT_EQ((pmap[{"q", 1}]), b + 5);
  EXPECT_EQ((pmap[{"a", 0}]), b + 6);
}

TEST(MakeTermM, OneVariablePerNamePerClause) {
  PnameMap pmap;
  Region r;
  auto cs = convert("p(X) :- q(X). r(X).", pmap, r);
  ASSERT_EQ(cs.size(), 2u);
  Term* x = cs[0].head->args()[0];
  EXPECT_TRUE(x->isVar());
  EXPECT_EQ(cs[0].body[0]->args()[0], x);
  EXPECT_NE(cs[1].head->args()[0], x);
  EXPECT_TRUE(cs[1].head->args()[0]->isVar());
}

TEST(MakeTermM, NamesAndKinds) {
  PnameMap pmap;
  Region r;
  Id b = genid.load();
  // Upper-case first byte, quoted or not, is a variable; written arguments
  // are dropped unconverted.
  QueryResult q = makeQuery("F(a, g(b)), \"Xy\", Xy, \xC9t, \"x Y\", \"\", 42, X = Y", pmap, r);
  ASSERT_FALSE(q.error);
  ASSERT_EQ(q.goals.size(), 8u);
  // F takes the first new Id although arguments were written after it, so they drew none.
  EXPECT_EQ(q.goals[0]->String(), v(b + 1));
  EXPECT_TRUE(q.goals[1]->isVar());
  // The quoted and the plain name give one variable, so the quotes play no part once the text is
  // parsed.
  EXPECT_EQ(q.goals[1], q.goals[2]);
  // The byte C9 is an upper-case letter in Latin-1, so the test for upper case reaches beyond
  // ASCII.
  EXPECT_TRUE(q.goals[3]->isVar());
  EXPECT_FALSE(q.goals[4]->isVar());
  EXPECT_FALSE(q.goals[5]->isVar());
  EXPECT_FALSE(q.goals[6]->isVar());
  EXPECT_FALSE(pmap.contains({"a", 0}));
  EXPECT_TRUE(pmap.contains({"x Y", 0}));
  EXPECT_TRUE(pmap.contains({"", 0}));
  EXPECT_TRUE(pmap.contains({"42", 0}));
  EXPECT_TRUE(pmap.contains({"=", 2}));
  EXPECT_EQ(q.goals[7]->prettyString(MakePidMap(pmap)),
            "=(" + q.goals[7]->args()[0]->Name() + "," + q.goals[7]->args()[1]->Name() + ")");
}

TEST(MakeTermM, SymbolKeyIsNameAndArity) {
  PnameMap pmap;
  Region r;
  QueryResult q = makeQuery("p(a), p(a, b)", pmap, r);
  ASSERT_FALSE(q.error);
  EXPECT_NE(q.goals[0]->id(), q.goals[1]->id());
  // The argument a has the same name and arity in both goals and keeps one Id, while p with one
  // argument and p with two are separate symbols.
  EXPECT_EQ(q.goals[0]->args()[0]->id(), q.goals[1]->args()[0]->id());
  EXPECT_EQ(prettyString(q.goals, MakePidMap(pmap)), "p(a)/np(a,b)\n");
}

TEST(MakeTermM, QueryReusesProgramSymbols) {
  PnameMap pmap;
  Region r;
  auto cs = convert("p(a). q :- p(b).", pmap, r);
  // Read after the program is converted, so a larger Id proves that r was new, while p and a come
  // from the map.
  Id last = genid.load();
  QueryResult q = makeQuery("p(X), r(a)", pmap, r);
  ASSERT_FALSE(q.error);
  EXPECT_EQ(q.goals[0]->id(), cs[0].head->id());
  EXPECT_EQ(q.goals[1]->args()[0]->id(), cs[0].head->args()[0]->id());
  EXPECT_GT(q.goals[1]->id(), last);
}

TEST(PtermString, Forms) {
  RulesResult r = ParseRules("p. q(a, f(X)) :- r, s(Y = b). :- c(p/1), d.");
  ASSERT_EQ(r.rules.size(), 3u);
  EXPECT_EQ(String(r.rules[0]), "p.");
  EXPECT_EQ(String(r.rules[1]), "q(a,f(X)) :- r,s(=(Y,b)).");
  EXPECT_EQ(String(r.rules[2]), ":- c(/(p,1)),d.");
  EXPECT_EQ(String(r.rules[1]->Head), "q(a,f(X))");
  EXPECT_EQ(String(r.rules[1]->Body), "r,s(=(Y,b))");
  EXPECT_EQ(String(Pterms{}), "");
}

// A million levels: parsing, printing and converting all use explicit
// stacks, and nothing is freed node by node.
TEST(Deep, MillionLevels) {
  constexpr size_t kDepth = 1'000'000;
  std::string inner;
  for (size_t i = 0; i < kDepth; ++i) inner += "f(";
  inner += "X";
  inner.append(kDepth, ')');

  RulesResult rules = ParseRules("p(" + inner + ") :- q(" + inner + ").");
  ASSERT_FALSE(rules.error);
  ASSERT_EQ(rules.rules.size(), 1u);
  EXPECT_EQ(String(rules.rules[0]->Head), "p(" + inner + ")");

  PnameMap pmap;
  Region r;
  VnameMap vmap;
  Term* head = makeTermM(rules.rules[0]->Head, pmap, vmap, r);
  Term* goal = makeTermM(rules.rules[0]->Body[0], pmap, vmap, r);
  auto innermost = [&](Term* t) {
    // Takes kDepth + 1 steps, the extra one to get from p or q into the nested f.
    for (size_t i = 0; i <= kDepth; ++i) t = t->args()[0];
    return t;
  };
  Term* x = innermost(head);
  EXPECT_TRUE(x->isVar());
  EXPECT_EQ(innermost(goal), x);
  auto withVar = [&](Term* var) {
    // The X stands after kDepth copies of "f(", at offset 2 * kDepth. It alone is swapped for the
    // variable's printed name.
    return inner.substr(0, 2 * kDepth) + var->Name() + inner.substr(2 * kDepth + 1);
  };
  PidMap pids = MakePidMap(pmap);
  EXPECT_EQ(head->prettyString(pids), "p(" + withVar(x) + ")");

  // A deep right operand, and a variable with deep arguments, in a query.
  QueryResult q = makeQuery("a = " + inner + ", F(" + inner + ")", pmap, r);
  ASSERT_FALSE(q.error);
  // Starts below the "=", so kDepth steps are enough here to reach the variable.
  Term* xq = q.goals[0]->args()[1];
  for (size_t i = 0; i < kDepth; ++i) xq = xq->args()[0];
  ASSERT_TRUE(xq->isVar());
  EXPECT_EQ(prettyString(q.goals, MakePidMap(pmap)),
            "=(a," + withVar(xq) + ")/n" + q.goals[1]->Name() + "\n");
  EXPECT_TRUE(q.goals[1]->isVar());
}

}  // namespace
}  // namespace zelko
