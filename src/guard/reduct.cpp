// Subterms and reducts with explicit work stacks: heads may be a million
// levels deep. Each walk pops its places in the recursive order (arguments
// pushed right to left), so contexts come out depth first, left to right.
#include "guard/reduct.h"

#include "term/unify.h"

namespace zelko {

namespace {

struct Place {
  Term* t1;
  Term* t2;
  size_t depth;   // below the walk's start
  int64_t index;  // position among the parent's arguments
};

// Scratch of the walks, kept between calls: the guarding-context step runs
// a walk per pair of trail entries, and most walks list nothing. The walks
// never nest, so one set serves them all.
thread_local std::vector<Place> placeStack;
thread_local std::vector<std::pair<Term*, Term*>> pairStack;
thread_local std::vector<int64_t> indexStack;
thread_local std::vector<path> nodeStack;

// The working path of a walk. Nodes are made only when a context takes the
// path, and a node once made serves every later context below it.
class WorkPath {
 public:
  WorkPath(path base, Region& r) : base(base), r(r) {}

  // Moves to the place at depth reached by position index from the place
  // at depth - 1 last visited: in a depth-first walk that is its parent.
  void enter(size_t depth, int64_t index) {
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
  std::vector<int64_t>& idx = indexStack;
  std::vector<path>& nodes = nodeStack;
};

void pushArgs(std::vector<Place>& work, Term* t1, Term* t2, size_t depth) {
  for (size_t i = t1->args().size(); i-- > 0;)
    work.push_back(
        {t1->args()[i], t2 ? t2->args()[i] : nullptr, depth + 1, static_cast<int64_t>(i)});
}

// Descent through equal symbols; a symbol's Id fixes its arity.
bool sameSymbol(const Term* a, const Term* b) { return !a->isVar() && a->id() == b->id(); }

// Whether gatherRecursiveReducts lists anything: the same walk without
// paths. Nearly every pair of trail entries lists nothing, and this walk
// runs at a fraction of the cost of the one that keeps paths.
bool anyRecursiveReduct(Term* t1, Term* t2) {
  std::vector<std::pair<Term*, Term*>>& work = pairStack;
  work.clear();
  work.emplace_back(t1, t2);
  while (!work.empty()) {
    Term* a = work.back().first->Deref();
    Term* b = work.back().second->Deref();
    work.pop_back();
    if (b->isVar()) {
      if (!a->isVar() && Contains(a, b->id())) return true;
      continue;
    }
    if (sameSymbol(a, b))
      for (size_t i = a->args().size(); i-- > 0;) work.emplace_back(a->args()[i], b->args()[i]);
  }
  return false;
}

}  // namespace

void gatherSubterms(Term* t, int64_t cl, path p, contexts& c, Region& r) {
  WorkPath wp(p, r);
  std::vector<Place>& work = placeStack;
  work.clear();
  work.push_back({t, nullptr, 0, 0});
  while (!work.empty()) {
    // Fields read one by one: a whole-record copy stalls on the narrower
    // stores that made it.
    const size_t depth = work.back().depth;
    wp.enter(depth, work.back().index);
    Term* s = work.back().t1->Deref();
    work.pop_back();
    if (s->isVar()) continue;
    c.push_back({cl, s, wp.current()});
    pushArgs(work, s, nullptr, depth);
  }
}

contexts subterms(Term* t, int64_t cl, Region& r) {
  contexts c;
  // The head itself is not listed, only what lies below its arguments.
  for (size_t i = 0; i < t->args().size(); i++)
    gatherSubterms(t->args()[i], cl, Extend(path{}, static_cast<int64_t>(i), r), c, r);
  return c;
}

void gatherReducts(Term* t1, Term* t2, int64_t cl, path p, contexts& c, Region& r) {
  WorkPath wp(p, r);
  std::vector<Place>& work = placeStack;
  work.clear();
  work.push_back({t1, t2, 0, 0});
  while (!work.empty()) {
    const size_t depth = work.back().depth;
    wp.enter(depth, work.back().index);
    Term* a = work.back().t1->Deref();
    Term* b = work.back().t2->Deref();
    work.pop_back();
    if (b->isVar() || b->args().empty()) {
      if (!a->isVar() && !a->args().empty()) c.push_back({cl, a, wp.current()});
      continue;
    }
    if (sameSymbol(a, b)) pushArgs(work, a, b, depth);
  }
}

contexts allReducts(Term* t1, Term* t2, int64_t cl, Region& r) {
  contexts c;
  gatherReducts(t1, t2, cl, path{}, c, r);
  return c;
}

void gatherRecursiveReducts(Term* t1, Term* t2, int64_t cl, path p, contexts& c, Region& r) {
  if (!anyRecursiveReduct(t1, t2)) return;
  WorkPath wp(p, r);
  std::vector<Place>& work = placeStack;
  work.clear();
  work.push_back({t1, t2, 0, 0});
  while (!work.empty()) {
    const size_t depth = work.back().depth;
    wp.enter(depth, work.back().index);
    Term* a = work.back().t1->Deref();
    Term* b = work.back().t2->Deref();
    work.pop_back();
    if (b->isVar()) {
      // b is unbound after Deref, so Contains finds exactly its occurrences.
      if (!a->isVar() && Contains(a, b->id())) c.push_back({cl, a, wp.current()});
      continue;
    }
    if (sameSymbol(a, b)) pushArgs(work, a, b, depth);
  }
}

contexts recReducts(Term* t1, Term* t2, int64_t cl, Region& r) {
  contexts c;
  gatherRecursiveReducts(t1, t2, cl, path{}, c, r);
  return c;
}

}  // namespace zelko
