// Terms: one node per symbol occurrence or variable, kind and Id packed in
// one cell, variables bound in place through link. A term is allocated in
// the Region of whatever owns it and is never freed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "base/number.h"
#include "term/id.h"
#include "term/region.h"

namespace zelko {

struct Term {
  Cell cell;
  union {
    Term* link;      // variables: what it is bound to, or null
    size_t nargs;    // symbols: how many argument slots follow the node
  };

  Id id() const { return CellId(cell); }
  int Type() const { return CellKind(cell); }
  bool isVar() const { return (cell & 1) == 0; }
  // A symbol known to hold no variable node (see kGroundBit); false means
  // only "not known".
  bool knownGround() const { return cell < 0; }

  // The top bit of a symbol's slot count marks a node that no copy needs to
  // duplicate: it holds no variable and lives in the run-long region, which
  // outlives every co-tree, so a copy may point at it. Copies never carry the
  // mark; only conversion into the run-long region sets it (MarkGround).
  static constexpr size_t kSharedBit = size_t{1} << 63;
  bool shared() const { return !isVar() && (nargs & kSharedBit) != 0; }

  // Symbols: the arguments, stored right after the node. Variables: none.
  std::span<Term*> args() {
    if (isVar()) return {};
    return {reinterpret_cast<Term**>(this + 1), nargs & ~kSharedBit};
  }
  std::span<Term* const> args() const {
    if (isVar()) return {};
    return {reinterpret_cast<Term* const*>(this + 1), nargs & ~kSharedBit};
  }

  // Follows links to an unbound variable or a symbol. No path compression:
  // unbinding must restore exactly the links a trail holds.
  Term* Deref() {
    Term* t = this;
    while (t->isVar() && t->link) t = t->link;
    return t;
  }

  std::string Name() const;
  std::string String() const;                      // raw form, no dereferencing
  std::string prettyString(const PidMap& pids);    // readable form
};
// A variable is 16 bytes, a symbol 16 plus 8 per argument: copies of deep
// terms are bound by memory traffic.
static_assert(sizeof(Term) == 16);
static_assert(std::is_trivially_destructible_v<Term>);

// Inline: the copies make one per node. The ...At forms build the node at
// p, memory a loop took from a region by itself (a copy bumps a pointer of
// its own): a fresh unbound variable in sizeof(Term) bytes, or a symbol
// node with room for its argument slots after it.
inline Term* MakeVariableAt(void* p) {
  Term* t = static_cast<Term*>(p);
  t->cell = MakeCell(NewId(), 0);
  t->link = nullptr;
  return t;
}
inline Term* NewVariable(Region& r) { return MakeVariableAt(r.allocate(sizeof(Term), alignof(Term))); }
// A symbol term with room for n arguments, to be filled by the caller;
// the same, but keeping the given cell (bits 0 and 63 as the caller set
// them). A node without arguments is ground.
inline Term* MakeSymbolAt(void* p, Cell cell, size_t n) {
  Term* t = static_cast<Term*>(p);
  t->cell = n == 0 ? (cell | kGroundBit) : cell;
  t->nargs = n;
  return t;
}
inline Term* NewSymbolCell(Cell cell, size_t n, Region& r) {
  // One allocation: the node, then its argument slots.
  return MakeSymbolAt(r.allocate(sizeof(Term) + n * sizeof(Term*), alignof(Term)), cell, n);
}
inline Term* NewSymbol(Id id, size_t n, Region& r) { return NewSymbolCell(MakeCell(id, 1), n, r); }

// Marks every symbol node of t whose subterm holds no variable node; returns
// whether t itself is such a term.
bool MarkGround(Term* t, bool share = false);

// Appending forms, for callers that build one line of output.
void AppendName(std::string& out, const Term* t);
void AppendString(std::string& out, const Term* t);
void AppendPretty(std::string& out, Term* t, const PidMap& pids);
// The same, cut after limit bytes with "..." when the text is longer: for
// messages that name a goal of any size.
void AppendPretty(std::string& out, Term* t, const PidMap& pids, size_t limit);
// How much of a goal a message shows: enough to recognise it.
inline constexpr size_t kShownBytes = 240;

}  // namespace zelko
