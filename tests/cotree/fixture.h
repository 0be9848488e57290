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

// The run's selection rule for one scope; the default again after it.
struct WithSelectRule {
  explicit WithSelectRule(SelectRule rule) { SetSelectRule(rule); }
  ~WithSelectRule() { SetSelectRule(SelectRule::Depth); }
  WithSelectRule(const WithSelectRule&) = delete;
  WithSelectRule& operator=(const WithSelectRule&) = delete;
};
inline constexpr SelectRule kSelectRules[] = {SelectRule::Depth, SelectRule::Determinate};

}  // namespace zelko
