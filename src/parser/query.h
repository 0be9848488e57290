// The query: its goals in the order written, printed with every solution.
// A query lives in the region of the co-tree it belongs to (the start
// tree's in the run-long region).
#pragma once

#include <span>
#include <string>

#include "term/termmap.h"

namespace zelko {

using Query = std::span<Term*>;

// Goals copied with one map, in order, so a variable shared by goals gets
// one copy.
Query copyMap(Query q, TermMap& substs, Region& r);
// Goals joined by the two characters "/n", then a line feed.
std::string prettyString(Query q, const PidMap& pids);
void AppendPretty(std::string& out, Query q, const PidMap& pids);

}  // namespace zelko
