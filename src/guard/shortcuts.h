// What lets the guardedness walk skip work without changing what it finds
// or the Ids it takes: an index of clauses by first argument, the
// predicates on no cycle of the call graph, and a key for goals up to
// renaming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cotree/template.h"

namespace zelko {

// Clauses by the symbol of their first argument, for the programs with
// large tables of facts: the walk tries every clause of a goal's predicate,
// which for n facts of one predicate is n * n tests. A clause whose first
// argument is another symbol than the goal's cannot unify; without the trace
// it is passed over, and the Ids that its head copy would take are skipped,
// so every later Id is the same as if it had been tried.
struct PredicateIndex {
  std::vector<int64_t> ids;  // ids[k]: Ids the head copies of clauses 0..k-1 take
  std::unordered_map<Id, std::vector<size_t>> byFirst;  // first argument a symbol
  std::vector<size_t> open;                             // first argument a variable
};

struct ClauseIndex {
  std::unordered_map<Id, PredicateIndex> preds;
};

// Below this many clauses trying them all costs less than the lookup.
constexpr size_t kIndexFrom = 8;

ClauseIndex makeClauseIndex(const NodeTemplateMap& tmap);

// The predicates on no cycle of the call graph: no branch of a walk holds
// one of them twice, nor any predicate it can reach.
std::unordered_set<Id> acyclicPredicates(const NodeTemplateMap& tmap);

// The strongly connected components of the call graph: two predicates are
// in one component when each can call the other. Every predicate that has
// clauses or is called has one.
struct CallComponents {
  std::unordered_map<Id, size_t> of;
  size_t count = 0;
};
CallComponents callComponents(const NodeTemplateMap& tmap);

// The same key for goals that are renamings of each other. A node of the
// run-long region marked shared stands for itself: it outlives the check,
// so its address names it.
std::string variantKey(Term* t);
// The same for a list of terms taken together: their variables are
// numbered across the list, so shared variables are told apart from
// distinct ones. Empty when the terms have more than limit nodes (a
// shared node counts as one).
std::string variantKey(std::span<Term* const> ts, size_t limit);
// A hash of variantKey(t): the same for renamings, 0 past limit nodes.
// vars and work: storage the caller keeps between calls.
uint64_t variantHash(Term* t, size_t limit, std::vector<Id>& vars, std::vector<Term*>& work);

}  // namespace zelko
