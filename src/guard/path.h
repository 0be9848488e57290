// Paths, contexts and trails of the guardedness check. A path is a pointer
// to the immutable node of its last element; nodes link to their prefix, so
// the subterms of one head share their common prefixes instead of each
// holding a copy (a head a million levels deep has paths a million long).
// Nodes, like everything else of the check, live in the check's Region.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "term/scratch.h"
#include "term/term.h"

namespace zelko {

struct PathNode {
  const PathNode* parent;  // the path one element shorter; null at length 1
  int64_t index;           // the last element
  int64_t length;
};

// Argument positions from the root of a term down to one of its subterms.
struct path {
  const PathNode* last = nullptr;  // null: the empty path, the root

  int64_t size() const { return last ? last->length : 0; }
  bool empty() const { return last == nullptr; }
  // Root first.
  std::vector<int64_t> elements() const;
};

// p extended by one position; p itself is unchanged.
path Extend(path p, int64_t index, Region& r);
path MakePath(std::span<const int64_t> elements, Region& r);

bool equals(path p, path p2);
// "[0 ,1 ,2]", "[3]", "[]".
std::string String(path p);
void AppendString(std::string& out, path p);

// A measured subterm: measure is a reference into the term it was taken
// from (dereferenced, never copied), node its position there.
struct context {
  int64_t clause;
  Term* measure;
  path node;
};
using contexts = std::vector<context>;

// "{%d | %s | %s}": clause, readable measure, path.
std::string String(const context& c);
void AppendString(std::string& out, const context& c);
// "[c1 c2]"; "[]" when empty.
std::string String(std::span<const context> l);
void AppendString(std::string& out, std::span<const context> l);

// c's measure subsumes c2's. The subsumption test's frozen copy of c2's
// measure goes into r.
bool matches(TermScratch& s, const context& c, const context& c2, Region& r);
// Clause, then path, then structural identity of the measures.
bool equals(const context& c, const context& c2);
// Equal as multisets under equals on contexts.
bool equalContext(std::span<const context> g1, std::span<const context> g2);

// One resolved goal of the current branch. The context lists are frozen in
// the check's region and shared by every trail that copies the entry.
struct gtrail {
  Id id;
  int64_t clause;
  Term* term;
  std::span<const context> projections;
  std::span<const context> guardcontext;
};
using gtrails = std::vector<gtrail>;

// A copy of l in r, for a trail entry.
std::span<const context> Freeze(std::span<const context> l, Region& r);

// "(p:1), (q:2)": predicate names from gpidmap (empty if absent), 1-based
// clause numbers; empty for an empty trail.
std::string trailPath(std::span<const gtrail> goals);
void AppendTrailPath(std::string& out, std::span<const gtrail> goals);

}  // namespace zelko
