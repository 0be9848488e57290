// The whole proof of a solution: the goal tree with the clause applied at
// every goal. A co-tree's copy leaves out each goal that has one clause
// applied with one body goal and no candidates left (its body goal takes
// its place), so the solved co-tree alone lacks those links of the chain;
// they are taken back from the recorded co-trees on the way from the start
// tree, where each stood before the copy that left it out.
#pragma once

#include <cstdint>
#include <vector>

#include "view/trace.h"

namespace zelko::view {

struct ProofNode {
  int64_t goal = 0;        // into the string table
  int64_t predicate = -1;  // -1: the query
  int64_t clause = -1;     // the clause applied; -1: the query's, or none
  // The co-tree whose record shows this goal: the solution itself, or for a
  // goal its copies left out, the last co-tree that held it (its goal text
  // is as it stood there, before later bindings).
  int64_t cotree = 0;
  bool leftOut = false;
  // For a goal left out: its text with the bindings the later co-trees
  // show (as far as they tell: a variable that occurs nowhere they keep
  // stays as it was).
  std::string text;
  std::vector<ProofNode> body;
};

// The proof of the solved co-tree `id` of the record; its root is the
// query's node.
ProofNode ProofOf(const Recorder& r, int64_t id);

}  // namespace zelko::view
