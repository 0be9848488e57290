// Copying terms apart, applying substitutions on the way, and collecting
// variables. Every walk keeps the recursive order exactly (depth first, left
// to right), since the Ids of fresh variables come from it.
#pragma once

#include "term/termmap.h"

namespace zelko {

// The copy of t under tmap: a variable in tmap is replaced by its entry
// (shared, not copied); every other variable by a fresh one, recorded in
// tmap. Bindings in force are followed; the copy has no links of its own.
Term* Copy_(Term* t, TermMap& tmap, Region& r);
Term* Copy(Term* t, Region& r);

// tmap[Id] = node for every unbound variable, in order of first occurrence.
void CollectVids_(Term* t, TermMap& tmap);
// Counts every symbol occurrence; bound variables count nothing.
void CollectPids_(Term* t, PidCountMap& counts);

}  // namespace zelko
