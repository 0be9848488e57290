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
  std::string log;
  std::deque<CoTree> queue;
  queue.push_back(NewStartCoTree(p.query, p.tmap()));
  for (int i = 0; i < steps && !queue.empty(); i++) {
    CoTree t = std::move(queue.front());
    queue.pop_front();
    OrNode* open = findOpen(t.Tree, 0).ropennode;
    for (CoTree& c : expansions(std::move(t), open)) {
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
  std::string text;
  for (int i = 0; i < 20000; i++) text += "q(a" + std::to_string(i) + ", b).\n";
  Program p(text, "q(X, Y)");
  CoTree start = NewStartCoTree(p.query, p.tmap());
  OrNode* open = findOpen(start.Tree, 0).ropennode;
  std::vector<CoTree> trees = expansions(std::move(start), open);
  ASSERT_EQ(trees.size(), 20001u);
  EXPECT_EQ(pretty(trees[1234]), "q(a1234,b)\n");
  EXPECT_TRUE(isSolved(trees[1234].Tree));
}

}  // namespace
}  // namespace zelko
