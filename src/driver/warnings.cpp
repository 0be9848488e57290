/*
 * Turns the lists of suspect predicates and heads into warning text, one line per entry, each
 * opened by Location() for its offset. DescribeMissing keeps the order it is given;
 * DescribeProgram merges three lists into text order and uses DescribeMissing for one of them.
 * Both return an empty string when the lists are empty.
 */
#include "driver/warnings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "parser/diagnostic.h"

namespace zelko {
namespace {

// What the user may have meant, after a warning about the predicate m.
std::string meant(const std::optional<ptermKey>& k, const char* otherwise) {
  // Both branches end the line, so callers add no line feed of their own.
  if (!k) return std::string("; ") + otherwise + "\n";
  return "; did you mean " + Shown(k->name) + "/" + std::to_string(k->arrity) + "?\n";
}

}  // namespace

std::string DescribeMissing(std::string_view where, std::string_view text,
                            const std::vector<MissingPredicate>& missing) {
  std::string out;
  for (const MissingPredicate& m : missing) {
    out += Location(where, text, m.offset) + "warning: no clause for " + Shown(m.name) + "/" +
           std::to_string(m.arity);
    // Tested before the nearest name is looked at, so =/2 gets no suggestion, while =/3 still can.
    if (m.name == "=" && m.arity == 2)
      out += "; '=' is a symbol like any other, not unification\n";
    else
      out += meant(m.nearest, "the goal can never be solved");
  }
  return out;
}

std::string DescribeProgram(std::string_view file, std::string_view text,
                            const Compiled& compiled) {
  std::vector<std::pair<size_t, std::string>> lines;
  // One entry per call, so that each line carries its own offset into the sort.
  for (const MissingPredicate& m : compiled.missing)
    lines.emplace_back(m.offset, DescribeMissing(file, text, {m}));
  for (const MissingPredicate& m : compiled.emptyCoinductive)
    lines.emplace_back(m.offset, Location(file, text, m.offset) + "warning: coinductive " +
                                     Shown(m.name) + "/" + std::to_string(m.arity) +
                                     " has no clauses" +
                                     meant(m.nearest, "its goals can never be solved"));
  for (const VariableHead& v : compiled.variableHeads)
    lines.emplace_back(v.offset, Location(file, text, v.offset) + "warning: the head " +
                                     Shown(v.name) +
                                     " starts with a capital letter: it is a variable, and the "
                                     "clause defines no predicate" +
                                     meant(v.meant, "name a predicate in lower case"));
  // Stable, so lines at one offset stay in the order gathered: offsets 40, 10, 40 come out as 10,
  // the first 40, the second 40.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [offset, line] : lines) out += line;
  return out;
}

}  // namespace zelko
