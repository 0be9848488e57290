// Unification and its relatives, walked with explicit stacks in the
// recursive order (left to right, stopping at the first failure).
#include "term/unify.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/config.h"
#include "term/copy.h"
#include "term/limits.h"
#include "term/walk.h"

namespace zelko {

namespace {

struct Pair {
  Term* a;
  Term* b;
};

thread_local std::vector<Term*> trailStack;

// How a unification treats a variable bound to a term that contains it.
enum class Occurs {
  Check,      // refuses the binding: the unification fails
  Pure,       // allows it; the caller undoes every binding
  Kept,       // allows it, but the bindings stay: a cycle is reported
};

// Pairs of symbol nodes already being unified. Without the occurs check a
// binding can make a term cyclic while the walk goes on; a pair met again is
// assumed equal, which is how rational trees unify, and it ends the walk.
class PairSet {
 public:
  void clear() {
    if (count) std::fill(slots.begin(), slots.end(), Pair{nullptr, nullptr});
    count = 0;
  }
  // False when the pair was there already.
  bool insert(Term* a, Term* b) {
    if ((count + 1) * 2 > slots.size()) grow();
    size_t mask = slots.size() - 1;
    for (size_t h = hash(a, b) & mask;; h = (h + 1) & mask) {
      if (!slots[h].a) {
        slots[h] = {a, b};
        count++;
        return true;
      }
      if (slots[h].a == a && slots[h].b == b) return false;
    }
  }

