/*
 * Builds clause indexes per predicate and answers from them which clauses a goal could unify with.
 * IndexCandidates records, for each argument position, which clauses hold a given symbol or a
 * variable, keeps running totals of head Ids, and points the templates at the result. HeadVars and
 * candidateLists reach the index through a list's first template and use it only while the list
 * has its full length; otherwise HeadVars sums entry by entry and candidateLists declines.
 */
#include "cotree/candidates.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <vector>

namespace zelko {

namespace {

// Below this many clauses a scan of the clash test costs less than the index.
constexpr size_t kIndexMin = 8;

// Templates hold raw pointers to these indexes, which stay valid as the vector grows because each
// index is its own allocation.
std::vector<std::unique_ptr<CandidateIndex>>& indexes() {
  static std::vector<std::unique_ptr<CandidateIndex>> all;
  return all;
}

}  // namespace

bool DistinctVarArgs(Term* t) {
  t = t->Deref();
  if (t->isVar()) return false;
  std::span<Term*> args = t->args();
  // Few arguments are compared pairwise; many are sorted by Id.
  constexpr size_t kPairwise = 8;
  if (args.size() <= kPairwise) {
    for (size_t i = 0; i < args.size(); i++) {
      Term* a = args[i]->Deref();
      if (!a->isVar()) return false;
      for (size_t j = 0; j < i; j++)
        if (args[j]->Deref()->id() == a->id()) return false;
    }
    return true;
  }
  // Up to 64 on this thread's stack, more on the heap.
  Id first[64];
  std::pmr::monotonic_buffer_resource memory(first, sizeof first);
  std::pmr::vector<Id> ids(&memory);
  // A monotonic resource reuses no freed block, so growing in steps would waste the stack buffer.
  ids.reserve(args.size());
  for (Term* a : args) {
    a = a->Deref();
    if (!a->isVar()) return false;
    ids.push_back(a->id());
  }
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

void IndexCandidates(NodeTemplateMap& tmap) {
  for (Id pred : tmap.keys()) {
    const NodeTemplates& clauses = tmap.at(pred);
    if (clauses.size() < kIndexMin || clauses.size() > UINT32_MAX - 1) continue;
    size_t arity = clauses[0]->Head->args().size();
    if (arity == 0) continue;
    auto idx = std::make_unique<CandidateIndex>();
    idx->clauses = static_cast<uint32_t>(clauses.size());
    // One entry more than clauses: headVars of 2, 0 and 3 give 0, 2, 2, 5, so the Ids of a run are
    // a difference of two entries.
    idx->varsBefore.assign(clauses.size() + 1, 0);
    idx->args.resize(arity);
    for (uint32_t i = 0; i < clauses.size(); i++) {
      NodeTemplate* t = clauses[i];
      idx->varsBefore[i + 1] = idx->varsBefore[i] + t->headVars;
      if (t->headVarArgs) idx->varArgs.push_back(i);
      for (size_t k = 0; k < arity; k++) {
        Term* a = t->Head->args()[k]->Deref();
        if (a->isVar()) idx->args[k].open.push_back(i);
        else idx->args[k].bySymbol[a->id()].push_back(i);
      }
      t->index = idx.get();
      t->pos = i;
    }
    indexes().push_back(std::move(idx));
  }
}

int64_t HeadVars(TemplateSpan open) {
  if (open.empty()) return 0;
  const CandidateIndex* idx = open[0]->index;
  if (idx && open.size() == idx->clauses) return idx->varsBefore[open.size()];
  int64_t ids = 0;
  for (const NodeTemplate* t : open) ids += t->headVars;
  return ids;
}

namespace detail {

bool candidateLists(TemplateSpan open, Term* goal, const std::vector<uint32_t>*& a,
                    const std::vector<uint32_t>*& b) {
  if (open.empty()) return false;
  const CandidateIndex* idx = open[0]->index;
  // Open lists only ever lose entries and keep program order, so a list as
  // long as the predicate's clause list is that list.
  if (!idx || open.size() != idx->clauses) return false;
  goal = goal->Deref();
  if (goal->isVar() || goal->args().size() != idx->args.size()) return false;
  // Static because the caller reads it through a after the return.
  static const std::vector<uint32_t> kNone;
  size_t best = SIZE_MAX;
  for (size_t k = 0; k < idx->args.size(); k++) {
    Term* g = goal->args()[k]->Deref();
    if (g->isVar()) continue;
    const CandidateIndex::Position& pos = idx->args[k];
    auto it = pos.bySymbol.find(g->id());
    const std::vector<uint32_t>* same = it == pos.bySymbol.end() ? &kNone : &it->second;
    size_t n = same->size() + pos.open.size();
    // The bound argument leaving the fewest clauses wins: 3 with the same symbol plus 2 with a
    // variable make 5, which loses to a position with 4.
    if (n < best) {
      best = n;
      a = same;
      b = &pos.open;
    }
  }
  return best != SIZE_MAX;
}

}  // namespace detail

}  // namespace zelko
