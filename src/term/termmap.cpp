/*
 * Entries sit in insertion order and are found by a scan while few, then through a hash index of
 * their positions. The index stays empty until add outgrows the scan limit; after that each added
 * entry is indexed too. Expand adds its renaming through set, which overwrites in place or falls
 * back on add.
 */
#include "term/termmap.h"

#include <algorithm>

#include "term/copy.h"

namespace zelko {

void SubstList::Sort() {
  std::sort(items.begin(), items.end(),
            [](const Substitution& a, const Substitution& b) { return a.fromId < b.fromId; });
}

namespace {
inline size_t hashId(Id id) { return static_cast<size_t>(id) * 0x9E3779B97F4A7C15ull; }
}  // namespace

int32_t TermMap::lookup(Id id) const {
  size_t mask = index.size() - 1;
  // The low 20 bits of the product are dropped because multiplication mixes the higher ones
  // better. Probing ends since at least half the slots stay empty.
  for (size_t h = hashId(id) >> 20 & mask;; h = (h + 1) & mask) {
    const Slot& slot = index[h];
    if (slot.pos < 0) return -1;
    if (slot.id == id) return static_cast<int32_t>(slot.pos);
  }
}

void TermMap::indexInsert(Id id, int32_t pos) {
  // The new entry is already in entries, so rebuild places it too: with 64 slots, the 33rd gives
  // 66 > 64 and a table of 256.
  if ((entries.size()) * 2 > index.size()) {
    rebuild();
    return;
  }
  size_t mask = index.size() - 1;
  size_t h = hashId(id) >> 20 & mask;
  while (index[h].pos >= 0) h = (h + 1) & mask;
  index[h] = {id, pos};
}

void TermMap::rebuild() {
  size_t cap = 16;
  while (cap < entries.size() * 4) cap *= 2;
  index.assign(cap, Slot{0, -1});
  size_t mask = cap - 1;
  for (size_t i = 0; i < entries.size(); i++) {
    size_t h = hashId(entries[i].first) >> 20 & mask;
    while (index[h].pos >= 0) h = (h + 1) & mask;
    index[h] = {entries[i].first, static_cast<int64_t>(i)};
  }
}

void TermMap::set(Id id, Term* t) {
  if (index.empty()) {
    for (Entry& e : entries)
      if (e.first == id) {
        e.second = t;
        return;
      }
    add(id, t);
    return;
  }
  int32_t pos = lookup(id);
  if (pos >= 0) entries[pos].second = t;
  else add(id, t);
}

TermMap& TermMap::Expand(TermScratch& s, Region& r) {
  TermMap& renaming = s.renaming;  // one per child: keeps its storage
  renaming.clear();
  for (Entry& e : entries) e.second = Copy_(s, e.second, renaming, r);
  // Waits until every value is copied: set may append to entries, which would invalidate the loop
  // above.
  for (const Entry& e : renaming) set(e.first, e.second);
  return *this;
}

void AppendTermMap(std::string& out, const TermMap& m) {
  if (m.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [id, t] : m) {
    if (!first) out += ',';
    first = false;
    out += 'v';
    AppendInt(out, id);
    out += " -> ";
    AppendPretty(out, t, gpidmap);
  }
  out += '}';
}

std::string TermMap::String() const {
  std::string s;
  AppendTermMap(s, *this);
  return s;
}

SubstList TermMap::List() const {
  SubstList l;
  l.items.reserve(entries.size());
  for (const auto& [id, t] : entries) l.items.push_back({id, t});
  return l;
}

}  // namespace zelko
