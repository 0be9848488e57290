// What a worker's expansion steps work in: the term operations' scratch,
// the state of the unrolling under way, and the storage expansion reuses
// from step to step. One per worker (or per line of work: the start tree,
// a test), made by its owner and passed down to every function of a step,
// so two steps on different contexts share nothing. Between two steps it
// holds storage and the dry runs' odds only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cotree/node.h"
#include "term/scratch.h"

namespace zelko {

// Deeper than any terminating unrolling of practical size (a goal nested a
// million levels deep unrolls a million levels); an unrolling that passes it
// is taken to be endless. Each level holds a stack frame, so the threads
// that unroll run on stacks sized for it.
constexpr int64_t kMaxUnrollDepth = 2'000'000;

// Larger than any tree of practical size (that million-level unrolling takes
// about 400 MiB); an endless unrolling whose levels carry long candidate
// lists reaches it long before the depth bound, and every worker may be
// building one tree at a time, so this also bounds the run's memory.
constexpr size_t kMaxTreeBytes = size_t{512} << 20;

// What sends a level of an unrolling to its bound check: the bounds
// themselves, or during a dry run lower ones that tell when its budget may
// be spent.
struct UnrollBounds {
  int64_t depth = kMaxUnrollDepth;
  size_t treeBytes = kMaxTreeBytes;
};

// What dry runs in one region may make: bytes more than the region held
// (its used()) at from. One that would make more, or meets a bound of the
// unrolling, stops making anything and sets over; its Ids and verdict are
// then of no use.
struct DryBudget {
  size_t from = 0;
  size_t bytes = 0;
  bool over = false;
};

// The Ids the candidate tests of an or-node with candidates took in a
// tree copy.
struct CandidateIds {
  const OrNode* node;  // of the source tree
  Id ids;
};

// What a child's copy took, to tell what another child's would take: the
// copy of the same tree under another substitution meets the same
// variables and makes the same candidate tests, except at the nodes whose
// goal holds a variable of the expanded goal (the only ones a substitution
// reaches).
struct ChildIds {
  bool known = false;
  Id ids = 0;  // taken by the tree's and the query's copy
  size_t presets = 0;
  size_t bytes = 0;  // the copy's size
  struct Reached {
    const OrNode* node;
    Id ids;  // of its tests
  };
  std::vector<Reached> reached;  // the expanded node first
};

// Whether the dry runs of children not made pay: each costs a part of a
// copy, and in some searches (perm_8) two children in three that could be
// dropped are, in others (nrev_30) one in fifty. They are made while one
// in eight drops a child, and otherwise at one chance in 64, to notice a
// change. Either way every tree and Id is the same.
struct DropOdds {
  uint32_t tries = 0, drops = 0, chances = 0;
  bool worth() {
    ++chances;
    return tries < 64 || drops * 8 >= tries || chances % 64 == 0;
  }
  void tried(bool dropped) {
    ++tries;
    drops += dropped;
    if (tries == 4096) {
      tries /= 2;
      drops /= 2;
    }
  }
};

struct StepContext : TermScratch {
  // The unrolling under way (cotree.cpp): how deep, the region's reserve
  // when the outermost level began (memory already there does not count
  // towards the tree's size), its bounds, and the budget of a dry run.
  int64_t unrollDepth = 0;
  size_t unrollBase = 0;
  UnrollBounds bounds;
  DryBudget* dry = nullptr;
  // Storage of the unrolling: an and-node's renaming, and the and-nodes a
  // node's tests apply until their number is known.
  TermMap andNodeVars;
  std::vector<AndNode*> applied;
  // The stacks of the tree tests a step makes (isSolved, canBeSolved,
  // findOpen).
  HoldStack holdStack;
  OpenStack openStack;
  // Storage of expansion (expand.cpp): the substitutions, the expanded
  // goal's variables, the first child's tests and Ids.
  std::vector<TermMap> substs;
  TermMap goalVars;
  std::vector<CandidateIds> tested;
  ChildIds made;
  DropOdds dropOdds;
};

}  // namespace zelko
