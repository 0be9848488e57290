// TermMap: variable Id -> term, used as a unification trail, a renaming and
// a substitution. Iteration is in insertion order everywhere (an overwritten
// entry keeps its place), so printed maps and the Ids that Expand hands out
// are the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "term/term.h"

namespace zelko {

struct TermScratch;

struct Substitution {
  Id fromId;
  Term* to;
};

struct SubstList {
  std::vector<Substitution> items;
  size_t Len() const { return items.size(); }
  bool Less(size_t i, size_t j) const { return items[i].fromId < items[j].fromId; }
  void Swap(size_t i, size_t j) { std::swap(items[i], items[j]); }
  void Sort();
};

class TermMap {
 public:
  using Entry = std::pair<Id, Term*>;

  TermMap() = default;

  size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  const Entry* begin() const { return entries.data(); }
  const Entry* end() const { return entries.data() + entries.size(); }

  // nullptr when absent.
  Term* find(Id id) const {
    if (index.empty()) {
      for (const Entry& e : entries)
        if (e.first == id) return e.second;
      return nullptr;
    }
    int32_t pos = lookup(id);
    return pos < 0 ? nullptr : entries[pos].second;
  }
  bool contains(Id id) const { return find(id) != nullptr; }

  // Inserts at the end, or overwrites in place.
  void set(Id id, Term* t);
  // Inserts at the end; the caller knows the Id is absent.
  void add(Id id, Term* t) {
    entries.emplace_back(id, t);
    if (!index.empty()) indexInsert(id, static_cast<int32_t>(entries.size() - 1));
    else if (entries.size() > kLinear) rebuild();
  }

  void clear() {
    entries.clear();
    index.clear();
  }

  TermMap Copy() const { return *this; }
  // Every value replaced by a copy on fresh variables (one renaming for all
  // values, allocated in r), then the renaming's entries set in the map.
  TermMap& Expand(TermScratch& s, Region& r);
  void Unlink() const {
    for (const Entry& e : entries) e.second->link = nullptr;
  }
  std::string String() const;
  SubstList List() const;

 private:
  // Up to this many entries a scan beats hashing.
  static constexpr size_t kLinear = 8;

  int32_t lookup(Id id) const;
  void indexInsert(Id id, int32_t pos);
  void rebuild();

  std::vector<Entry> entries;
  // Open addressing over entries, with the key beside the position so a
  // probe needs no trip to entries; pos -1 marks an empty slot.
  struct Slot {
    Id id;
    int64_t pos;
  };
  std::vector<Slot> index;
};

void AppendTermMap(std::string& out, const TermMap& m);

}  // namespace zelko
