// A program and a query compiled with the real parser, with genid reset so
// that the Ids in expected texts are those of a fresh run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "term/unify.h"

namespace zelko {

struct Program {
  PnameMap names;
  Compiled compiled;
  Query query;

  explicit Program(const std::string& text, const std::string& q = "") {
    genid = 1;
    gcoindpidmap.clear();
    compiled = makeTemplates(text, names);
    EXPECT_EQ(compiled.failure, Compiled::None) << compiled.out;
    if (!q.empty()) {
      QueryResult r = makeQuery(q, names);
      EXPECT_FALSE(r.error);
      query = r.goals;
    }
    gpidmap = MakePidMap(names);
  }
  const NodeTemplateMap& tmap() const { return compiled.tmap; }
  Id id(const std::string& name, int64_t arity) const { return names.at({name, arity}); }
};

inline std::string pretty(const OrNode* n) { return prettyString(n, gpidmap); }
inline std::string pretty(Term* t) { return t->prettyString(gpidmap); }
inline std::string pretty(const CoTree& t) { return prettyString(t.Query, gpidmap); }

}  // namespace zelko
