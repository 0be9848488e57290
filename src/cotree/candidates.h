// An index of a predicate's clauses by the symbols their heads hold at each
// argument position, so that a goal with a bound argument passes over the
// clauses whose head carries another symbol there without testing them one
// by one. Such a clause clashes with the goal: its test would take the Ids
// of one copy of its head and drop it, and the walk below takes exactly
// those Ids, in the same place of the sequence.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "cotree/template.h"
#include "term/copy.h"

namespace zelko {

struct CandidateIndex {
  struct Position {
    // Clause positions, ascending, whose head has this symbol at the position.
    std::unordered_map<Id, std::vector<uint32_t>> bySymbol;
    // Clause positions whose head has a variable there: no clash possible.
    std::vector<uint32_t> open;
  };
  uint32_t clauses = 0;
  // varsBefore[i]: the Ids the head copies of clauses 0 .. i-1 take.
  std::vector<int64_t> varsBefore;
  // Clause positions, ascending, whose head's arguments are distinct
  // variables (NodeTemplate::headVarArgs).
  std::vector<uint32_t> varArgs;
  std::vector<Position> args;
};

// Whether t is a symbol whose arguments are distinct unbound variables
// (bindings followed). Every clause head of its predicate unifies with such
// a goal, and subsumes it exactly when the head's arguments are distinct
// variables too (NodeTemplate::headVarArgs): the goals a rule body creates
// are mostly of this kind, and their tests need not be made.
bool DistinctVarArgs(Term* t);

// Off, every candidate that may unify is tested: tests compare the trees and
// Ids of both ways.
inline bool gCandidateShortcuts = true;

// Builds the index of every predicate with enough clauses to pay for one,
// and points its templates at it. Called once, when the program is compiled.
void IndexCandidates(NodeTemplateMap& tmap);

// Calls visit(i) for the positions i of open, in order, whose candidate may
// unify with goal, and takes the Ids of the head copies of the others as
// their clash tests would have (the checking build makes them in s). Without an index for the list
// (only a full clause list has one) or without a bound argument in goal, visits every position.
// visit may rewrite open at positions up to the one it is given.
template <class Visit>
void ForCandidates(TermScratch& s, TemplateSpan open, Term* goal, Visit&& visit);

// The Ids the head copies of every candidate of open take: from the index's
// prefix count when open is a full clause list (a walk of 510 candidates
// was a tenth of path_left_rec's copying of goals left as they were).
int64_t HeadVars(TemplateSpan open);

// For a goal whose arguments are distinct unbound variables
// (DistinctVarArgs): calls apply(i) for the
// positions i of open whose head subsumes the goal and keep(first, last) for
// each run of positions between them, which stay open, all in order; makes
// no test, and takes the Ids of every test skipped (the head copy, and one
// Id per goal argument for the subsumption test's copy) before each apply
// and at the end. keep must take no Ids. A full clause list with an index
// costs its subsuming clauses only.
template <class Apply, class Keep>
void ForDistinctVarGoal(TermScratch& s, TemplateSpan open, Term* goal, Apply&& apply, Keep&& keep);

namespace detail {
// The entries to visit, as two ascending lists to merge, or false when every
// entry must be visited.
bool candidateLists(TemplateSpan open, Term* goal, const std::vector<uint32_t>*& a,
                    const std::vector<uint32_t>*& b);

// Takes the n Ids of the tests of open's positions from .. to - 1 that why
// skips; the checking build makes what they would copy: each head, and
// with goal given, the goal once per head (its subsumption test).
inline void skipTests(TermScratch& s, IdSkip why, int64_t n, TemplateSpan open, size_t from,
                      size_t to, Term* goal) {
  if (n == 0) return;
  SkipIds(why, n);
  CheckSkip(why, n, [&] {
    for (size_t k = from; k < to; k++) {
      Copy(s, open[k]->Head, s.region);
      if (goal) Copy(s, goal, s.region);
    }
  });
}
}  // namespace detail

template <class Visit>
void ForCandidates(TermScratch& s, TemplateSpan open, Term* goal, Visit&& visit) {
  const std::vector<uint32_t>* a = nullptr;
  const std::vector<uint32_t>* b = nullptr;
  size_t n = open.size();
  if (!ShortcutOn(IdSkip::IndexedClash) || !detail::candidateLists(open, goal, a, b)) {
    for (size_t i = 0; i < n; i++) visit(i);
    return;
  }
  const std::vector<int64_t>& before = open[0]->index->varsBefore;
  size_t ia = 0, ib = 0;
  uint32_t done = 0;  // positions below this are accounted for
  for (;;) {
    uint32_t p;
    if (ia < a->size() && (ib == b->size() || (*a)[ia] < (*b)[ib])) p = (*a)[ia++];
    else if (ib < b->size()) p = (*b)[ib++];
    else break;
    detail::skipTests(s, IdSkip::IndexedClash, before[p] - before[done], open, done, p, nullptr);
    visit(p);
    done = p + 1;
  }
  detail::skipTests(s, IdSkip::IndexedClash, before[n] - before[done], open, done, n, nullptr);
}

template <class Apply, class Keep>
void ForDistinctVarGoal(TermScratch& s, TemplateSpan open, Term* goal, Apply&& apply, Keep&& keep) {
  size_t n = open.size();
  if (n == 0) return;
  const int64_t goalArgs = static_cast<int64_t>(goal->Deref()->args().size());
  constexpr IdSkip kWhy = IdSkip::DistinctVarGoal;
  const CandidateIndex* idx = open[0]->index;
  if (idx && n == idx->clauses) {
    const std::vector<int64_t>& before = idx->varsBefore;
    uint32_t done = 0;  // positions below this are accounted for
    for (uint32_t p : idx->varArgs) {
      if (p > done) keep(done, p);
      detail::skipTests(
          s, kWhy, before[p + 1] - before[done] + static_cast<int64_t>(p + 1 - done) * goalArgs,
          open, done, p + 1, goal);
      apply(p);
      done = p + 1;
    }
    if (n > done) keep(done, n);
    detail::skipTests(s, kWhy, before[n] - before[done] + static_cast<int64_t>(n - done) * goalArgs,
                      open, done, n, goal);
    return;
  }
  int64_t pending = 0;
  size_t first = 0;  // of the run kept so far
  for (size_t i = 0; i < n; i++) {
    pending += open[i]->headVars + goalArgs;
    if (!open[i]->headVarArgs) continue;
    if (i > first) keep(first, i);
    detail::skipTests(s, kWhy, pending, open, first, i + 1, goal);
    pending = 0;
    apply(i);
    first = i + 1;
  }
  if (n > first) keep(first, n);
  detail::skipTests(s, kWhy, pending, open, first, n, goal);
}

}  // namespace zelko
