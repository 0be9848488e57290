// Subterms and reducts: walks that list measured places of terms as
// contexts, depth first, left to right. None binds or modifies a term; path
// nodes go into r and are made only for places that are listed.
#pragma once

#include <cstdint>

#include "guard/path.h"

namespace zelko {

// Every non-variable proper subterm of t (a clause head), pre-order.
contexts subterms(Term* t, int64_t cl, Region& r);
// Adds t and its non-variable subterms, p being the path of t.
void gatherSubterms(Term* t, int64_t cl, path p, contexts& c, Region& r);

// Places reached through equal symbols where t1 has a term with arguments
// and t2 a variable or a constant.
contexts allReducts(Term* t1, Term* t2, int64_t cl, Region& r);
void gatherReducts(Term* t1, Term* t2, int64_t cl, path p, contexts& c, Region& r);
// Whether allReducts lists anything.
bool anyReduct(Term* t1, Term* t2);

// Places reached through equal symbols where t2 has a variable that t1 has
// unfolded into a term containing it.
contexts recReducts(Term* t1, Term* t2, int64_t cl, Region& r);
// The nodes gatherRecursiveReducts has looked at on this thread, in all
// (pairs of places, and the terms searched for a variable): what the
// guarding contexts of a walk cost.
uint64_t RecursiveReductVisits();
void gatherRecursiveReducts(Term* t1, Term* t2, int64_t cl, path p, contexts& c, Region& r);

}  // namespace zelko
