// Terms as the records print them (name(arg,...), variables v17), read back
// to carry a goal's text forward: a goal that a co-tree's copy left out is
// printed in the variables of the tree that held it, and matching the goals
// that the next tree kept against their copies tells what those variables
// became there. Reading text takes no Ids. A name that prints like a
// variable, or a quoted name holding brackets or commas, reads wrongly;
// then a match fails, or binds what it should not, and the goal keeps less
// of its later bindings than it could.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelko::view {

struct PrintedTerm {
  std::string name;
  bool variable = false;
  std::vector<PrintedTerm> args;
};

std::optional<PrintedTerm> ReadPrinted(std::string_view text);

// Variable names of one tree to what they became in the next.
using PrintedBindings = std::unordered_map<std::string, PrintedTerm>;

// Binds the variables of `general` so that it reads as `instance`; false
// (and the bindings as they were) when it cannot, or when a variable
// would be bound two ways.
bool MatchPrinted(const PrintedTerm& general, const PrintedTerm& instance, PrintedBindings& b);

}  // namespace zelko::view
