// Terms written as text, read by the real parser, for the guard tests that
// need no program: every term one Terms reads shares its variables (one
// table, as the goals of one query do) and its symbols, whose names go
// into gpidmap.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "parser/parser.h"
#include "parser/pterm.h"

namespace zelko {

class Terms {
 public:
  explicit Terms(Region& r) : r(r) {}

  Term* operator()(const std::string& text) {
    GoalsResult g = ParseQuery(text);
    EXPECT_FALSE(g.error) << text;
    EXPECT_EQ(g.goals.size(), 1u) << text;
    if (g.error || g.goals.empty()) return nullptr;
    Term* t = makeTermM(g.goals[0], names, vars, r);
    for (const auto& [key, id] : names) gpidmap[id] = key.name;
    return t;
  }
  Term* var(const std::string& name) { return vars.at(name); }

 private:
  Region& r;
  PnameMap names;
  VnameMap vars;
};

}  // namespace zelko
