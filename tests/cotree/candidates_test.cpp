#include "cotree/candidates.h"

#include <deque>

#include "fixture.h"

namespace zelko {
namespace {

// Facts and rules enough to be indexed, with symbols and variables at each
// argument, so that a goal bound at either argument picks its clauses from
// the index.
const char* kEdges =
    "e(a, b). e(b, c). e(c, a). e(X, d). e(a, f(Y)). e(f(Z), Z). e(d, W). e(b, a).\n"
    "e(c, c) :- e(c, a). e(g(X), Y) :- e(X, Y). e(d, a).\n"
    "p(X, Y) :- e(X, Z), e(Z, Y).\n";

// Expands trees first in, first out, up to a number of steps, and records
// every tree printed (with its Ids) and the Ids taken at the end.
std::string search(Program& p, int steps) {
  StepContext step;
  std::string log;
  std::deque<CoTree> queue;
  queue.push_back(NewStartCoTree(p.query, p.tmap()));
  for (int i = 0; i < steps && !queue.empty(); i++) {
    CoTree t = std::move(queue.front());
    queue.pop_front();
    OrNode* open = findOpen(t.Tree, 0).ropennode;
    for (CoTree& c : expansions(step, std::move(t), open)) {
      log += pretty(c.Tree) + " | " + pretty(c) ;
      if (canBeSolved(c.Tree)) queue.push_back(std::move(c));
    }
  }
  return log + "genid " + std::to_string(genid.load());
}

void dropIndex(Program& p) {
  for (Id pred : p.tmap().keys())
    for (NodeTemplate* t : p.tmap().at(pred)) t->index = nullptr;
}

// The index may only skip tests whose outcome is a clash: trees, Ids and
// the Ids taken must be those of testing every clause.
TEST(CandidateIndex, SameTreesAndIdsAsTestingEveryClause) {
  for (const char* query : {"p(a, Y)", "e(X, a)", "e(a, X), e(X, Y)", "p(X, c)", "e(g(g(a)), X)"}) {
    Program indexed(kEdges, query);
    ASSERT_NE(indexed.tmap().at(indexed.id("e", 2))[0]->index, nullptr);
    std::string withIndex = search(indexed, 40);
    Program plain(kEdges, query);
    dropIndex(plain);
    EXPECT_EQ(withIndex, search(plain, 40)) << query;
  }
}

// Thousands of facts and a goal bound to one of them: the expansion is
// linear in the facts, not quadratic.
TEST(CandidateIndex, ManyFactsOneMatch) {
  StepContext step;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "q(a" + std::to_string(i) + ", b).\n";
  Program p(text, "q(X, Y)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  OrNode* open = findOpen(start.Tree, 0).ropennode;
  std::vector<CoTree> trees = expansions(step, std::move(start), open);
  ASSERT_EQ(trees.size(), 20001u);
  EXPECT_EQ(pretty(trees[1234]), "q(a1234,b)\n");
  EXPECT_TRUE(isSolved(trees[1234].Tree));
}

// A goal whose arguments are distinct unbound variables has its tests
// decided without making them: every candidate unifies, and those whose head
// arguments are distinct variables subsume it. The programs give such goals
// (rule bodies, queries) heads of every shape: ground, repeated variables,
// nested terms, distinct variables, no arguments, and more arguments than
// are compared pairwise; e/2 and f/2 have enough clauses for an index,
// which the shortcuts use for a full clause list (f/2's second goal is
// copied unchanged with all of its clauses), and are also run without one.
TEST(CandidateShortcuts, SameTreesAndIdsAsTestingEveryCandidate) {
  const char* kShapes =
      "e(a, b). e(X, X). e(f(X), X). e(X, f(Y)). e(X, Y) :- b(X), b(Y). e(b, c). b(a). b(c).\n"
      "e(c, a). e(X, Y) :- b(Y). e(a, a).\n"
      "p(X, Y) :- e(X, Z), e(Z, Y).\n"
      "f(a, b). f(b, c). f(c, d). f(d, e). f(e, f(X)). f(X, a). f(h, h). f(g(X), X).\n"
      "r :- s. s. s :- u. u.\n"
      "w(A, B, C, D, E, F, G, H, I). w(A, B, C, D, E, F, G, H, A). w(1, 2, 3, 4, 5, 6, 7, 8, 9).\n"
      "v(X) :- w(X, B, C, D, E, F, G, H, I). v(X) :- w(X, B, C, D, E, F, G, H, X).\n";
  struct Case {
    const char* query;
    int steps;
    bool cyclic;  // whether the search makes a cyclic term without the occurs check
  };
  for (bool occurs : {true, false}) {
    for (Case c : {Case{"p(A, B)", 60, true}, Case{"e(A, B)", 30, true},
                   Case{"p(A, A)", 40, true}, Case{"r", 5, false}, Case{"v(Y)", 30, false},
                   Case{"w(A, B, C, D, E, F, G, H, I)", 10, false},
                   Case{"f(A, B), f(C, D)", 20, false}}) {
      if (!occurs && c.cyclic) continue;
      SetOccursCheck(occurs);
      gCandidateShortcuts = false;
      Program plain(kShapes, c.query);
      std::string tested = search(plain, c.steps);
      gCandidateShortcuts = true;
      Program indexed(kShapes, c.query);
      ASSERT_NE(indexed.tmap().at(indexed.id("e", 2))[0]->index, nullptr);
      EXPECT_EQ(search(indexed, c.steps), tested) << c.query << " occurs check " << occurs;
      Program unindexed(kShapes, c.query);
      dropIndex(unindexed);
      EXPECT_EQ(search(unindexed, c.steps), tested)
          << c.query << " occurs check " << occurs << ", no index";
      // Every shortcut of the Id rule off: the work each skips is done.
      SetShortcutsOff(kAllShortcuts);
      Program off(kShapes, c.query);
      EXPECT_EQ(search(off, c.steps), tested) << c.query << " occurs check " << occurs << ", off";
      SetShortcutsOff(0);
    }
  }
  SetOccursCheck(true);
}

TEST(CandidateShortcuts, DistinctVarArgs) {
  Program p("z.");
  struct Case {
    const char* term;
    bool distinct;
  };
  for (Case c : {Case{"p(X, Y)", true}, Case{"p(X, X)", false}, Case{"p(X, a)", false},
                 Case{"p(f(X))", false}, Case{"p", true}, Case{"X", false},
                 Case{"p(A, B, C, D, E, F, G, H, I)", true},
                 Case{"p(A, B, C, D, E, F, G, H, A)", false},
                 Case{"p(A, B, C, D, E, F, G, H, i)", false}}) {
    EXPECT_EQ(DistinctVarArgs(p.goals(c.term)[0]), c.distinct) << c.term;
  }
  // Bindings are followed: a variable bound to another argument repeats it,
  // one bound to a fresh variable does not.
  Term* g = p.goals("p(X, Y, Z)")[0];
  Term* fresh = NewVariable(RunRegion());
  g->args()[1]->link = fresh;
  EXPECT_TRUE(DistinctVarArgs(g));
  g->args()[1]->link = g->args()[2];
  EXPECT_FALSE(DistinctVarArgs(g));
  g->args()[1]->link = nullptr;
}

}  // namespace
}  // namespace zelko
