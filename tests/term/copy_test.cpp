#include "term/copy.h"

#include <gtest/gtest.h>

#include <regex>

#include "parse_fixture.h"
#include "term/unify.h"

namespace zelko {
namespace {

TEST(Copy, RenamesApartInOrder) {
  TermScratch ts;
  Goals g("f(X, g(X), Y)");
  Region r;
  Id before = genid.load();
  Term* c = Copy(ts, g[0], r);
  std::string a = "v" + std::to_string(before + 1), b = "v" + std::to_string(before + 2);
  EXPECT_EQ(c->prettyString(gpidmap), "f(" + a + ",g(" + a + ")," + b + ")");
  EXPECT_EQ(g.show(0), "f(" + g[0]->args()[0]->Name() + ",g(" + g[0]->args()[0]->Name() + ")," +
                           g[0]->args()[2]->Name() + ")");
}

TEST(Copy, FollowsBindingsAndLeavesNoLinks) {
  TermScratch ts;
  Goals g("f(X), g(Z)");
  g[0]->args()[0]->link = g[1];
  Region r;
  Id before = genid.load();
  Term* c = Copy(ts, g[0], r);
  EXPECT_EQ(c->prettyString(gpidmap), "f(g(v" + std::to_string(before + 1) + "))");
  EXPECT_FALSE(c->args()[0]->isVar());  // the binding's target, not the variable
  EXPECT_EQ(c->args()[0]->args()[0]->link, nullptr);
  g[0]->args()[0]->link = nullptr;
}

TEST(Copy, MapActsAsSubstitution) {
  TermScratch ts;
  Goals g("f(X, Y), a");
  Region r;
  TermMap m;
  m.add(g[0]->args()[0]->id(), g[1]);
  Id before = genid.load();
  Term* c = Copy_(ts, g[0], m, r);
  std::string d = "v" + std::to_string(before + 1);
  EXPECT_EQ(c->prettyString(gpidmap), "f(a," + d + ")");
  EXPECT_EQ(m.find(g[0]->args()[1]->id()), c->args()[1]);
  EXPECT_EQ(m.String(), "{" + g[0]->args()[0]->Name() + " -> a," + g[0]->args()[1]->Name() + " -> " +
                            d + "}");
}

// Ground subterms converted into the run-long region are shared by copies;
// everything else, and any ground term a copy made, is copied again.
TEST(Copy, SharesOnlyGroundTermsOfTheRunLongRegion) {
  TermScratch ts;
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
  Term* c = Copy(ts, goal, r);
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
  EXPECT_NE(Copy(ts, own, r2), own);
  EXPECT_NE(Copy(ts, c, r2), c);
  EXPECT_EQ(Copy(ts, c, r2)->args()[0], ground);

  // A query converted into another region shares nothing.
  Region other;
  PnameMap names;
  QueryResult q = makeQuery("k(g(a, b))", names, other);
  ASSERT_FALSE(q.error);
  EXPECT_TRUE(q.goals[0]->knownGround());
  EXPECT_FALSE(q.goals[0]->shared());
  EXPECT_NE(Copy(ts, q.goals[0], r2), q.goals[0]);
}

// Printed with every variable Id made after `from` shown relative to it,
// so two copies made one after the other compare equal when they took the
// same Ids in the same order.
std::string relative(Term* t, Id from) {
  std::string s = t->prettyString(gpidmap), out;
  std::regex var("v([0-9]+)");
  auto last = s.cbegin();
  for (std::sregex_iterator it(s.begin(), s.end(), var), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    Id id = std::stoll((*it)[1].str());
    out += id > from ? "new" + std::to_string(id - from) : (*it)[0].str();
    last = (*it)[0].second;
  }
  out.append(last, s.cend());
  return out;
}

// LinkedCopy against Copy_ with one map over the same terms: the same
// copies and Ids, the answers of isVariant and countVars, and the sources
// left as they were.
TEST(LinkedCopy, CopiesAsOneMapAndTellsRenamings) {
  TermScratch ts;
  struct Case {
    const char* goals;
    // Presets: variable of goal 0's argument i (if that argument is a
    // variable) to goal `to`, to a shared fresh variable V when to is -1, or
    // to p(V) when it is -2.
    std::vector<std::pair<size_t, int>> presets;
    size_t head;  // the goal copied last, with copyHead
    bool same;
    size_t vars;
  };
  const Case cases[] = {
      {"p(X, Y)", {}, 0, true, 2},
      {"p(X, X, f(X))", {}, 0, true, 1},
      {"p(X, Y), a", {{0, 1}}, 0, false, 1},                 // a preset to a symbol
      {"p(X, Y), f(Z)", {{1, 1}}, 0, false, 2},              // to a structure
      {"p(X, Y)", {{0, -1}}, 0, true, 2},                     // to a variable
      {"p(X, Y)", {{0, -1}, {1, -1}}, 0, false, 1},           // two to one variable
      {"p(X, Y, Z), q(X, Z)", {{0, -1}, {1, -1}}, 1, true, 2},  // ... not both in the head
      {"p(X, Y), q(g(Y), X, W)", {}, 1, true, 3},             // met before, and new
      {"p(X, Y), q(X, X, a)", {}, 1, true, 1},
      // Preset values that share a variable, with each other or with the
      // rest of the head, count it once.
      {"p(X, Y)", {{0, -2}, {1, -1}}, 0, false, 1},
      {"p(X, Y, Z)", {{0, -2}, {1, -2}}, 0, false, 2},
      {"p(X, f(X, Y), Y)", {{0, -2}}, 0, false, 2},
      {"p(X, Y, X), q(Y)", {{0, -2}}, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goals);
    Goals g(c.goals);
    Region r;
    Term* shared = NewVariable(r);
    Term* holding = NewSymbol(g[0]->id(), 1, r);
    holding->args()[0] = shared;
    std::vector<std::pair<Term*, Term*>> presets;
    for (auto [arg, to] : c.presets)
      presets.push_back({g[0]->args()[arg], to == -1   ? shared
                                            : to == -2 ? holding
                                                       : g[static_cast<size_t>(to)]});
    std::vector<size_t> order;
    for (size_t i = 0; i < g.t.size(); i++)
      if (i != c.head) order.push_back(i);
    order.push_back(c.head);

    TermMap m;
    for (auto [v, to] : presets) m.set(v->id(), to);
    Id before = genid.load();
    std::vector<std::string> want;
    for (size_t i : order) want.push_back(relative(Copy_(ts, g[i], m, r), before));
    Id took = genid.load() - before;

    std::vector<Term*> links;
    for (Term* t : g.t)
      for (Term* a : t->args()) links.push_back(a->link);
    LinkedCopy::Renaming renamed;
    Term* head = nullptr;
    before = genid.load();
    std::vector<Term*> copies;
    {
      LinkedCopy copy(ts);
      for (auto [v, to] : presets) copy.preset(v, to);
      for (size_t i : order) {
        Term* t = i == c.head ? copy.copyHead(g[i], r, renamed) : copy.copy(g[i], r);
        if (i == c.head) head = t;
        copies.push_back(t);
      }
    }
    // Printed once released: a preset here may share source nodes.
    std::vector<std::string> got;
    for (Term* t : copies) got.push_back(relative(t, before));
    EXPECT_EQ(got, want);
    EXPECT_EQ(genid.load() - before, took);
    EXPECT_EQ(renamed.same, c.same);
    EXPECT_EQ(renamed.vars, c.vars);
    // What the walks it replaces say of the same copy.
    EXPECT_EQ(isVariant(ts, g[c.head], head), c.same);
    EXPECT_EQ(countVars(ts, head), c.vars);
    std::vector<Term*> after;
    for (Term* t : g.t)
      for (Term* a : t->args()) after.push_back(a->link);
    EXPECT_EQ(after, links);
  }
}

// Bindings in force are followed to the marked end of a chain; a variable
// bound in the source keeps its binding, and a release (as a fatal message
// that prints a source makes) clears every mark at once.
TEST(LinkedCopy, FollowsBindingsAndReleases) {
  TermScratch ts;
  Goals g("p(X, Y), f(Z), q(Y, Z)");
  Term* x = g[0]->args()[0];
  x->link = g[1];  // X = f(Z)
  Region r;
  LinkedCopy copy(ts);
  LinkedCopy::Renaming renamed;
  Term* c = copy.copyHead(g[0], r, renamed);
  EXPECT_TRUE(renamed.same);  // f(Z) copied as a renaming of the bound X
  EXPECT_EQ(renamed.vars, 2u);
  Term* d = copy.copy(g[2], r);
  EXPECT_EQ(d->args()[0], c->args()[1]);             // Y: one copy
  EXPECT_EQ(d->args()[1], c->args()[0]->args()[0]);  // Z reached through X's binding
  ReleaseLinkedCopy(ts);
  EXPECT_EQ(x->link, g[1]);
  EXPECT_EQ(g[0]->args()[1]->link, nullptr);
  EXPECT_EQ(g[1]->args()[0]->link, nullptr);
  EXPECT_EQ(g.show(2), "q(" + g[0]->args()[1]->Name() + "," + g[1]->args()[0]->Name() + ")");
  x->link = nullptr;
}

TEST(TermMap, ExpandRenamesValuesAndAddsTheRenaming) {
  TermScratch ts;
  Goals g("p(X, Y), f(Y)");
  Region r;
  TermMap m;
  m.add(g[0]->args()[0]->id(), g[1]);
  Id before = genid.load();
  m.Expand(ts, r);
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
