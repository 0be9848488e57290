// A program compiled as the driver compiles it, from a fresh run state, so
// that the Ids in expected texts are those of a run of its own; and its
// queries, which share its symbols.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cotree/cotree.h"
#include "cotree/template.h"
#include "parser/query.h"

namespace zelko {

struct Program {
  PnameMap names;
  Compiled compiled;
  Query query;  // the goals of the query given with the program, if any

  explicit Program(const std::string& text, const std::string& q = "") {
    ResetRunState();
    compiled = makeTemplates(text, names);
    EXPECT_EQ(compiled.failure, Compiled::None) << compiled.out;
    gpidmap = MakePidMap(names);
    if (!q.empty()) query = goals(q);
  }

  // A further query of this program.
  Query goals(const std::string& q) {
    QueryResult r = makeQuery(q, names);
    EXPECT_FALSE(r.error) << q;
    gpidmap = MakePidMap(names);
    return r.goals;
  }
  // The start tree of a further query.
  CoTree start(const std::string& q) { return NewStartCoTree(goals(q), tmap()); }

  const NodeTemplateMap& tmap() const { return compiled.tmap; }
  Id id(const std::string& name, int64_t arity) const { return names.at({name, arity}); }
  Term* head(const std::string& name, int64_t arity, size_t clause) const {
    return tmap().at(id(name, arity))[clause]->Head;
  }
};

}  // namespace zelko
