// Walks over one term, or over two terms side by side, with an explicit
// stack: terms may be nested a million levels deep. Each walk visits in the
// order of the recursive pre-order walk, left to right (arguments are pushed
// right to left, so the leftmost pops first): Ids, map order and the first
// failure found all come from that order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "term/term.h"

namespace zelko {

// What a visit asks of the walk.
enum class Walk {
  Into,  // go on into the node's arguments
  Over,  // pass over what lies below the node
  Stop,  // end the walk; it returns false
};

// Where a placed walk stands: how far below its start, and at which
// argument position of its parent (0 at the start).
struct Place {
  size_t depth;
  int64_t index;
};

namespace walkdetail {

template <size_t N, bool Placed>
struct Item {
  Term* t[N];
};
template <size_t N>
struct Item<N, true> {
  Term* t[N];
  Place place;
};

// One stack per item kind and thread, kept between walks. A visit may run a
// walk of its own (the occurs check inside a unification): each walk works
// above the height it found.
template <class I>
inline thread_local std::vector<I> stack;

template <size_t N, bool Placed, bool Deref, class Visit>
bool walk(Item<N, Placed> start, Visit& visit) {
  static_assert(N == 1 || N == 2);
  static_assert(Deref || N == 1, "walks of pairs follow bindings");
  using I = Item<N, Placed>;
  std::vector<I>& work = stack<I>;
  const size_t base = work.size();
  work.push_back(start);
  while (work.size() > base) {
    // Fields read one by one: a whole-record copy stalls on the narrower
    // stores that made it.
    const I& top = work.back();
    Term* a = top.t[0];
    Term* b = nullptr;
    if constexpr (N == 2) b = top.t[1];
    Place at{};
    if constexpr (Placed) at = {top.place.depth, top.place.index};
    work.pop_back();
    if constexpr (Deref) {
      a = a->Deref();
      if constexpr (N == 2) b = b->Deref();
    }
    Walk w;
    if constexpr (N == 1 && !Placed) w = visit(a);
    else if constexpr (N == 1) w = visit(a, at);
    else if constexpr (!Placed) w = visit(a, b);
    else w = visit(a, b, at);
    if (w == Walk::Over) continue;
    if (w == Walk::Stop) {
      work.resize(base);
      return false;
    }
    if constexpr (!Deref) {
      if (a->isVar()) {
        if (a->link) {
          if constexpr (Placed) work.push_back({{a->link}, at});
          else work.push_back({{a->link}});
        }
        continue;
      }
    }
    size_t n = a->args().size();
    // Symbols with one Id have one arity; the bound only keeps a walk of
    // unrelated terms within both argument lists.
    if constexpr (N == 2) n = std::min(n, b->args().size());
    for (size_t i = n; i-- > 0;) {
      if constexpr (N == 1 && !Placed) work.push_back({{a->args()[i]}});
      else if constexpr (N == 1)
        work.push_back({{a->args()[i]}, {at.depth + 1, static_cast<int64_t>(i)}});
      else if constexpr (!Placed) work.push_back({{a->args()[i], b->args()[i]}});
      else
        work.push_back(
            {{a->args()[i], b->args()[i]}, {at.depth + 1, static_cast<int64_t>(i)}});
    }
  }
  return true;
}

}  // namespace walkdetail

// Visits t and every node below it: visit(Term*) -> Walk. Nodes are
// dereferenced before the visit. True unless a visit stopped the walk.
template <class Visit>
bool WalkTerm(Term* t, Visit&& visit) {
  return walkdetail::walk<1, false, true>(walkdetail::Item<1, false>{{t}}, visit);
}

// The same, but the visit sees every node as it is, bound variables
// included; Into on a bound variable goes on at what it is bound to.
template <class Visit>
bool WalkTermLinks(Term* t, Visit&& visit) {
  return walkdetail::walk<1, false, false>(walkdetail::Item<1, false>{{t}}, visit);
}

// The same as WalkTerm, telling each visit its place: visit(Term*, Place).
template <class Visit>
bool WalkTermPlaced(Term* t, Visit&& visit) {
  return walkdetail::walk<1, true, true>(walkdetail::Item<1, true>{{t}, {0, 0}}, visit);
}

// Visits a and b side by side: visit(Term* x, Term* y) -> Walk, both
// dereferenced. Into goes on into the pairs of their arguments.
template <class Visit>
bool WalkPairs(Term* a, Term* b, Visit&& visit) {
  return walkdetail::walk<2, false, true>(walkdetail::Item<2, false>{{a, b}}, visit);
}

// The same, telling each visit its place: visit(Term*, Term*, Place).
template <class Visit>
bool WalkPairsPlaced(Term* a, Term* b, Visit&& visit) {
  return walkdetail::walk<2, true, true>(walkdetail::Item<2, true>{{a, b}, {0, 0}}, visit);
}

}  // namespace zelko
