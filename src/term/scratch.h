// What the term operations of one line of work (a worker's steps, a
// guardedness check, a compile) work in: the region for throwaway copies,
// and the stacks and maps that copies, unifications and counts reuse from
// call to call. Every such operation takes it as its first argument, so
// two of them share nothing unless they are given the same one; only one
// thread at a time may use it. Between two operations it holds storage
// only, except what a scope of its own says (a live LinkedCopy, a
// VarMemoScope).
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "term/region.h"
#include "term/termmap.h"

namespace zelko {

class LinkedCopy;

namespace scratchdetail {

struct CopyItem {
  Term* src;
  Term** dst;
};

// The work stack of a linked copy, written field by field: a pushed record
// built whole and copied in stalls on the narrower stores that made it,
// which cost a fifth of the copy.
struct LinkedStack {
  CopyItem* items = nullptr;
  size_t cap = 0;
  LinkedStack() = default;
  LinkedStack(const LinkedStack&) = delete;
  LinkedStack& operator=(const LinkedStack&) = delete;
  ~LinkedStack() { delete[] items; }
  // Room for n more above sp.
  void reserve(size_t sp, size_t n) {
    if (sp + n <= cap) [[likely]]
      return;
    size_t c = std::max<size_t>(cap * 2, sp + n + 256);
    CopyItem* grown = new CopyItem[c];
    std::copy(items, items + sp, grown);
    delete[] items;
    items = grown;
    cap = c;
  }
};

struct Pair {
  Term* a;
  Term* b;
};

// Pairs of symbol nodes already being unified. Without the occurs check a
// binding can make a term cyclic while the walk goes on; a pair met again is
// assumed equal, which is how rational trees unify, and it ends the walk.
class PairSet {
 public:
  void clear() {
    if (count) std::fill(slots.begin(), slots.end(), Pair{nullptr, nullptr});
    count = 0;
  }
  // False when the pair was there already.
  bool insert(Term* a, Term* b) {
    if ((count + 1) * 2 > slots.size()) grow();
    size_t mask = slots.size() - 1;
    for (size_t h = hash(a, b) & mask;; h = (h + 1) & mask) {
      if (!slots[h].a) {
        slots[h] = {a, b};
        count++;
        return true;
      }
      if (slots[h].a == a && slots[h].b == b) return false;
    }
  }

 private:
  static size_t hash(Term* a, Term* b) {
    return (reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull) ^
           (reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full) >> 7;
  }
  void grow() {
    std::vector<Pair> old(slots.size() < 64 ? 64 : slots.size() * 2, Pair{nullptr, nullptr});
    old.swap(slots);
    count = 0;
    for (const Pair& p : old)
      if (p.a) insert(p.a, p.b);
  }
  std::vector<Pair> slots;
  size_t count = 0;
};

// The distinct unbound variables below a node: how many, and the range of
// their Ids (see countVars' memo in unify.cpp).
struct VarCount {
  size_t count = 0;
  Id lo = 0;
  Id hi = 0;
  size_t nodes = 0;  // symbol nodes below, itself included
};

struct MemoFrame {
  Term* s;
  size_t next;
  VarCount acc;
};

}  // namespace scratchdetail

struct TermScratch {
  TermScratch() = default;
  TermScratch(const TermScratch&) = delete;
  TermScratch& operator=(const TermScratch&) = delete;

  // Throwaway copies (subsumption and unifiability tests); its owner
  // resets it between steps.
  Region region{1 << 12};

  // The rest belongs to the operations of copy.cpp and unify.cpp: storage
  // they reuse, and the state of the scopes they keep.
  // Copy.
  std::vector<scratchdetail::CopyItem> copyStack;
  TermMap copyMap;
  TermMap renaming;  // of ExpandMap
  // LinkedCopy: the innermost live one, its work stack, and the lists
  // every copy takes over while it lives.
  LinkedCopy* liveCopy = nullptr;
  scratchdetail::LinkedStack linkedStack;
  std::vector<Term*> spareMarked, sparePresetTo, spareMet, sparePresetVars;
  // Unification and its relatives.
  std::vector<Term*> trail;
  scratchdetail::PairSet seenPairs;
  TermMap seen, forward, backward, side, vars;
  // countVars' memo (VarMemoScope).
  std::unordered_map<const Term*, scratchdetail::VarCount> varMemo;
  int varMemoDepth = 0;
  std::vector<scratchdetail::MemoFrame> memoFrames;
};

}  // namespace zelko
