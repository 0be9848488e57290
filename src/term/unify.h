// Unification, matching, identity, subsumption and substitutions. Of two
// unbound variables the younger (larger Id) is always bound to the older, so
// the goals' own variables stay unbound and show in printed results.
#pragma once

#include "term/scratch.h"
#include "term/termmap.h"

namespace zelko {

// Whether the unifications that follow the run's setting refuse to bind a
// variable to a term that contains it; on by default. One setting for the
// whole run, made by the driver before any thread starts.
void SetOccursCheck(bool on);
bool OccursCheck();

// Bindings made stay, also on failure, and are recorded in tmap in the order
// they were made.
bool UnifyMap_(TermScratch& s, Term* t1, Term* t2, TermMap& tmap, bool occurscheck);
// Keeps the bindings on success, undoes them on failure.
bool Unify(TermScratch& s, Term* t1, Term* t2);
// Pure tests: every binding undone.
bool Unifiable(TermScratch& s, Term* t1, Term* t2);
bool UnifiableNoCheck(TermScratch& s, Term* t1, Term* t2);
// Unifiable, for a t1 whose variables with Ids above freshAbove were all
// made after every node of t2 and after every binding in force (a clause
// head just copied for the test). Such a variable can be reached from t2
// only through a binding of one of the older variables to a term that
// holds it, so until this test binds an older variable, binding a fresh one
// needs no occurs check: a goal a million levels deep with a variable at
// the bottom is not walked again at every level of its unrolling.
bool UnifiableFresh(TermScratch& s, Term* t1, Term* t2, Id freshAbove);
// Binds t1's variables to t2's subterms; t2 must be an instance of t1.
void Match(Term* t1, Term* t2);
bool Equals(Term* t1, Term* t2);
// True when specific is an instance of general. Copies specific with fresh
// variables (taking their Ids) and freezes the copy.
bool Subsumes(TermScratch& s, Term* general, Term* specific);
// The test of Subsumes alone: takes no Ids and binds nothing, so general
// may be a template shared by every thread.
bool IsInstance(TermScratch& s, Term* general, Term* specific);
bool Contains(Term* t, Id id);
bool isGround(Term* t);
// Binds every unbound variable to a frozen constant -1, -2, ... (allocated
// in r); returns how many.
int64_t NumberVars(Term* t, Region& r);
// Whether b is a renaming of a: the same symbols, and variables that
// correspond one to one. Bindings in force are followed.
bool isVariant(TermScratch& s, Term* a, Term* b);
// The distinct unbound variables of t: the Ids a copy of t would take.
size_t countVars(TermScratch& s, Term* t);

// While one is alive on s, countVars(s, ...) remembers the count of every
// subterm it met, so that counting goals that are mostly earlier goals seen
// through a binding (the levels of an unrolling, a shorter or a longer one
// each time) costs their new nodes only. For spans in which no term memory
// is freed and no counted variable is bound for good (an unrolling).
class VarMemoScope {
 public:
  explicit VarMemoScope(TermScratch& s);
  ~VarMemoScope();
  VarMemoScope(const VarMemoScope&) = delete;
  VarMemoScope& operator=(const VarMemoScope&) = delete;

 private:
  TermScratch& scratch;
};

// The bindings that unifying t1 with a fresh copy of t2 gives t1's
// variables, in order of their first occurrence in t1. t1 is left as it was.
// The copy goes to s's region.
TermMap TermSubstitutions(TermScratch& s, Term* t1, Term* t2);
// The same into result, cleared first.
void TermSubstitutions(TermScratch& s, Term* t1, Term* t2, TermMap& result);
// The same, given t1's unbound variables in order of first occurrence
// (CollectVids_): several heads tested against one goal collect them once.
void TermSubstitutions(TermScratch& s, Term* t1, const TermMap& t1Vars, Term* t2, TermMap& result);

}  // namespace zelko
