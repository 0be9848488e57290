#include "cotree/cotree.h"

#include <functional>

#include "fixture.h"

namespace zelko {
namespace {

const char* kNat = "nat(0). nat(s(X)) :- nat(X).";

TEST(CoTree, StartTreeUnrollsGroundGoal) {
  Program p(kNat, "nat(s(s(0)))");
  CoTree t = NewStartCoTree(p.query, p.tmap());
  EXPECT_TRUE(isSolved(t.Tree));
  EXPECT_EQ(findOpen(t.Tree, 0).ropennode, nullptr);
  EXPECT_EQ(pretty(t.Tree), "p0->[nat(s(s(0)))->[nat(s(0))->[nat(0)]]]");
}

TEST(CoTree, OpenGoalKeepsBothCandidates) {
  Program p(kNat + std::string(" p(a)."), "nat(V), p(a)");
  CoTree t = NewStartCoTree(p.query, p.tmap());
  std::string v = p.query[0]->args()[0]->Name();
  EXPECT_EQ(pretty(t.Tree), "p0->[nat(" + v + ")?,p(a)]");
  OpenNode o = findOpen(t.Tree, 0);
  EXPECT_EQ(o.rlevel, 1);
  EXPECT_EQ(o.ropennode, t.Tree->Or[0]->And[0]);
  EXPECT_FALSE(o.rcoinductive);
  EXPECT_FALSE(isSolved(t.Tree));
  EXPECT_TRUE(canBeSolved(t.Tree));
}

TEST(CoTree, CoinductiveFlag) {
  Program p(":- coinductive(nat/1). " + std::string(kNat), "nat(X)");
  CoTree t = NewStartCoTree(p.query, p.tmap());
  EXPECT_TRUE(findOpen(t.Tree, 0).rcoinductive);
}

TEST(CoTree, PrintedFormsOfAppliedClauses) {
  Program p("q(a). q(X) :- r(X).", "q(a)");
  CoTree t = NewStartCoTree(p.query, p.tmap());
  EXPECT_EQ(pretty(t.Tree->Or[0]->And[0]), "q(a)->{!,[r(a)]}");
  EXPECT_EQ(String(t.Tree->Or[0]->And[0]->Or[1]->And[0]).substr(0, 3), "OR{");
  Program p2("q(X) :- r(X). q(a).", "q(V)");
  CoTree t2 = NewStartCoTree(p2.query, p2.tmap());
  std::string v = p2.query[0]->args()[0]->Name();
  EXPECT_EQ(pretty(t2.Tree->Or[0]->And[0]), "q(" + v + ")?->[r(" + v + ")]");
}

TEST(CoTree, GoalWithoutClausesCanNeverBeSolved) {
  Program p("p(a).", "r(X)");
  CoTree t = NewStartCoTree(p.query, p.tmap());
  EXPECT_FALSE(isSolved(t.Tree));
  EXPECT_FALSE(canBeSolved(t.Tree));
  EXPECT_EQ(String(t.Tree->Or[0]->And[0]).substr(String(t.Tree->Or[0]->And[0]).size() - 15),
            "|$or[]|$open[]}");
}

TEST(CoTree, UnrollingLeavesTheTemplatesCandidatesAlone) {
  // Every node made from the body goal q(X, b) starts from that goal's
  // list. Unrolling p(V) applies the two candidates that subsume q(V, b)
  // and keeps the other two; the body goal must still offer all four.
  Program p("p(X) :- q(X, b). q(Y, b). q(a, Z). q(Y, Z) :- w. q(c, b). w.", "p(V)");
  const NodeTemplates& qs = p.tmap().at(p.id("q", 2));
  const OrNode* body = p.tmap().at(p.id("p", 1))[0]->Body->And[0];
  for (int round = 0; round < 2; ++round) {
    CoTree t = NewStartCoTree(p.query, p.tmap());
    const OrNode* q = t.Tree->Or[0]->And[0]->Or[0]->And[0];
    ASSERT_EQ(q->Or.size(), 2u);
    ASSERT_EQ(q->Open.size(), 2u);
    EXPECT_EQ(q->Open[0], qs[1]);
    EXPECT_EQ(q->Open[1], qs[3]);
    ASSERT_EQ(body->Open.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(body->Open[i], qs[i]);
  }
}

TEST(CoTree, OccursCheckDecidesCandidate) {
  for (bool occurs : {true, false}) {
    SCOPED_TRACE(occurs);
    SetOccursCheck(occurs);
    Program p("p(Y, f(Y)).", "p(X, X)");
    CoTree t = NewStartCoTree(p.query, p.tmap());
    EXPECT_EQ(t.Tree->Or[0]->And[0]->Open.size(), occurs ? 0u : 1u);
  }
  SetOccursCheck(true);
}

// An or-node holds one and-node itself and more in a list beside it: every
// way a list is filled, and every change between the two forms, keeps the
// entries and their order.
TEST(CoTree, AndListKeepsEntriesInOrderAcrossItsForms) {
  Region r;
  std::vector<AndNode*> ands;
  for (int i = 0; i < 6; ++i) ands.push_back(NewAndNode(0, r));
  auto expect = [&](const AndList& l, size_t n) {
    ASSERT_EQ(l.size(), n);
    EXPECT_EQ(l.empty(), n == 0);
    EXPECT_EQ(static_cast<size_t>(l.end() - l.begin()), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(l[i], ands[i]);
      EXPECT_EQ(l.begin()[i], ands[i]);
    }
    if (n) {
      EXPECT_EQ(l.back(), ands[n - 1]);
    }
  };
  for (size_t n = 0; n <= ands.size(); ++n) {
    SCOPED_TRACE(n);
    AndList pushed, reserved;
    reserved.reserve(n, r);
    for (size_t i = 0; i < n; ++i) {
      pushed.push_back(ands[i], r);
      reserved.push_back(ands[i], r);
    }
    expect(pushed, n);
    expect(reserved, n);
    for (size_t first = 0; first <= n; ++first) {
      AndList appended;
      for (size_t i = 0; i < first; ++i) appended.push_back(ands[i], r);
      appended.append(std::span<AndNode* const>(ands.data() + first, n - first), r);
      expect(appended, n);
    }
  }
}

TEST(CoTree, FindOpenPrefersShallowAndInductive) {
  // Open nodes met in the order (level 2, coinductive), (level 5, inductive),
  // (level 3, coinductive): the level-3 node wins.
  Program p(":- coinductive(c/1). c(a). c(b). i(a). i(b).");
  Region r;
  auto chain = [&](OrNode* top, int levels, OrNode* leaf) {
    OrNode* n = top;
    for (int i = 1; i < levels; i++) {
      OrNode* child = NewOrNode(NewSymbol(p.id("c", 1), 0, r), r);
      AndNode* a = NewAndNode(1, r);
      a->And.push_back(child);
      n->Or.push_back(a, r);
      n = child;
    }
    AndNode* a = NewAndNode(1, r);
    a->And.push_back(leaf);
    n->Or.push_back(a, r);
  };
  auto open = [&](const char* pred) {
    Term* h = NewSymbol(p.id(pred, 1), 1, r);
    h->args()[0] = NewVariable(r);
    OrNode* n = NewOrNode(h, r);
    n->Open = OpenList::Copied(p.tmap().at(p.id(pred, 1)), r);
    return n;
  };
  OrNode* root = NewOrNode(NewSymbol(0, 0, r), r);
  OrNode* c2 = open("c");
  OrNode* i5 = open("i");
  OrNode* c3 = open("c");
  OrNode* b1 = NewOrNode(NewSymbol(0, 0, r), r);
  OrNode* b2 = NewOrNode(NewSymbol(0, 0, r), r);
  OrNode* b3 = NewOrNode(NewSymbol(0, 0, r), r);
  AndNode* top = NewAndNode(3, r);
  for (OrNode* b : {b1, b2, b3}) top->And.push_back(b);
  root->Or.push_back(top, r);
  chain(b1, 1, c2);
  chain(b2, 4, i5);
  chain(b3, 2, c3);
  OpenNode o = findOpen(root, 0);
  EXPECT_EQ(o.ropennode, c3);
  EXPECT_EQ(o.rlevel, 3);
  EXPECT_TRUE(o.rcoinductive);
  // Without the last one, the deeper inductive node replaces the coinductive.
  top->And.pop_back();
  o = findOpen(root, 0);
  EXPECT_EQ(o.ropennode, i5);
  EXPECT_EQ(o.rlevel, 5);
}

// Each row: the goal each rule expands first in the start tree (its
// predicate and level; "" when there is none).
TEST(CoTree, EachSelectRulePicksItsGoal) {
  struct Case {
    const char* program;
    const char* query;
    const char* depth;
    int64_t depthLevel;
    const char* determinate;
    int64_t determinateLevel;
  };
  const Case kCases[] = {
      // One candidate comes before two.
      {"p(a). p(b). q(a).", "p(X), q(X)", "p", 1, "q", 1},
      // Even when it is deeper: r(X) unrolls to q(X).
      {"p(a). p(b). q(a). r(X) :- q(X).", "p(X), r(X)", "p", 1, "q", 2},
      // Among goals with one candidate, the shallowest, then the first.
      {"q(a). t(b). r(X) :- q(X).", "r(X), t(Y)", "t", 1, "t", 1},
      {"q(a). t(b).", "q(X), t(Y)", "q", 1, "q", 1},
      // Among goals with more, the same.
      {"p(a). p(b). s(a). s(b).", "p(X), s(X)", "p", 1, "p", 1},
      // Coinductive goals stay after inductive ones, whatever their count.
      {":- coinductive(c/1). c(a). p(a). p(b).", "c(X), p(X)", "p", 1, "p", 1},
      {":- coinductive(c/1). c(a). c(b). q(a).", "c(X), q(X)", "q", 1, "q", 1},
      {":- coinductive(c/1). :- coinductive(d/1). c(a). c(b). d(a).", "c(X), d(X)", "c", 1, "d", 1},
      // A goal that no clause unifies with is no open goal; its tree can
      // never be solved.
      {"p(a). p(b). q(c).", "p(X), q(d)", "p", 1, "p", 1},
      {"p(a).", "p(a)", "", 0, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " ?- " + c.query);
    Program p(c.program, c.query);
    CoTree t = NewStartCoTree(p.query, p.tmap());
    for (SelectRule rule : kSelectRules) {
      WithSelectRule using_(rule);
      OpenNode o = findOpen(t.Tree, 0);
      bool det = rule == SelectRule::Determinate;
      std::string want = det ? c.determinate : c.depth;
      std::string got = o.ropennode ? pretty(o.ropennode->Head) : "";
      got = got.substr(0, got.find('('));
      EXPECT_EQ(got, want) << SelectRuleName(rule);
      EXPECT_EQ(o.rlevel, det ? c.determinateLevel : c.depthLevel) << SelectRuleName(rule);
    }
  }
}

TEST(CoTree, SelectRuleNames) {
  for (SelectRule rule : kSelectRules) {
    SelectRule back = rule == SelectRule::Depth ? SelectRule::Determinate : SelectRule::Depth;
    EXPECT_TRUE(ParseSelectRule(SelectRuleName(rule), back));
    EXPECT_EQ(back, rule);
  }
  SelectRule kept = SelectRule::Determinate;
  for (const char* bad : {"", "Depth", "determinate ", "breadth"}) {
    EXPECT_FALSE(ParseSelectRule(bad, kept)) << bad;
    EXPECT_EQ(kept, SelectRule::Determinate);
  }
}

// The recursive definition, as the reference for the explicit-stack walk:
// the preference is not associative, so how the answers nest matters.
OpenNode findOpenRecursive(OrNode* n, int64_t level, SelectRule rule) {
  OpenNode res;
  if (!n->Open.empty())
    return {level, n, gcoindpidmap.count(n->Head->id()) > 0, n->Open.size() == 1};
  for (AndNode* a : n->Or) {
    for (OrNode* o : a->And) {
      OpenNode m = findOpenRecursive(o, level + 1, rule);
      if (!m.ropennode) continue;
      bool take;
      if (!res.ropennode)
        take = true;
      else if (rule == SelectRule::Determinate && m.rdeterminate != res.rdeterminate)
        take = m.rcoinductive != res.rcoinductive ? !m.rcoinductive : m.rdeterminate;
      else
        take = m.rlevel < res.rlevel || (!m.rcoinductive && res.rcoinductive);
      if (take) res = m;
    }
  }
  return res;
}

bool solvedRecursive(const OrNode* n, bool openCounts) {
  if (openCounts && !n->Open.empty()) return true;
  for (const AndNode* a : n->Or) {
    bool all = true;
    for (const OrNode* o : a->And) all = all && solvedRecursive(o, openCounts);
    if (all) return true;
  }
  return false;
}

TEST(CoTree, TreeWalksMatchTheRecursiveDefinitionsOnRandomTrees) {
  // One or two candidates, so that both rules have choices to make.
  Program p(":- coinductive(c/1). :- coinductive(c2/1). c(a). i(a). c2(a). c2(b). i2(a). i2(b).");
  uint64_t seed = 12345;
  auto next = [&](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    Region r;
    std::function<OrNode*(int)> grow = [&](int depth) {
      uint64_t kind = next(4);
      const char* pred = (const char*[]){"c", "i", "c2", "i2"}[next(4)];
      OrNode* n = NewOrNode(NewSymbol(p.id(pred, 1), 0, r), r);
      if (depth > 0 && kind == 0) {
        n->Open = OpenList::Copied(p.tmap().at(p.id(pred, 1)), r);
        return n;
      }
      if (depth == 0) return n;
      for (uint64_t i = 0, ors = next(3); i < ors; ++i) {
        uint64_t goals = next(4);
        AndNode* a = NewAndNode(goals, r);
        for (uint64_t j = 0; j < goals; ++j) a->And.push_back(grow(depth - 1));
        n->Or.push_back(a, r);
      }
      return n;
    };
    OrNode* root = grow(static_cast<int>(next(7)));
    SCOPED_TRACE(round);
    for (SelectRule rule : kSelectRules) {
      SCOPED_TRACE(SelectRuleName(rule));
      WithSelectRule using_(rule);
      OpenNode want = findOpenRecursive(root, 0, rule);
      OpenNode got = findOpen(root, 0);
      EXPECT_EQ(got.ropennode, want.ropennode);
      EXPECT_EQ(got.rlevel, want.rlevel);
      EXPECT_EQ(got.rcoinductive, want.rcoinductive);
      EXPECT_EQ(got.rdeterminate, want.rdeterminate);
    }
    EXPECT_EQ(isSolved(root), solvedRecursive(root, false));
    EXPECT_EQ(canBeSolved(root), solvedRecursive(root, true));
  }
}

}  // namespace
}  // namespace zelko
