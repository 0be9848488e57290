// Terms built with the real parser: all goals of one string share one
// variable table, so X in two goals is one variable.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/query.h"

namespace zelko {

struct Goals {
  PnameMap names;
  std::vector<Term*> t;
  explicit Goals(const std::string& text) {
    QueryResult r = makeQuery(text, names);
    EXPECT_FALSE(r.error) << text;
    t.assign(r.goals.begin(), r.goals.end());
    gpidmap = MakePidMap(names);
  }
  Term* operator[](size_t i) const { return t[i]; }
  // The variable of the given name, as it stands in goal i's arguments.
  std::string show(size_t i) const { return t[i]->prettyString(gpidmap); }
};

}  // namespace zelko
