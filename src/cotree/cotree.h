// Co-trees: building the start tree and keeping every tree unrolled. A tree
// owns its Region; nothing in it points into another tree's region.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cotree/step.h"
#include "cotree/template.h"
#include "parser/query.h"
#include "term/copy.h"

namespace zelko {

// Which open goal findOpen picks. Depth: the shallowest, inductive before
// coinductive. Determinate: as Depth, but a goal with one candidate comes
// before goals of the same kind with more. (A goal with none is no open
// goal: its tree, if it cannot be solved without it, is dropped when made.)
// Any rule keeps every answer: an expansion splits a tree's solutions among
// its successors, whichever goal it picks. One setting for the whole run,
// made before any thread starts.
enum class SelectRule { Depth, Determinate };
void SetSelectRule(SelectRule rule);
SelectRule CurrentSelectRule();
// The rule named by an option value ("depth" or "determinate").
bool ParseSelectRule(std::string_view name, SelectRule& rule);
const char* SelectRuleName(SelectRule rule);

// isSolved, canBeSolved and findOpen(tree, 0) of a tree as the copy that
// made it found them, put together node by node on the way, so the search
// need not walk the tree for them (the first walk of a tree taken from the
// queue pays for bringing it into the cache).
struct TreeFacts {
  bool known = false;  // all of solved, solvable and open
  bool solved = false;
  bool solvable = false;
  OpenNode open;
  // canBeSolved once open's candidates are gone, which is what an expansion
  // leaves of its source tree, when closedKnown.
  bool closedKnown = false;
  bool closedSolvable = false;
  // solvable alone holds (the source of an expansion: the rest has changed).
  bool solvableKnown = false;
};

struct CoTree {
  int64_t Unifications = 0;
  OrNode* Tree = nullptr;
  ::zelko::Query Query;
  std::unique_ptr<Region> region;  // null for the start tree (run-long region)
  // No Id in the tree lies above this; see IdsAbove.
  Id MaxId = 0;
  // A number an observer gives the tree for its trace; never an Id, and 0
  // unless an observer is attached.
  int64_t Serial = 0;
  // While it waits in a long search queue, a tree may be held in its
  // packed form alone (see serial.h): then Tree is null, these bytes hold
  // everything, and the tree is unpacked before anyone works on it.
  std::unique_ptr<uint8_t[]> packed;
  size_t packedSize = 0;
  // Anything that changes the tree clears them; a packed tree has none.
  TreeFacts facts;
};

// Unrolls the start tree in a context of its own, in the run-long region.
CoTree NewStartCoTree(Query query, const NodeTemplateMap& tmap);

// The functions of an unrolling work in step (its bounds, its scratch).
AndNode* makeAndNode(StepContext& step, const NodeTemplate* nt, Term* head, Region& r);
void UnrollOpen(StepContext& step, OrNode* n, Region& r);
OrNode* Unroll(StepContext& step, OrNode* n, Region& r);
AndNode* Unroll(StepContext& step, AndNode* n, Region& r);
// The copy of n under copy's renaming, unrolled: candidates left open in n
// are tested again on the copy's goals. facts, if given, receives the
// copy's facts. tested, if given, receives the Ids the candidate tests of
// each or-node with candidates took, in copy order.
OrNode* CopyUnroll(StepContext& step, const OrNode* n, LinkedCopy& copy, Region& r,
                   TreeFacts* facts = nullptr, std::vector<CandidateIds>* tested = nullptr);

// stack: as isSolved's (node.h).
OpenNode findOpen(OrNode* n, int64_t level, OpenStack* stack = nullptr);

// What the copy under copy's renaming would make of n's candidates, made in
// r and dropped: the Ids its tests take (returned; they are taken), and
// whether n's copy could be solved without the and-nodes n has. Takes the
// Ids of the head copy too, which belong to the tree copy. Never ends the
// run at a bound (the goal it would name is of no tree): past one, or past
// budget, it sets budget.over.
Id DryCandidateTests(StepContext& step, const OrNode* n, LinkedCopy& copy, Region& r,
                     DryBudget& budget, bool& solvable);

}  // namespace zelko
