// The warnings about a program and a query that run on regardless: goals
// that can never be solved, coinductive predicates without clauses, heads
// that are variables. Each is one line with its place in the text, and the
// name the user may have meant where one is near.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cotree/template.h"

namespace zelko {

// For goals whose predicates have no clause, at their places in `text`
// (the program file, or "query"), in the order given.
std::string DescribeMissing(std::string_view where, std::string_view text,
                            const std::vector<MissingPredicate>& missing);

// Every warning about the program's clauses and directives, in text order.
std::string DescribeProgram(std::string_view file, std::string_view text,
                            const Compiled& compiled);

}  // namespace zelko
