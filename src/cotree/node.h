// And-or nodes. Every node belongs to exactly one co-tree and lives in its
// region; child lists live in the same region, inside or beside their node,
// never shared between nodes; candidate lists are never written once made,
// and only those of the run-long region are shared.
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

// A child list: its count and its room, then the entries themselves, in
// one allocation. Every tree copy makes one per node, so a separate header
// and array (a vector) was two allocations and 32 bytes more per node.
template <class T>
class Children {
 public:
  constexpr explicit Children(size_t room) : room(static_cast<uint32_t>(room)) {
    assert(room <= UINT32_MAX);
  }
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  size_t capacity() const { return room; }
  T* operator[](size_t i) const {
    assert(i < count);
    return items()[i];
  }
  T* const* begin() const { return items(); }
  T* const* end() const { return items() + count; }
  T* back() const { return (*this)[count - 1]; }
  // There must be room left.
  void push_back(T* x) {
    assert(count < room);
    items()[count++] = x;
  }
  void pop_back() {
    assert(count > 0);
    --count;
  }

  // A list with room for n in r.
  static Children* Make(size_t n, Region& r) {
    void* p = r.allocate(sizeof(Children) + n * sizeof(T*), alignof(T*));
    return new (p) Children(n);
  }

 private:
  T** items() const { return reinterpret_cast<T**>(const_cast<Children*>(this) + 1); }
  uint32_t count = 0;
  uint32_t room;
};

// An or-node's applied and-nodes. Most or-nodes have at most one, which
// the list holds itself; two or more are a counted list beside the node,
// whose address (tagged in its low bit) takes the one's place. That list is
// made with the room its final count needs whenever the count is known (a
// copy's, a decoded tree's) and replaced by a larger one when it must
// grow; the one it replaces is left in the region, which is freed whole.
class AndList {
 public:
  size_t size() const { return many() ? list()->size() : one != nullptr; }
  bool empty() const { return size() == 0; }
  AndNode* operator[](size_t i) const {
    assert(i < size());
    return begin()[i];
  }
  AndNode* const* begin() const { return many() ? list()->begin() : &one; }
  AndNode* const* end() const { return begin() + size(); }
  AndNode* back() const { return (*this)[size() - 1]; }
  // Room for n in all.
  void reserve(size_t n, Region& r) {
    if (n > capacity()) regrow(n, r);
  }
  void push_back(AndNode* a, Region& r) {
    if (!one) {
      one = a;
      return;
    }
    if (size() == capacity()) regrow(2 * size(), r);
    list()->push_back(a);
  }
  // The entries of s after those there are, in exactly the room needed.
  void append(std::span<AndNode* const> s, Region& r) {
    if (s.empty()) return;
    reserve(size() + s.size(), r);
    for (AndNode* a : s) push_back(a, r);
  }

 private:
  size_t capacity() const { return many() ? list()->capacity() : 1; }
  bool many() const { return reinterpret_cast<uintptr_t>(one) & 1; }
  Children<AndNode>* list() const {
    return reinterpret_cast<Children<AndNode>*>(reinterpret_cast<uintptr_t>(one) - 1);
  }
  // room is at least 2.
  void regrow(size_t room, Region& r) {
    Children<AndNode>* l = Children<AndNode>::Make(room, r);
    for (AndNode* a : *this) l->push_back(a);
    one = reinterpret_cast<AndNode*>(reinterpret_cast<uintptr_t>(l) | 1);
  }
  AndNode* one = nullptr;  // or the tagged list
};

struct OrNode {
  Term* Head;
  AndList Or;    // applied clauses, in order of application
  OpenList Open; // candidates not yet applied, in program order
};

// Its goals follow it in the same allocation: an and-node's goals are
// known when it is made.
struct AndNode {
  Children<OrNode> And;  // one per body goal, in order; empty for a fact
};

static_assert(sizeof(OrNode) == 32);
static_assert(sizeof(AndNode) == 8 && alignof(AndNode) <= alignof(OrNode*));

// Inline: one per node of every tree copy.
inline OrNode* NewOrNode(Term* head, Region& r) {
  return new (r.allocate(sizeof(OrNode), alignof(OrNode))) OrNode{head, AndList(), OpenList()};
}
// With room for goals or-nodes.
inline AndNode* NewAndNode(size_t goals, Region& r) {
  void* p = r.allocate(sizeof(AndNode) + goals * sizeof(OrNode*), alignof(OrNode*));
  return new (p) AndNode{Children<OrNode>(goals)};
}

// The walks of isSolved and canBeSolved keep their frames in a stack the
// caller may keep from call to call (a step's context): a deep tree's
// stack is larger than what the allocator keeps at hand, and one made anew
// at every call faults its pages in each time. Without one (null), each
// call makes its own.
struct HoldFrame {
  const OrNode* n;
  size_t a;  // the and-node being tried
  size_t o;  // its next goal
};
using HoldStack = std::vector<HoldFrame>;
bool isSolved(const OrNode* n, HoldStack* stack = nullptr);
bool isSolved(const AndNode* n, HoldStack* stack = nullptr);
bool canBeSolved(const OrNode* n, HoldStack* stack = nullptr);
bool canBeSolved(const AndNode* n, HoldStack* stack = nullptr);

// What findOpen (cotree.h) finds: the open goal a step expands.
struct OpenNode {
  int64_t rlevel = 0;
  OrNode* ropennode = nullptr;
  bool rcoinductive = false;
  bool rdeterminate = false;  // one candidate left
};
// A frame of findOpen's walk, kept as HoldStack's are.
struct OpenFrame {
  OrNode* n;
  int64_t level;
  size_t a = 0;  // next and-node
  size_t o = 0;  // next goal of that and-node
  OpenNode res;
};
using OpenStack = std::vector<OpenFrame>;

std::string prettyString(const OrNode* n, const PidMap& pids);
std::string prettyString(const AndNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const OrNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const AndNode* n, const PidMap& pids);
std::string String(const OrNode* n);
std::string String(const AndNode* n);

}  // namespace zelko
