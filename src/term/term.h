// Terms: one node per symbol occurrence or variable, kind and Id packed in
// one cell, variables bound in place through link. A term is allocated in
// the Region of whatever owns it and is never freed on its own.
#pragma once

#include <span>
#include <string>
#include <type_traits>

#include "term/id.h"
#include "term/region.h"

namespace zelko {

struct Term {
  Cell cell;
  Term* link;              // variables only: what it is bound to
  std::span<Term*> args;   // symbols only: arguments in order

  Id id() const { return CellId(cell); }
  int Type() const { return CellKind(cell); }
  bool isVar() const { return (cell & 1) == 0; }

  // Follows links to an unbound variable or a symbol. No path compression:
  // unbinding must restore exactly the links a trail holds.
  Term* Deref() {
    Term* t = this;
    while (t->link) t = t->link;
    return t;
  }

  std::string Name() const;
  std::string String() const;                      // raw form, no dereferencing
  std::string prettyString(const PidMap& pids);    // readable form
};
static_assert(std::is_trivially_destructible_v<Term>);

inline Id TermId(const Term* t) { return t->id(); }

Term* NewVariable(Region& r);
// A symbol term with room for n arguments, to be filled by the caller.
Term* NewSymbol(Id id, size_t n, Region& r);
// Same, but keeps the given cell (bits 0 and 63 as the caller set them).
Term* NewSymbolCell(Cell cell, size_t n, Region& r);

// Appending forms, for callers that build one line of output.
void AppendName(std::string& out, const Term* t);
void AppendString(std::string& out, const Term* t);
void AppendPretty(std::string& out, Term* t, const PidMap& pids);

}  // namespace zelko
