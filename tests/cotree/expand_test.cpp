#include "cotree/expand.h"

#include <cstring>
#include <memory>

#include "fixture.h"

namespace zelko {
namespace {

const char* kNat = "nat(z). nat(s(X)) :- nat(X).";

TEST(Expand, NatThreeTreesWithExactIds) {
  StepContext step;
  // nat -> 2, z -> 3, s -> 4, X -> 5; query X -> 6.
  Program p(kNat, "nat(X)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  EXPECT_EQ(pretty(start.Tree), "p0->[nat(v6)?]");
  OrNode* open = findOpen(start.Tree, 0).ropennode;
  std::vector<CoTree> trees = expansions(step, std::move(start), open);
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0].Unifications, 1);
  EXPECT_EQ(trees[1].Unifications, 1);
  EXPECT_EQ(trees[2].Unifications, 0);
  EXPECT_EQ(pretty(trees[0]), "nat(z)\n");
  EXPECT_TRUE(isSolved(trees[0].Tree));
  EXPECT_EQ(pretty(trees[0].Tree), "nat(z)");
  EXPECT_EQ(pretty(trees[1]), "nat(s(v13))\n");
  EXPECT_EQ(pretty(trees[1].Tree), "nat(s(v13))->[nat(v13)?]");
  EXPECT_FALSE(canBeSolved(trees[2].Tree));
  EXPECT_EQ(pretty(trees[2].Tree), "p0->[nat(v6)]");

  // Second expansion of the open tree.
  OrNode* open2 = findOpen(trees[1].Tree, 0).ropennode;
  EXPECT_EQ(pretty(open2->Head), "nat(v13)");
  std::vector<CoTree> next = expansions(step, std::move(trees[1]), open2);
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[0].Unifications, 2);
  EXPECT_EQ(pretty(next[0]), "nat(s(z))\n");
  EXPECT_TRUE(isSolved(next[0].Tree));
  EXPECT_EQ(pretty(next[1]), "nat(s(s(v23)))\n");
  std::string out;
  AppendSolution(out, next[0]);
  EXPECT_EQ(out, "solution: 2 nat(s(z))\n");
}

TEST(Expand, CandidatesOutliveTheTreeTheyWereCopiedFrom) {
  StepContext step;
  // X = a leaves q(a, Y, Z) three separate candidates; Y = 3 then leaves
  // one of those, the middle one. The grandchild's list must not be a part
  // of its parent's, whose region is gone once the parent is dropped.
  Program p("r(a). r(b). s(1). s(3). q(a, 1, k). q(b, 2, k). q(a, 3, k). q(c, 4, k). q(a, 5, k).",
            "r(X), s(Y), q(X, Y, Z)");
  const NodeTemplates& qs = p.tmap().at(p.id("q", 3));
  CoTree start = NewStartCoTree(p.query, p.tmap());
  OrNode* r = findOpen(start.Tree, 0).ropennode;
  std::vector<CoTree> children = expansions(step, std::move(start), r);
  ASSERT_EQ(children.size(), 3u);
  CoTree child = std::move(children[0]);
  children.clear();
  const OpenList& three = child.Tree->Or[0]->And[2]->Open;
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1], qs[2]);
  OrNode* s = findOpen(child.Tree, 0).ropennode;
  EXPECT_EQ(pretty(s->Head), "s(" + s->Head->args()[0]->Deref()->Name() + ")");
  std::vector<CoTree> grand = expansions(step, std::move(child), s);
  ASSERT_EQ(grand.size(), 3u);
  CoTree y3 = std::move(grand[1]);
  grand.clear();
  // The dropped trees' blocks are taken again, of every size, and written
  // over.
  std::vector<std::unique_ptr<Region>> others;
  for (int round = 0; round < 8; ++round) {
    for (size_t size = Region::kFirstBlock; size <= Region::kMaxBlock;
         size = Region::BlockSize(size + 1)) {
      others.push_back(std::make_unique<Region>(size));
      // All of the block but its header and the alignment's room.
      std::memset(others.back()->allocate(size - 32), 0xff, size - 32);
    }
  }
  const OrNode* q = y3.Tree->Or[0]->And[2];
  EXPECT_EQ(pretty(q->Head), "q(a,3," + q->Head->args()[2]->Deref()->Name() + ")");
  ASSERT_EQ(q->Open.size(), 1u);
  EXPECT_EQ(q->Open[0], qs[2]);
}

TEST(Expand, AbsentOrEmptyOpenNode) {
  StepContext step;
  Program p("p(a).", "p(a)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  EXPECT_TRUE(expansions(step, std::move(start), nullptr).empty());
  Program q("p(a).", "p(X)");
  CoTree t = NewStartCoTree(q.query, q.tmap());
  OrNode* open = findOpen(t.Tree, 0).ropennode;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(expansions(step, std::move(t), open).size(), 2u);
}

TEST(Expand, SubstitutionsListPrintsBindings) {
  StepContext step;
  Program p(kNat, "nat(X)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  OrNode* open = findOpen(start.Tree, 0).ropennode;
  std::vector<TermMap> l = SubstitutionsList(step, open);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].String(), "{v6 -> z}");
  // The unrolling tests took v7 to v9; the head is copied twice (v10, then
  // v11 inside TermSubstitutions).
  EXPECT_EQ(l[1].String(), "{v6 -> s(v11)}");
}