 private:
  static size_t hash(Term* a, Term* b) {
    return (reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull) ^
           (reinterpret_cast<uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full) >> 7;
  }
  void grow() {
    std::vector<Pair> old(slots.size() < 64 ? 64 : slots.size() * 2, Pair{nullptr, nullptr});
    old.swap(slots);
    count = 0;
    for (const Pair& p : old)
      if (p.a) insert(p.a, p.b);
  }
  std::vector<Pair> slots;
  size_t count = 0;
};

thread_local PairSet seenPairs;

[[noreturn]] void cyclicTerm(Term* var) {
  std::string msg = "zelko: a unification binds ";
  AppendName(msg, var);
  msg += " to a term that contains it, which makes a cyclic term: -occurscheck=false allows "
         "that, but zelko cannot copy or print cyclic terms; run without -occurscheck=false\n";
  Fatal(msg, 1);
}

// Core of every unification: bound variables are pushed on trail in the
// order they are bound. Leaves bindings in place on failure.
// Variables with Ids above freshAbove are fresh in the sense of
// UnifiableFresh; none are by default.
bool unifyCore(Term* x, Term* y, std::vector<Term*>& trail, Occurs mode,
               Id freshAbove = std::numeric_limits<Id>::max()) {
  // Whether a variable that is not fresh has been bound: from then on a
  // fresh one may be reachable from anywhere.
  bool oldBound = false;
  auto occurs = [&](Term* t, Term* v) {
    if (mode == Occurs::Pure) return false;
    if (v->id() > freshAbove && !oldBound) return false;
    if (v->id() <= freshAbove) oldBound = true;
    return Contains(t, v->id());
  };
  bool cyclic = mode != Occurs::Check;
  if (cyclic) seenPairs.clear();
  return WalkPairs(x, y, [&](Term* t1, Term* t2) {
    if (t1 == t2) return Walk::Over;
    bool v1 = t1->isVar(), v2 = t2->isVar();
    Id id1 = t1->id(), id2 = t2->id();
    if (!v1 && !v2) {
      if (id1 != id2) return Walk::Stop;
      if (cyclic && !t1->args().empty() && !seenPairs.insert(t1, t2)) return Walk::Over;
      return Walk::Into;
    }
    if (!v1) {
      if (occurs(t1, t2)) {
        if (mode == Occurs::Kept) cyclicTerm(t2);
        return Walk::Stop;
      }
      trail.push_back(t2);
      t2->link = t1;
    } else if (!v2) {
      if (occurs(t2, t1)) {
        if (mode == Occurs::Kept) cyclicTerm(t1);
        return Walk::Stop;
      }
      trail.push_back(t1);
      t1->link = t2;
    } else if (id1 < id2) {
      if (id2 <= freshAbove) oldBound = true;
      trail.push_back(t2);
      t2->link = t1;
    } else if (id2 < id1) {
      if (id1 <= freshAbove) oldBound = true;
      trail.push_back(t1);
      t1->link = t2;
    }
    return Walk::Over;
  });
}

bool unifyUndo(Term* t1, Term* t2, Occurs mode, bool keepOnSuccess,
               Id freshAbove = std::numeric_limits<Id>::max()) {
  std::vector<Term*>& trail = trailStack;
  size_t base = trail.size();
  bool ok = unifyCore(t1, t2, trail, mode, freshAbove);
  if (!ok || !keepOnSuccess)
    for (size_t i = base; i < trail.size(); i++) trail[i]->link = nullptr;
  trail.resize(base);
  return ok;
}

Occurs configured(bool keep) {
  return config.occurscheck ? Occurs::Check : keep ? Occurs::Kept : Occurs::Pure;
}

}  // namespace

bool UnifyMap_(Term* t1, Term* t2, TermMap& tmap, bool occurscheck) {
  std::vector<Term*>& trail = trailStack;
  size_t base = trail.size();
  bool ok = unifyCore(t1, t2, trail, occurscheck ? Occurs::Check : Occurs::Kept);
  for (size_t i = base; i < trail.size(); i++) tmap.set(trail[i]->id(), trail[i]);
  trail.resize(base);
  return ok;
}

bool Unify(Term* t1, Term* t2) { return unifyUndo(t1, t2, configured(true), true); }
bool Unifiable(Term* t1, Term* t2) { return unifyUndo(t1, t2, configured(false), false); }
bool UnifiableNoCheck(Term* t1, Term* t2) { return unifyUndo(t1, t2, Occurs::Pure, false); }
bool UnifiableFresh(Term* t1, Term* t2, Id freshAbove) {
  return unifyUndo(t1, t2, configured(false), false, freshAbove);
}

void Match(Term* x, Term* y) {
  // No caller matches a non-instance; the walk stays within both argument
  // lists whatever it meets.
  WalkPairs(x, y, [](Term* t1, Term* t2) {
    if (!t1->isVar()) return Walk::Into;
    if (!t2->isVar()) t1->link = t2;
    else if (t1->id() < t2->id()) t2->link = t1;
    else if (t2->id() < t1->id()) t1->link = t2;
    return Walk::Over;
  });
}

bool Equals(Term* x, Term* y) {
  return WalkPairs(x, y, [](Term* t1, Term* t2) {
    if (t1->id() != t2->id()) return Walk::Stop;
    return t1->isVar() ? Walk::Over : Walk::Into;
  });
}

bool Contains(Term* t, Id id) {
  // Every variable of a chain of bindings is looked at, not only its end.
  return !WalkTermLinks(t, [id](Term* s) {
    if (s->isVar()) return s->id() == id ? Walk::Stop : Walk::Into;
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
}

bool isGround(Term* t) {
  return WalkTerm(t, [](Term* s) {
    if (s->isVar()) return Walk::Stop;
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
}

int64_t NumberVars(Term* t, Region& r) {
  int64_t counter = 0;
  WalkTerm(t, [&](Term* s) {
    if (s->isVar()) {
      --counter;
      s->link = NewSymbolCell(MakeCell(counter, 1), 0, r);
      return Walk::Over;
    }
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
  return -counter;
}

namespace {

// Subterms known to reach exactly one unbound variable: node -> that
// variable. An entry holds as long as its variable stays unbound: within a
// VarMemoScope (an unrolling) a binding, once made, is only ever undone by
// the pure test that made it, before the next count, so the bound variables
// on the way down stay bound. Node addresses must not be reused while an
// entry lives, so the memo is emptied when the outermost scope ends.
thread_local std::unordered_map<const Term*, Term*> varMemo;
thread_local int varMemoDepth = 0;

// How many arguments of s are not known to be ground, counting no further
// than 2; sole is the one when there is exactly one.
size_t openArgs(Term* s, Term*& sole) {
  size_t open = 0;
  sole = nullptr;
  for (Term* a : s->args()) {
    if (a->knownGround()) continue;
    if (++open > 1) return open;
    sole = a;
  }
  return open;
}

// countVars with the memo. An unrolling a million levels deep counts the
// variables of the same long chain at every level, one level shorter each
// time (s(s(...X...)) below ever deeper goals, each reached through a
// binding): each count records the first nodes of its chain, and a hit
// passes its entry on to the next node down, so the next level's count
// stops at once.
size_t countVarsMemo(Term* t, TermMap& seen) {
  constexpr size_t kLookups = 4;  // memo probes per count, so wide terms pay little
  // The goal, the chain node it reaches and the one below it: the next
  // level's goal reaches the third.
  constexpr size_t kRecorded = 3;
  thread_local std::vector<Term*> pending;  // the first nodes of the chain
  pending.clear();
  bool chain = true;  // no symbol so far with two arguments not known ground
  size_t lookups = 0;
  WalkTerm(t, [&](Term* s) {
    if (s->isVar()) {
      if (!seen.contains(s->id())) seen.add(s->id(), s);
      return Walk::Over;
    }
    if (s->knownGround()) return Walk::Over;
    if (lookups < kLookups && !varMemo.empty()) {
      ++lookups;
      auto hit = varMemo.find(s);
      if (hit != varMemo.end() && hit->second->link == nullptr) {
        Term* v = hit->second;
        if (!seen.contains(v->id())) seen.add(v->id(), v);
        Term* below;
        if (openArgs(s, below) == 1 && !below->isVar()) varMemo.emplace(below, v);
        return Walk::Over;
      }
    }
    if (chain) {
      // Two or more arguments that may hold variables: no single path.
      Term* sole;
      if (openArgs(s, sole) > 1) chain = false;
      else if (pending.size() < kRecorded) pending.push_back(s);
    }
    return Walk::Into;
  });
  if (chain && seen.size() == 1)
    for (Term* p : pending) varMemo.insert_or_assign(p, seen.begin()->second);
  return seen.size();
}

}  // namespace

VarMemoScope::VarMemoScope() { ++varMemoDepth; }

VarMemoScope::~VarMemoScope() {
  if (--varMemoDepth == 0) varMemo.clear();
}

size_t countVars(Term* t) {
  thread_local TermMap seen;
  seen.clear();
  if (varMemoDepth > 0) return countVarsMemo(t, seen);
  CollectVids_(t, seen);
  return seen.size();
}

bool isVariant(Term* a, Term* b) {
  thread_local TermMap forward, backward;
  forward.clear();
  backward.clear();
  return WalkPairs(a, b, [](Term* x, Term* y) {
    if (x->isVar() != y->isVar() || (!x->isVar() && x->id() != y->id())) return Walk::Stop;
    if (x->isVar()) {
      Term* fx = forward.find(x->id());
      Term* by = backward.find(y->id());
      if (!fx && !by) {
        forward.add(x->id(), y);
        backward.add(y->id(), x);
      } else if (fx != y || by != x) {
        return Walk::Stop;
      }
      return Walk::Over;
    }
    if (x == y || (x->knownGround() && y->knownGround() && Equals(x, y))) return Walk::Over;
    return Walk::Into;
  });
}

namespace {

// Whether general unifies with a copy of specific whose variables are frozen
// into distinct constants, without making that copy: general's variables are
// bound in a side table to subterms of specific, whose own variables stand
// for themselves. The side table keeps a variable shared by both terms apart,
// as the copy would. Nothing is bound.
bool matchFrozen(Term* general, Term* specific) {
  thread_local TermMap side;
  side.clear();
  return WalkPairs(general, specific, [](Term* g, Term* s) {
    if (g->isVar()) {
      Term* bound = side.find(g->id());
      if (!bound) {
        side.add(g->id(), s);
        return Walk::Over;
      }
      return Equals(bound, s) ? Walk::Over : Walk::Stop;
    }
    if (s->isVar() || g->id() != s->id()) return Walk::Stop;
    return Walk::Into;
  });
}

}  // namespace

bool Subsumes(Term* general, Term* specific) {
  // The copy would take one Id per distinct variable; take them all the
  // same, so the Ids a run hands out do not depend on this shortcut.
  SkipIds(static_cast<Id>(countVars(specific)));
  return matchFrozen(general, specific);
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
