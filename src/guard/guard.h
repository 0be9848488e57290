// The guardedness check: the walk below one goal (isGuarded), the guarding
// context with its fixpoint test, and the check of a whole program. Every
// term, path and frozen list the check makes goes into one Region of the
// check; the clause templates are only copied, never bound.
#pragma once

#include <string>

#include "cotree/template.h"
#include "guard/path.h"
#include "guard/reduct.h"

namespace zelko {

// Trail length from which the walk gives up where its loop test finds a
// place to look at. A walk that neither meets an unguarded loop nor reaches
// a fixpoint grows its trail without end (the clause r(s(s(X)), z) :-
// r(Y, z) is one), and such a walk finds loop places at every level once
// each pair of predicate and parent clause has been met. Where no place is
// found the walk still descends a chain of distinct calls, which ends by
// itself, so a chain of any length is walked. The endless walk compares
// every pair of earlier entries of its predicate and clause at each level:
// 300 entries take about 0.15 s, 500 about 0.7 s. A guarded program reaches
// a fixpoint within a few repetitions of each loop.
inline constexpr size_t kMaxTrail = 300;

// Past the trail bound the walk goes on where a ground goal is smaller than
// every entry of its loops (a body goal nested deep into a recursive
// predicate, q :- nat(s(s(...z...)))): that walk ends. Where the entries of
// its predicate each extend the next one down and the last extends the
// goal (guard/extension.h), as down nat(s(s(...z...))), one comparison
// stands for all, and a level costs a constant. Otherwise its loop tests
// compare the goal with each entry as far as they agree, which costs the
// cube of the depth: the check gives up, with the trail bound's message,
// once such levels, from the first on, have been charged this many nodes
// (the goal's size per loop compared, and the pairs of the extension test)
// in the whole check, about 3 s. A program without recursion finds no
// loops and is never charged.
inline constexpr uint64_t kMaxGroundWork = uint64_t{1} << 28;
// The guarding contexts compare every pair of earlier entries of a
// predicate and clause at each level, which costs the cube of the depth
// and the size of the goals: a walk whose goals grow gives up once its
// comparisons have looked at this many nodes, in the whole check (about
// 3 s), unless every loop is known to find a reduct.
inline constexpr uint64_t kMaxPairWork = uint64_t{1} << 30;
// Ground goals larger than this (as trees) are not followed past the trail
// bound: their size is not worth finding out. A body goal a million levels
// deep is 1e6.
inline constexpr uint64_t kMaxGroundSize = uint64_t{1} << 22;

// Bytes of terms the check may make for one clause, by default. A walk
// whose goals grow at every level (p(f(X), A) :- p(Y, g(A, A)) doubles
// them, and a copy writes every shared subterm out) would fill the memory
// long before kMaxTrail; a head a million levels deep takes about 1 GiB.
inline constexpr size_t kMaxGuardBytes = size_t{2} << 30;

// What the check is told by its caller.
struct GuardOptions {
  // Trace every step of the walk on standard output.
  bool debug = false;
  // The walk of one clause gives up once its region holds more than this.
  size_t maxBytes = kMaxGuardBytes;
  // The walk gives up at this length of trail where its loop test finds a
  // place (kMaxTrail).
  size_t maxTrail = kMaxTrail;
  // Off: the walk as described, every level walked out to its end or a
  // bound; for comparing the shortcuts below against it.
  bool shortcuts = true;
};

// Bytes of terms the whole check makes, without the trace, once every loop
// the walk can meet is known to find a reduct (guard/abstract.h): past them
// the walk can only end guarded or run on, so it is cut there with that
// verdict. A walk that ends within them is walked whole, with its Ids.
inline constexpr size_t kProvenMade = size_t{128} << 20;

struct GuardResult {
  // Null when no unguarded loop was met below the goal.
  Term* term = nullptr;
  // The trail given to the call that met the loop (or the bound).
  gtrails trail;
  // The walk stopped at kMaxTrail: term is the goal it would have resolved
  // next, not a proven unguarded loop.
  bool bounded = false;
  // The same, but it stopped at opts.maxBytes.
  bool oversized = false;
  // The same, but what is left of the stack would not hold another level.
  bool deep = false;
  // The same, but at kMaxPairWork.
  bool worked = false;
};

// Walks the derivations below t, a copy made for this call, with goals the
// trail down to t's parent, copying the trail at every level as the trace
// shows it. Traces under opts.debug on standard output.
GuardResult isGuarded(const NodeTemplateMap& tmap, Term* t, const gtrails& goals, Region& r,
                      const GuardOptions& opts);

// The guarding context of goals.back(), the entry just built for clause
// goals.back().clause, computed against goalsold (the trail before it) and
// stored in the entry. True when it equals the guarding context of an
// earlier entry of the same predicate and clause: the body need not be
// walked. Traces under opts.debug.
bool guardingContext(GuardContext& s, std::span<const gtrail> goalsold, std::span<gtrail> goals,
                     Id tid, std::span<const context> projections, Region& r,
                     const GuardOptions& opts);

struct GuardVerdict {
  enum Kind {
    Guarded,
    Unguarded,
    Undecided,  // the walk reached kMaxTrail, opts.maxBytes or the stack's end
  };
  Kind kind = Guarded;
  // The verdict's text for standard output, in every case, "Program is
  // guarded.\n" included: the caller prints it, and ends the run unless
  // the program is guarded.
  std::string message;
  // What the walks cost: bytes of terms made as levels were entered. The
  // same on every run, unlike a time.
  size_t made = 0;
  // Guarded because every loop is known to find a reduct, after a walk that
  // stopped on a bound (kProvenMade among them): its Ids are not those of a
  // whole walk.
  bool cut = false;
};

// Checks the head of every clause, predicates in ascending Id order, and
// stops at the first unguarded clause. Under opts.debug it announces each
// clause and prints the walk's trace on standard output as it goes.
GuardVerdict guardCheckProgram(const NodeTemplateMap& tmap, const GuardOptions& opts);

}  // namespace zelko
