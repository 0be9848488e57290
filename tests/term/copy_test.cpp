#include "term/copy.h"

#include <gtest/gtest.h>

#include "parse_fixture.h"
#include "term/unify.h"

namespace zelko {
namespace {

TEST(Copy, RenamesApartInOrder) {
  Goals g("f(X, g(X), Y)");
  Region r;
  Id before = genid.load();
  Term* c = Copy(g[0], r);
  std::string a = "v" + std::to_string(before + 1), b = "v" + std::to_string(before + 2);
  EXPECT_EQ(c->prettyString(gpidmap), "f(" + a + ",g(" + a + ")," + b + ")");
  EXPECT_EQ(g.show(0), "f(" + g[0]->args()[0]->Name() + ",g(" + g[0]->args()[0]->Name() + ")," +
                           g[0]->args()[2]->Name() + ")");
}

TEST(Copy, FollowsBindingsAndLeavesNoLinks) {
  Goals g("f(X), g(Z)");
  g[0]->args()[0]->link = g[1];
  Region r;
  Id before = genid.load();
  Term* c = Copy(g[0], r);
  EXPECT_EQ(c->prettyString(gpidmap), "f(g(v" + std::to_string(before + 1) + "))");
  EXPECT_FALSE(c->args()[0]->isVar());  // the binding's target, not the variable
  EXPECT_EQ(c->args()[0]->args()[0]->link, nullptr);
  g[0]->args()[0]->link = nullptr;
}

TEST(Copy, MapActsAsSubstitution) {
  Goals g("f(X, Y), a");
  Region r;
  TermMap m;
  m.add(g[0]->args()[0]->id(), g[1]);
  Id before = genid.load();
  Term* c = Copy_(g[0], m, r);
  std::string d = "v" + std::to_string(before + 1);
  EXPECT_EQ(c->prettyString(gpidmap), "f(a," + d + ")");
  EXPECT_EQ(m.find(g[0]->args()[1]->id()), c->args()[1]);
  EXPECT_EQ(m.String(), "{" + g[0]->args()[0]->Name() + " -> a," + g[0]->args()[1]->Name() + " -> " +
                            d + "}");
}

// Ground subterms converted into the run-long region are shared by copies;
// everything else, and any ground term a copy made, is copied again.
TEST(Copy, SharesOnlyGroundTermsOfTheRunLongRegion) {
  Goals g("f(g(a, b), X, h(c)), k(g(a, b))");
  Term* goal = g[0];
  Term* ground = goal->args()[0];
  ASSERT_TRUE(ground->knownGround());
  EXPECT_TRUE(ground->shared());
  EXPECT_TRUE(ground->args()[1]->shared());
  EXPECT_FALSE(goal->shared());  // holds X
  EXPECT_EQ(ground->args().size(), 2u);

  Region r;
  Id before = genid.load();
  Term* c = Copy(goal, r);
  EXPECT_NE(c, goal);
  EXPECT_EQ(c->args()[0], ground);
  EXPECT_EQ(c->args()[2], goal->args()[2]);
  EXPECT_EQ(genid.load(), before + 1);  // X only
  EXPECT_EQ(c->prettyString(gpidmap), "f(g(a,b),v" + std::to_string(before + 1) + ",h(c))");

  // A ground term built elsewhere is copied, and so is the copy of a copy's
  // own nodes: only conversion marks a node as shared.
  Term* own = NewSymbol(ground->id(), 0, r);
  EXPECT_FALSE(own->shared());
  Region r2;
  EXPECT_NE(Copy(own, r2), own);
  EXPECT_NE(Copy(c, r2), c);
  EXPECT_EQ(Copy(c, r2)->args()[0], ground);

  // A query converted into another region shares nothing.
  Region other;
  PnameMap names;
  QueryResult q = makeQuery("k(g(a, b))", names, other);
  ASSERT_FALSE(q.error);
  EXPECT_TRUE(q.goals[0]->knownGround());
  EXPECT_FALSE(q.goals[0]->shared());
  EXPECT_NE(Copy(q.goals[0], r2), q.goals[0]);
}

TEST(TermMap, ExpandRenamesValuesAndAddsTheRenaming) {
  Goals g("p(X, Y), f(Y)");
  Region r;
  TermMap m;
  m.add(g[0]->args()[0]->id(), g[1]);
  Id before = genid.load();
  m.Expand(r);
  std::string x = g[0]->args()[0]->Name(), y = g[0]->args()[1]->Name();
  std::string e = "v" + std::to_string(before + 1);
  EXPECT_EQ(m.String(), "{" + x + " -> f(" + e + ")," + y + " -> " + e + "}");
}

TEST(TermMap, InsertionOrderSurvivesOverwriteAndGrowth) {
  Region r;
  TermMap m;
  EXPECT_EQ(m.String(), "{}");
  std::vector<Term*> vars;
  for (int i = 0; i < 100; i++) vars.push_back(NewVariable(r));
  for (int i = 99; i >= 0; i--) m.add(vars[i]->id(), vars[i]);
  m.set(vars[50]->id(), vars[0]);
  SubstList l = m.List();
  ASSERT_EQ(l.Len(), 100u);
  EXPECT_EQ(l.items[0].fromId, vars[99]->id());
  EXPECT_EQ(l.items[49].to, vars[0]);
  for (int i = 0; i < 100; i++) EXPECT_EQ(m.find(vars[i]->id()), i == 50 ? vars[0] : vars[i]);
  l.Sort();
  EXPECT_EQ(l.items[0].fromId, vars[0]->id());
  EXPECT_EQ(l.items[99].fromId, vars[99]->id());
}

TEST(CollectPids, CountsSymbolOccurrences) {
  Goals g("f(a, g(a, X), a)");
  PidCountMap counts;
  CollectPids_(g[0], counts);
  EXPECT_EQ(counts[g.names.at({"a", 0})], 3);
  EXPECT_EQ(counts[g.names.at({"f", 3})], 1);
  EXPECT_EQ(counts.size(), 3u);
}

}  // namespace
}  // namespace zelko
