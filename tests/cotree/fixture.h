// Programs compiled as the driver does, and short names for their printed
// forms.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "support/program.h"
#include "term/unify.h"

namespace zelko {

inline std::string pretty(const OrNode* n) { return prettyString(n, gpidmap); }
inline std::string pretty(Term* t) { return t->prettyString(gpidmap); }
inline std::string pretty(const CoTree& t) { return prettyString(t.Query, gpidmap); }

}  // namespace zelko
