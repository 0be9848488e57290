// What an unguarded verdict tells the user on standard error, beside its
// own line on standard output: the clauses of its path where they stand in
// the program, what the check wanted of them, and the rewrite that gives it.
// It reads the verdict's text, so it needs nothing of the check but that.
#pragma once

#include <string>
#include <string_view>

#include "cotree/template.h"

namespace zelko {

// The lines for the verdict `message` ("non guarded program. goal ... in
// path [...] is unguarded."), of the program `text` read from `file` and
// compiled into tmap with names; empty for any other message.
std::string ExplainUnguarded(std::string_view message, std::string_view file, std::string_view text,
                             const NodeTemplateMap& tmap, const PnameMap& names);

}  // namespace zelko
