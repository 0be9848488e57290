// Subterms and reducts: walks that list measured places of terms as
// contexts, depth first, left to right. None binds or modifies a term; path
// nodes go into r and are made only for places that are listed.
#pragma once

#include <cstdint>
#include <vector>

#include "guard/path.h"

namespace zelko {

// What one guardedness check works in: the term operations' scratch, the
// working paths of the walks below (kept between calls: the guarding-context
// step runs a walk per pair of trail entries, and most list nothing; the
// walks never nest, so one set serves them all), and the count of the nodes
// gatherRecursiveReducts has looked at (pairs of places, and the terms
// searched for a variable): what the guarding contexts of a walk cost.
struct GuardContext : TermScratch {
  std::vector<int64_t> pathIndex;
  std::vector<path> pathNodes;
  uint64_t recursiveVisits = 0;
};

// Every non-variable proper subterm of t (a clause head), pre-order.
contexts subterms(GuardContext& g, Term* t, int64_t cl, Region& r);
// Adds t and its non-variable subterms, p being the path of t.
void gatherSubterms(GuardContext& g, Term* t, int64_t cl, path p, contexts& c, Region& r);

// Places reached through equal symbols where t1 has a term with arguments
// and t2 a variable or a constant.
contexts allReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, Region& r);
void gatherReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, path p, contexts& c, Region& r);
// Whether allReducts lists anything.
bool anyReduct(Term* t1, Term* t2);

// Places reached through equal symbols where t2 has a variable that t1 has
// unfolded into a term containing it.
// Both count the nodes they look at in g.recursiveVisits.
contexts recReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, Region& r);
void gatherRecursiveReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, path p, contexts& c,
                            Region& r);

}  // namespace zelko
