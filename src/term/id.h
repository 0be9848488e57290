// Identifiers, cells and the symbol tables. Symbols and variables share one
// Id space fed by the single counter genid, so an Id never names two things.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelko {

using Id = int64_t;
using Cell = int64_t;

// Last Id handed out; the first NewId() returns 2. Ids 0 and 1 are never
// handed out (0 is the fixed root constant of every co-tree).
inline std::atomic<Id> genid{1};

inline Id NewId() { return genid.fetch_add(1, std::memory_order_relaxed) + 1; }

// Advances genid as if n Ids had been handed out, for copies that an
// optimisation skips but whose Ids the output still depends on.
inline void SkipIds(Id n) { genid.fetch_add(n, std::memory_order_relaxed); }

constexpr Cell kIdMask = 0x7ffffffffffffffe;
// Bit 63 is no part of the Id. On a symbol it marks a subterm that holds no
// variable node at all, bound or not, so that nothing can ever change it:
// walks that only look for variables may skip it.
constexpr Cell kGroundBit = static_cast<Cell>(uint64_t{1} << 63);

constexpr Cell MakeCell(Id id, int kind) {
  return static_cast<Cell>(static_cast<uint64_t>(id) << 1) | kind;
}
// Bits 0 and 63 cleared, so a read-back Id lies in 0 .. 2^62-1; a negative
// (frozen) Id reads back as Id + 2^62.
constexpr Id CellId(Cell c) { return (c & kIdMask) >> 1; }
constexpr int CellKind(Cell c) { return static_cast<int>(c & 1); }

struct ptermKey {
  std::string name;
  int64_t arrity;
  bool operator==(const ptermKey&) const = default;
};

struct ptermKeyHash {
  size_t operator()(const ptermKey& k) const {
    return std::hash<std::string>()(k.name) * 31 + std::hash<int64_t>()(k.arrity);
  }
};

struct Term;

using PnameMap = std::unordered_map<ptermKey, Id, ptermKeyHash>;
using PidMap = std::unordered_map<Id, std::string>;
using VnameMap = std::unordered_map<std::string, Term*>;
using PidCountMap = std::unordered_map<Id, int64_t>;

// Symbol Id -> printed name, for everything the user sees. Written by the
// driver before the search, read-only during it.
inline PidMap gpidmap;

// The arity is dropped: symbols that share a name print alike.
PidMap MakePidMap(const PnameMap& names);

// Sorts in ascending signed order.
struct IdSlice {
  std::vector<Id> ids;
  size_t Len() const { return ids.size(); }
  bool Less(size_t i, size_t j) const { return ids[i] < ids[j]; }
  void Swap(size_t i, size_t j) { std::swap(ids[i], ids[j]); }
  void Sort();
};

// First byte taken as the code point of the same value: an upper-case letter
// (A-Z, or U+00C0..U+00DE without U+00D7) starts a variable name.
bool isVariableName(const std::string& s);

}  // namespace zelko
