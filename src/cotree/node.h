// And-or nodes. Every node belongs to exactly one co-tree and lives in its
// region; child lists are region-backed vectors, never shared between
// nodes; candidate lists are never written once made, and only those of the
// run-long region are shared.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>

#include "term/termmap.h"

namespace zelko {

struct OrNode;
struct AndNode;
struct NodeTemplate;

using OrNodes = std::pmr::vector<OrNode*>;
using AndNodes = std::pmr::vector<AndNode*>;
using NodeTemplates = std::pmr::vector<NodeTemplate*>;
using TemplateSpan = std::span<NodeTemplate* const>;

// An or-node's candidates: a view of a list that nobody writes once it is
// made, so a node never changes its list but replaces it (by a part of
// it, or a new list in its own region). A list that outlives every tree
// (made in the run-long region: a template body goal's, the start tree's)
// is shared by each node made from it and each copy that keeps it whole or
// as one run; every other list belongs to one node of one tree. Copying the
// candidates of each goal with every tree copy was most of a copy for goals
// with hundreds of clauses.
class OpenList {
 public:
  OpenList() = default;
  // A copy of s in the run-long region, which any node may share.
  static OpenList Lasting(TemplateSpan s);
  // A copy of s in r, for the one node that holds it.
  static OpenList Copied(TemplateSpan s, Region& r);
  // n entries at p, in the region of the tree of the one node that holds
  // them.
  static OpenList Owned(NodeTemplate* const* p, size_t n) { return OpenList(p, n, false); }
  // s itself when it lasts, else a copy in r: what a node of another tree
  // may hold.
  static OpenList Kept(const OpenList& s, Region& r) { return s.lasting ? s : Copied(s, r); }

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  NodeTemplate* operator[](size_t i) const { return items[i]; }
  NodeTemplate* const* begin() const { return items; }
  NodeTemplate* const* end() const { return items + count; }
  operator TemplateSpan() const { return {items, count}; }
  bool lasts() const { return lasting; }
  // Entries first .. last-1, on the same storage.
  OpenList slice(size_t first, size_t last) const {
    return OpenList(items + first, last - first, lasting);
  }
  void clear() { count = 0; }

 private:
  friend class KeptRuns;
  OpenList(NodeTemplate* const* p, size_t n, bool l)
      : items(p), count(static_cast<uint32_t>(n)), lasting(l) {
    assert(n <= UINT32_MAX);
  }
  NodeTemplate* const* items = nullptr;
  uint32_t count = 0;
  bool lasting = false;
};

// The runs of a list that a filter keeps, in order, put together as one
// list: a single run is a slice of the source when the holder may share
// its storage, anything else a new list in r.
class KeptRuns {
 public:
  KeptRuns(const OpenList& src, bool shareable, Region& r)
      : src(src), shareable(shareable || src.lasts()), r(r) {}
  void keep(size_t first, size_t last);
  OpenList list() const;

 private:
  const OpenList& src;
  bool shareable;
  Region& r;
  size_t runFirst = 0, runLast = 0;  // the one run so far, while out is null
  NodeTemplate** out = nullptr;
  size_t n = 0;
};

struct OrNode {
  Term* Head;
  AndNodes Or;   // applied clauses, in order of application
  OpenList Open; // candidates not yet applied, in program order
};

struct AndNode {
  OrNodes And;  // one per body goal; empty for a fact
};

// Inline: one per node of every tree copy.
inline OrNode* NewOrNode(Term* head, Region& r) {
  return new (r.allocate(sizeof(OrNode), alignof(OrNode))) OrNode{head, AndNodes(&r), OpenList()};
}
inline AndNode* NewAndNode(Region& r) {
  return new (r.allocate(sizeof(AndNode), alignof(AndNode))) AndNode{OrNodes(&r)};
}

bool isSolved(const OrNode* n);
bool isSolved(const AndNode* n);
bool canBeSolved(const OrNode* n);
bool canBeSolved(const AndNode* n);

std::string prettyString(const OrNode* n, const PidMap& pids);
std::string prettyString(const AndNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const OrNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const AndNode* n, const PidMap& pids);
std::string String(const OrNode* n);
std::string String(const AndNode* n);

}  // namespace zelko
