// The query: its goals in the order written, printed with every solution.
// A query lives in the region of the co-tree it belongs to (the start
// tree's in the run-long region).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.h"
#include "term/termmap.h"

namespace zelko {

using Query = std::span<Term*>;

// On success, offsets holds where each goal's name stands in the input.
struct QueryResult {
  Query goals;
  std::optional<SyntaxError> error;
  std::vector<ParseNote> notes;
  std::vector<size_t> offsets;
};

// Parses and converts a query with one variable table for all its goals, so
// a name shared by goals is one variable. Goals and terms are allocated in r.
// A syntax error prints the parser's error line; reporting the error and
// ending the run is the caller's.
QueryResult makeQuery(std::string_view input, PnameMap& pmap, Region& r = RunRegion());

// Goals copied with one map, in order, so a variable shared by goals gets
// one copy.
Query copyMap(TermScratch& s, Query q, TermMap& substs, Region& r);
// Goals joined by the two characters "/n", then a line feed.
std::string prettyString(Query q, const PidMap& pids);
void AppendPretty(std::string& out, Query q, const PidMap& pids);

}  // namespace zelko