TEST(Expand, CollapseRemovesSingleChains) {
  StepContext step;
  Program p("p(X) :- q(X). q(X) :- r(X). r(a). r(b).", "p(Y)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  std::string y = p.query[0]->args()[0]->Name();
  EXPECT_EQ(pretty(start.Tree), "p0->[p(" + y + ")->[q(" + y + ")->[r(" + y + ")?]]]");
  OrNode* open = findOpen(start.Tree, 0).ropennode;
  EXPECT_EQ(findOpen(start.Tree, 0).rlevel, 3);
  std::vector<CoTree> trees = expansions(step, std::move(start), open);
  ASSERT_EQ(trees.size(), 3u);
  // The copies collapse the root, p and q away: only r's node is left.
  EXPECT_EQ(pretty(trees[0].Tree), "r(a)");
  EXPECT_EQ(pretty(trees[1].Tree), "r(b)");
  EXPECT_EQ(pretty(trees[0]), "p(a)\n");
}

// What the copy finds of each child (isSolved, canBeSolved, findOpen) is
// what the walks say of it, over the first trees of searches whose copies
// collapse chains, re-test candidates, unroll new and-nodes and meet
// coinductive goals; of the source, which expansion changes, only whether
// it can still be solved is known, and it is what the walk says too. Under
// either selection rule.
TEST(Expand, CopyFindsWhatTheWalksSay) {
  StepContext step;
  const char* cases[][2] = {
      {"perm(nil, nil). perm(L, cons(H, T)) :- sel(H, L, R), perm(R, T)."
       "sel(X, cons(X, T), T). sel(X, cons(H, T), cons(H, R)) :- sel(X, T, R).",
       "perm(cons(1, cons(2, cons(3, nil))), P)"},
      {"app(nil, L, L). app(cons(H, T), L, cons(H, R)) :- app(T, L, R)."
       "nrev(nil, nil). nrev(cons(H, T), R) :- nrev(T, RT), app(RT, cons(H, nil), R).",
       "nrev(cons(1, cons(2, cons(3, nil))), R)"},
      {":- coinductive(bits/1). bits(nil). bits(cons(X, T)) :- bit(X), bits(T). bit(0). bit(1).",
       "bits(S)"},
      {":- coinductive(s/1). s(cons(X, T)) :- p(X), s(T). p(a). p(b) :- q. q. p(c) :- r(Y), r(Y)."
       "r(d). r(e).",
       "s(S), p(Y)"},
      // Both clauses apply to reach(X, Y, s(z)); the second's and-node can
      // never be solved, so the first's goal decides the tree.
      {"reach(X, Y, s(z)) :- edge(X, Y). reach(X, Y, s(N)) :- reach(X, Z, N), edge(Z, Y)."
       "edge(a, b). edge(b, c). edge(c, d).",
       "reach(X, Y, N)"},
      // q(V) keeps two and-nodes that can be solved: losing r(V) leaves s(V).
      {"t(1). t(2). t(3). t(4). t(5). t(6). t(7). t(8). q(X) :- r(X). q(X) :- s(X)."
       "r(a). r(b). s(c).",
       "t(W), q(V)"},
      // Goals with several applied clauses on the way to the open node.
      {"g(X) :- h(X), k(X). g(X) :- h(X), h(X). h(a). h(b). k(a). k(c) :- h(c).",
       "g(Y), g(Z)"},
  };
  for (SelectRule rule : kSelectRules) {
    SCOPED_TRACE(SelectRuleName(rule));
    WithSelectRule using_(rule);
    const bool depth = rule == SelectRule::Depth;
    // Sources left unsolvable, and left solvable; children of all cases.
    size_t sunk = 0, kept = 0, allChildren = 0;
    for (auto& [text, query] : cases) {
      SCOPED_TRACE(query);
      Program p(text, query);
      std::vector<CoTree> work;
      work.push_back(NewStartCoTree(p.query, p.tmap()));
      size_t children = 0, sources = 0;
      for (size_t round = 0; round < 60 && !work.empty(); round++) {
        CoTree t = std::move(work.front());
        work.erase(work.begin());
        OrNode* open = findOpen(t.Tree, 0).ropennode;
        std::vector<CoTree> next = expansions(step, std::move(t), open);
        for (size_t i = 0; i < next.size(); i++) {
          CoTree& c = next[i];
          // The source comes back last, with only whether it can be solved.
          if (i + 1 < next.size()) {
            ASSERT_TRUE(c.facts.known);
            children++;
            EXPECT_EQ(c.facts.solved, isSolved(c.Tree)) << pretty(c.Tree);
            EXPECT_EQ(c.facts.solvable, canBeSolved(c.Tree)) << pretty(c.Tree);
            OpenNode o = findOpen(c.Tree, 0);
            EXPECT_EQ(c.facts.open.ropennode, o.ropennode) << pretty(c.Tree);
            EXPECT_EQ(c.facts.open.rlevel, o.rlevel);
            EXPECT_EQ(c.facts.open.rcoinductive, o.rcoinductive);
            EXPECT_EQ(c.facts.open.rdeterminate, o.rdeterminate);
          } else if (c.facts.solvableKnown) {  // not for the start tree
            ASSERT_FALSE(c.facts.known);
            sources++;
            (c.facts.solvable ? kept : sunk)++;
            EXPECT_EQ(c.facts.solvable, canBeSolved(c.Tree)) << pretty(c.Tree);
          }
          if (canBeSolved(c.Tree) && !isSolved(c.Tree)) work.push_back(std::move(c));
        }
      }
      // The determinate rule makes fewer trees of some searches.
      if (depth) {
        EXPECT_GT(children, 20u);
        EXPECT_GE(sources, 5u);
      }
      allChildren += children;
    }
    EXPECT_GT(allChildren, 100u);
    EXPECT_GT(sunk, 0u);
    EXPECT_GT(kept, 0u);
  }
}

// A child that cannot be solved may not be made at all when the caller
// drops such trees unseen; it takes the Ids its copy would have. So a search
// that drops them makes the same trees that can be solved, with the same
// Ids, step by step, as one that makes every child; and some are dropped.
TEST(Expand, UnmadeChildrenTakeTheIdsOfTheirCopies) {
  StepContext step;
  const char* cases[][2] = {
      {"perm(nil, nil). perm(L, cons(H, T)) :- sel(H, L, R), perm(R, T)."
       "sel(X, cons(X, T), T). sel(X, cons(H, T), cons(H, R)) :- sel(X, T, R).",
       "perm(cons(1, cons(2, cons(3, cons(4, nil)))), P)"},
      // The expanded goal shares its variable with other open goals, whose
      // tests differ from child to child.
      {"p(a). p(f(Y)) :- r(Y), r(Y). p(g(Y)) :- r(Y). q(a, b). q(f(c), d). q(g(Z), Z) :- r(Z)."
       "r(c). r(d) :- s. s :- r(e).",
       "p(X), q(X, W), q(X, V)"},
  };
  for (SelectRule rule : kSelectRules) {
    for (auto& [text, query] : cases) {
      SCOPED_TRACE(std::string(query) + " " + SelectRuleName(rule));
      WithSelectRule using_(rule);
      size_t made[2] = {0, 0};
      auto search = [&](bool drop) {
        Program p(text, query);
        SoleIdTaker ids;
        std::vector<std::string> seen;
        std::vector<CoTree> work, next;
        work.push_back(NewStartCoTree(p.query, p.tmap()));
        for (size_t round = 0; round < 80 && !work.empty(); round++) {
          CoTree t = std::move(work.front());
          work.erase(work.begin());
          next.clear();
          OrNode* open = findOpen(t.Tree, 0).ropennode;
          expansions(step, std::move(t), open, nullptr, next, drop);
          made[drop] += next.size();
          for (CoTree& c : next) {
            if (!canBeSolved(c.Tree)) continue;
            seen.push_back(pretty(c.Tree));
            if (!isSolved(c.Tree)) work.push_back(std::move(c));
          }
          seen.push_back("next Id " + std::to_string(IdMark() + 1));
        }
        return seen;
      };
      EXPECT_EQ(search(true), search(false));
      EXPECT_LT(made[1], made[0]);
    }
  }
}

// A goal with one candidate goes first under the determinate rule; when
// its binding leaves another goal without a candidate, the one child and
// the source can never be solved, and the search of this query ends after
// that single copy. The default rule copies the tree once per clause of
// p/1 to find the same.
TEST(Expand, DeterminateGoalLeavingAGoalWithoutCandidateEndsAtOnce) {
  StepContext step;
  for (SelectRule rule : kSelectRules) {
    SCOPED_TRACE(SelectRuleName(rule));
    WithSelectRule using_(rule);
    Program p("p(a). p(b). p(c). q(d).", "p(X), q(X)");
    CoTree t = NewStartCoTree(p.query, p.tmap());
    OrNode* open = findOpen(t.Tree, 0).ropennode;
    ASSERT_NE(open, nullptr);
    std::string goal = pretty(open->Head);
    EXPECT_EQ(goal.substr(0, 2), rule == SelectRule::Depth ? "p(" : "q(");
    std::vector<CoTree> next = expansions(step, std::move(t), open);
    EXPECT_EQ(next.size(), rule == SelectRule::Depth ? 4u : 2u);
    for (const CoTree& c : next) EXPECT_FALSE(canBeSolved(c.Tree)) << pretty(c.Tree);
  }
}

}  // namespace
}  // namespace zelko
