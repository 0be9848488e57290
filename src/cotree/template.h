// Clause templates: the compiled program, filed by head predicate. Built
// once in the run-long region, read-only (and shared by all workers) after.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cotree/node.h"

namespace zelko {

struct NodeTemplate {
  Term* Head;
  AndNode* Body;  // never null; no or-nodes for a fact
  // The Ids a copy of Head takes (its distinct variables), so that a test
  // whose outcome is known can be skipped with the Ids it would have taken.
  int64_t headVars = 0;
};

// Predicate Id -> its clauses in program order. Keys iterate in the order
// their first clause appeared.
class NodeTemplateMap {
 public:
  // The empty list for a predicate without clauses.
  const NodeTemplates& at(Id id) const;
  NodeTemplates& append(Id id, NodeTemplate* nt);
  // All keys in ascending order.
  std::vector<Id> Ids() const;
  const std::vector<Id>& keys() const { return order; }
  size_t size() const { return order.size(); }

 private:
  std::unordered_map<Id, NodeTemplates> map;
  std::vector<Id> order;
};

std::string String(const NodeTemplate& nt);
std::string String(const NodeTemplates& l);
void AppendString(std::string& out, const NodeTemplates& l);
NodeTemplates Copy(const NodeTemplates& l, Region& r);

// Coinductive predicates by Id, with their names.
inline PidMap gcoindpidmap;

struct Compiled {
  NodeTemplateMap tmap;
  int status = 0;        // 0 ok; 1 unrecognized directive; 2 syntax error
  std::string out;       // for standard output (the unrecognized directive)
  std::string error;     // for standard error ("syntax error in Rules")
  size_t errorOffset = 0;  // byte offset of the offending token in input
};

// Parses, converts, runs the directives and computes every body goal's
// candidates. Terms go into the run-long region.
Compiled makeTemplates(std::string_view input, PnameMap& pmap);

}  // namespace zelko
