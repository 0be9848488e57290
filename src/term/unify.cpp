// Unification and its relatives, walked with explicit stacks in the
// recursive order (left to right, stopping at the first failure).
#include "term/unify.h"

#include <vector>

#include "driver/config.h"
#include "term/copy.h"

namespace zelko {

namespace {

struct Pair {
  Term* a;
  Term* b;
};

thread_local std::vector<Pair> pairStack;
thread_local std::vector<Term*> termStack;
thread_local std::vector<Term*> trailStack;

// Core of every unification: bound variables are pushed on trail in the
// order they are bound. Leaves bindings in place on failure.
bool unifyCore(Term* x, Term* y, std::vector<Term*>& trail, bool occurscheck) {
  std::vector<Pair>& work = pairStack;
  size_t base = work.size();
  work.push_back({x, y});
  while (work.size() > base) {
    Pair p = work.back();
    work.pop_back();
    Term* t1 = p.a->Deref();
    Term* t2 = p.b->Deref();
    bool v1 = t1->isVar(), v2 = t2->isVar();
    Id id1 = t1->id(), id2 = t2->id();
    if (!v1 && !v2) {
      if (id1 != id2) {
        work.resize(base);
        return false;
      }
      for (size_t i = t1->args.size(); i-- > 0;) work.push_back({t1->args[i], t2->args[i]});
    } else if (!v1) {
      if (occurscheck && Contains(t1, id2)) {
        work.resize(base);
        return false;
      }
      trail.push_back(t2);
      t2->link = t1;
    } else if (!v2) {
      if (occurscheck && Contains(t2, id1)) {
        work.resize(base);
        return false;
      }
      trail.push_back(t1);
      t1->link = t2;
    } else if (id1 < id2) {
      trail.push_back(t2);
      t2->link = t1;
    } else if (id2 < id1) {
      trail.push_back(t1);
      t1->link = t2;
    }
  }
  return true;
}

bool unifyUndo(Term* t1, Term* t2, bool occurscheck, bool keepOnSuccess) {
  std::vector<Term*>& trail = trailStack;
  size_t base = trail.size();
  bool ok = unifyCore(t1, t2, trail, occurscheck);
  if (!ok || !keepOnSuccess)
    for (size_t i = base; i < trail.size(); i++) trail[i]->link = nullptr;
  trail.resize(base);
  return ok;
}

}  // namespace

bool UnifyMap_(Term* t1, Term* t2, TermMap& tmap, bool occurscheck) {
  std::vector<Term*>& trail = trailStack;
  size_t base = trail.size();
  bool ok = unifyCore(t1, t2, trail, occurscheck);
  for (size_t i = base; i < trail.size(); i++) tmap.set(trail[i]->id(), trail[i]);
  trail.resize(base);
  return ok;
}

bool Unify(Term* t1, Term* t2) { return unifyUndo(t1, t2, config.occurscheck, true); }
bool Unifiable(Term* t1, Term* t2) { return unifyUndo(t1, t2, config.occurscheck, false); }
bool UnifiableNoCheck(Term* t1, Term* t2) { return unifyUndo(t1, t2, false, false); }

void Match(Term* x, Term* y) {
  std::vector<Pair>& work = pairStack;
  size_t base = work.size();
  work.push_back({x, y});
  while (work.size() > base) {
    Pair p = work.back();
    work.pop_back();
    Term* t1 = p.a->Deref();
    Term* t2 = p.b->Deref();
    if (!t1->isVar()) {
      // No caller matches a non-instance; stay within both argument lists.
      size_t n = t1->args.size();
      if (t2->isVar() || t2->args.size() < n) n = t2->isVar() ? 0 : t2->args.size();
      for (size_t i = n; i-- > 0;) work.push_back({t1->args[i], t2->args[i]});
    } else if (!t2->isVar()) {
      t1->link = t2;
    } else if (t1->id() < t2->id()) {
      t2->link = t1;
    } else if (t2->id() < t1->id()) {
      t1->link = t2;
    }
  }
}

bool Equals(Term* x, Term* y) {
  std::vector<Pair>& work = pairStack;
  size_t base = work.size();
  work.push_back({x, y});
  while (work.size() > base) {
    Pair p = work.back();
    work.pop_back();
    Term* t1 = p.a->Deref();
    Term* t2 = p.b->Deref();
    if (t1->id() != t2->id()) {
      work.resize(base);
      return false;
    }
    if (t1->isVar()) continue;
    for (size_t i = t1->args.size(); i-- > 0;) work.push_back({t1->args[i], t2->args[i]});
  }
  return true;
}

bool Contains(Term* t, Id id) {
  std::vector<Term*>& work = termStack;
  size_t base = work.size();
  work.push_back(t);
  while (work.size() > base) {
    Term* s = work.back();
    work.pop_back();
    if (s->isVar()) {
      if (s->id() == id) {
        work.resize(base);
        return true;
      }
      if (s->link) work.push_back(s->link);
      continue;
    }
    for (size_t i = s->args.size(); i-- > 0;) work.push_back(s->args[i]);
  }
  return false;
}

bool isGround(Term* t) {
  std::vector<Term*>& work = termStack;
  size_t base = work.size();
  work.push_back(t);
  while (work.size() > base) {
    Term* s = work.back()->Deref();
    work.pop_back();
    if (s->isVar()) {
      work.resize(base);
      return false;
    }
    for (size_t i = s->args.size(); i-- > 0;) work.push_back(s->args[i]);
  }
  return true;
}

int64_t NumberVars(Term* t, Region& r) {
  int64_t counter = 0;
  std::vector<Term*>& work = termStack;
  size_t base = work.size();
  work.push_back(t);
  while (work.size() > base) {
    Term* s = work.back()->Deref();
    work.pop_back();
    if (s->isVar()) {
      --counter;
      s->link = NewSymbolCell(MakeCell(counter, 1), 0, r);
      continue;
    }
    for (size_t i = s->args.size(); i-- > 0;) work.push_back(s->args[i]);
  }
  return -counter;
}

bool Subsumes(Term* general, Term* specific) {
  Region& scratch = ScratchRegion();
  Term* c = Copy(specific, scratch);
  NumberVars(c, scratch);
  return Unifiable(general, c);
}

TermMap TermSubstitutions(Term* t1, Term* t2) {
  TermMap vars;
  CollectVids_(t1, vars);
  Unify(t1, Copy(t2, ScratchRegion()));
  TermMap result;
  for (const auto& [id, v] : vars)
    if (v->link) result.add(id, v->link->Deref());
  vars.Unlink();
  return result;
}

}  // namespace zelko
