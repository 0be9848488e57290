// Subterms and reducts, walked with explicit stacks: heads may be a million
// levels deep. Contexts come out in the walks' order, depth first, left to
// right.
#include "guard/reduct.h"

#include "term/unify.h"
#include "term/walk.h"

namespace zelko {

namespace {

// The working path of a walk. Nodes are made only when a context takes the
// path, and a node once made serves every later context below it.
class WorkPath {
 public:
  WorkPath(GuardContext& g, path base, Region& r)
      : base(base), r(r), idx(g.pathIndex), nodes(g.pathNodes) {}

  // Moves to the place reached by position index from the place at depth
  // - 1 last visited: in a depth-first walk that is its parent.
  void enter(Place at) {
    const size_t depth = at.depth;
    const int64_t index = at.index;
    cur = depth;
    if (depth == 0) {
      made = 0;
      return;
    }
    if (made > depth - 1) made = depth - 1;  // deeper nodes were of another place
    if (idx.size() < depth) idx.resize(2 * depth);
    idx[depth - 1] = index;
  }

  path current() {
    if (nodes.size() < cur) nodes.resize(2 * cur);
    for (; made < cur; made++) nodes[made] = Extend(made ? nodes[made - 1] : base, idx[made], r);
    return cur ? nodes[cur - 1] : base;
  }

 private:
  path base;
  Region& r;
  size_t cur = 0;   // the working path's length below base
  size_t made = 0;  // nodes[0 .. made) are those of the working path
  std::vector<int64_t>& idx;
  std::vector<path>& nodes;
};

// Descent through equal symbols; a symbol's Id fixes its arity.
bool sameSymbol(const Term* a, const Term* b) { return !a->isVar() && a->id() == b->id(); }

// Contains, counting the nodes it looks at.
bool holds(Term* t, Id id, uint64_t& visits) {
  return !WalkTermLinks(t, [id, &visits](Term* s) {
    visits++;
    if (s->isVar()) return s->id() == id ? Walk::Stop : Walk::Into;
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
}

// Whether gatherRecursiveReducts lists anything: the same walk without
// paths. Nearly every pair of trail entries lists nothing, and this walk
// runs at a fraction of the cost of the one that keeps paths.
bool anyRecursiveReduct(Term* t1, Term* t2, uint64_t& visits) {
  return !WalkPairs(t1, t2, [&visits](Term* a, Term* b) {
    visits++;
    if (a == b) return Walk::Over;
    if (b->isVar()) return !a->isVar() && holds(a, b->id(), visits) ? Walk::Stop : Walk::Over;
    return sameSymbol(a, b) ? Walk::Into : Walk::Over;
  });
}

}  // namespace

void gatherSubterms(GuardContext& g, Term* t, int64_t cl, path p, contexts& c, Region& r) {
  WorkPath wp(g, p, r);
  WalkTermPlaced(t, [&](Term* s, Place at) {
    wp.enter(at);
    if (s->isVar()) return Walk::Over;
    c.push_back({cl, s, wp.current()});
    return Walk::Into;
  });
}

contexts subterms(GuardContext& g, Term* t, int64_t cl, Region& r) {
  contexts c;
  // The head itself is not listed, only what lies below its arguments.
  for (size_t i = 0; i < t->args().size(); i++)
    gatherSubterms(g, t->args()[i], cl, Extend(path{}, static_cast<int64_t>(i), r), c, r);
  return c;
}

void gatherReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, path p, contexts& c,
                   Region& r) {
  WorkPath wp(g, p, r);
  WalkPairsPlaced(t1, t2, [&](Term* a, Term* b, Place at) {
    wp.enter(at);
    if (a == b) return Walk::Over;  // one term on both sides differs nowhere
    if (b->isVar() || b->args().empty()) {
      if (!a->isVar() && !a->args().empty()) c.push_back({cl, a, wp.current()});
      return Walk::Over;
    }
    return sameSymbol(a, b) ? Walk::Into : Walk::Over;
  });
}

bool anyReduct(Term* t1, Term* t2) {
  return !WalkPairs(t1, t2, [](Term* a, Term* b) {
    if (a == b) return Walk::Over;
    if (b->isVar() || b->args().empty())
      return !a->isVar() && !a->args().empty() ? Walk::Stop : Walk::Over;
    return sameSymbol(a, b) ? Walk::Into : Walk::Over;
  });
}

contexts allReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, Region& r) {
  contexts c;
  gatherReducts(g, t1, t2, cl, path{}, c, r);
  return c;
}

void gatherRecursiveReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, path p, contexts& c,
                            Region& r) {
  uint64_t visits = 0;
  const bool any = anyRecursiveReduct(t1, t2, visits);
  g.recursiveVisits += visits;
  if (!any) return;
  visits = 0;
  WorkPath wp(g, p, r);
  WalkPairsPlaced(t1, t2, [&](Term* a, Term* b, Place at) {
    visits++;
    wp.enter(at);
    if (a == b) return Walk::Over;
    if (b->isVar()) {
      // b is unbound after Deref, so Contains finds exactly its occurrences.
      if (!a->isVar() && holds(a, b->id(), visits)) c.push_back({cl, a, wp.current()});
      return Walk::Over;
    }
    return sameSymbol(a, b) ? Walk::Into : Walk::Over;
  });
  g.recursiveVisits += visits;
}

contexts recReducts(GuardContext& g, Term* t1, Term* t2, int64_t cl, Region& r) {
  contexts c;
  gatherRecursiveReducts(g, t1, t2, cl, path{}, c, r);
  return c;
}

}  // namespace zelko
