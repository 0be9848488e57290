// Parse records: terms and rules as written, names as views into the parsed
// text. All records of one parse live in its ParseStore and are released
// with it in one step, so no destructor walks a deep term.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "term/term.h"

namespace zelko {

struct Pterm;
struct Prule;
using Pterms = std::span<Pterm*>;
using Prules = std::span<Prule*>;

struct Pterm {
  std::string_view Name;  // symbol or variable name, or the operator "/" or "="
  Pterms Args;            // empty for a name written without brackets
};

// A fact has an empty Body, a directive no Head.
struct Prule {
  Pterm* Head;
  Pterms Body;
};

static_assert(std::is_trivially_destructible_v<Pterm>);
static_assert(std::is_trivially_destructible_v<Prule>);

// Owns the text that names point into and every record of one parse.
struct ParseStore {
  explicit ParseStore(std::string_view input) : text(input) {}
  std::string text;
  Region mem;
};

// Plain forms, no spaces: p(a,f(X)); a list joined by ","; "head.",
// "head :- body." and ":- body." for a directive.
std::string String(const Pterm* t);
std::string String(Pterms ts);
std::string String(const Prule* r);
void AppendString(std::string& out, const Pterm* t);
void AppendString(std::string& out, Pterms ts);

// Converts a parse term into a term allocated in r. A name that starts with
// an upper-case letter is the variable of that name in vmap (its arguments,
// if written, are ignored); any other name with its arity is the symbol of
// that key in pmap. New Ids are taken in the order names are first met,
// outermost first, left to right.
Term* makeTermM(const Pterm* pt, PnameMap& pmap, VnameMap& vmap, Region& r);

}  // namespace zelko
