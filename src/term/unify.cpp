// Unification and its relatives, walked with explicit stacks in the
// recursive order (left to right, stopping at the first failure).
#include "term/unify.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "term/copy.h"
#include "term/limits.h"
#include "term/walk.h"

namespace zelko {

namespace {

// How a unification treats a variable bound to a term that contains it.
enum class Occurs {
  Check,      // refuses the binding: the unification fails
  Pure,       // allows it; the caller undoes every binding
  Kept,       // allows it, but the bindings stay: a cycle is reported
};

[[noreturn]] void cyclicTerm(Term* var) {
  std::string msg = "zelko: a unification binds ";
  AppendName(msg, var);
  msg += " to a term that contains it, which makes a cyclic term: -occurscheck=false allows "
         "that, but zelko cannot copy or print cyclic terms; run without -occurscheck=false\n";
  Fatal(Stop::CyclicTerm, msg);
}

// Core of every unification: bound variables are pushed on trail in the
// order they are bound. Leaves bindings in place on failure.
// Variables with Ids above freshAbove are fresh in the sense of
// UnifiableFresh; none are by default.
bool unifyCore(TermScratch& s, Term* x, Term* y, std::vector<Term*>& trail, Occurs mode,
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
  scratchdetail::PairSet& seenPairs = s.seenPairs;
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

bool unifyUndo(TermScratch& s, Term* t1, Term* t2, Occurs mode, bool keepOnSuccess,
               Id freshAbove = std::numeric_limits<Id>::max()) {
  std::vector<Term*>& trail = s.trail;
  size_t base = trail.size();
  bool ok = unifyCore(s, t1, t2, trail, mode, freshAbove);
  if (!ok || !keepOnSuccess)
    for (size_t i = base; i < trail.size(); i++) trail[i]->link = nullptr;
  trail.resize(base);
  return ok;
}

bool gOccursCheck = true;

Occurs configured(bool keep) {
  return gOccursCheck ? Occurs::Check : keep ? Occurs::Kept : Occurs::Pure;
}

}  // namespace

void SetOccursCheck(bool on) { gOccursCheck = on; }
bool OccursCheck() { return gOccursCheck; }

bool UnifyMap_(TermScratch& s, Term* t1, Term* t2, TermMap& tmap, bool occurscheck) {
  std::vector<Term*>& trail = s.trail;
  size_t base = trail.size();
  bool ok = unifyCore(s, t1, t2, trail, occurscheck ? Occurs::Check : Occurs::Kept);
  for (size_t i = base; i < trail.size(); i++) tmap.set(trail[i]->id(), trail[i]);
  trail.resize(base);
  return ok;
}

bool Unify(TermScratch& s, Term* t1, Term* t2) {
  return unifyUndo(s, t1, t2, configured(true), true);
}
bool Unifiable(TermScratch& s, Term* t1, Term* t2) {
  return unifyUndo(s, t1, t2, configured(false), false);
}
bool UnifiableNoCheck(TermScratch& s, Term* t1, Term* t2) {
  return unifyUndo(s, t1, t2, Occurs::Pure, false);
}
bool UnifiableFresh(TermScratch& s, Term* t1, Term* t2, Id freshAbove) {
  return unifyUndo(s, t1, t2, configured(false), false, freshAbove);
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

// The distinct unbound variables below a node: how many, and the range of
// their Ids. An entry holds as long as the variables below its node keep
// their bindings: within a VarMemoScope (an unrolling) the goals counted are
// only ever bound by pure tests, undone before the next count, and fresh
// variables are bound once, when they are made. Node addresses must not be
// reused while an entry lives, so the memo is emptied when the outermost
// scope ends.
using scratchdetail::VarCount;

// Smaller subterms are counted again rather than kept: a lookup costs about
// as much as walking them.
constexpr size_t kMemoFrom = 64;
size_t exactCount(TermScratch& s, Term* t) {
  TermMap& seen = s.seen;
  seen.clear();
  CollectVids_(t, seen);
  return seen.size();
}

// countVars with the memo. An unrolling counts the variables of each new
// goal, which is mostly the goal before it seen through a binding (a
// million levels of s(s(...X...)), or a goal that gains a fresh variable
// at every level, p(c(Z, c(Z', ...)))): the count of a node is put
// together from its arguments' counts, which the earlier counts left in
// the memo, so a level costs its new nodes only. Arguments whose Id ranges
// are disjoint share no variable and their counts add up; where two
// overlap, the goal is counted whole, as without the memo.
size_t countVarsMemo(TermScratch& scratch, Term* root) {
  using Frame = scratchdetail::MemoFrame;
  std::vector<Frame>& stack = scratch.memoFrames;
  auto& varMemo = scratch.varMemo;
  const size_t base = stack.size();
  // A subterm's count when it needs no walk. Only nodes reached through a
  // binding are looked up: that is how a goal reaches an earlier one.
  auto leaf = [&varMemo](Term* raw, Term* a, VarCount& out) {
    if (a->isVar()) {
      out = {1, a->id(), a->id(), 0};
      return true;
    }
    if (a->knownGround()) {
      out = {};
      return true;
    }
    if (raw == a) return false;
    auto hit = varMemo.find(a);
    if (hit == varMemo.end()) return false;
    out = hit->second;
    return true;
  };
  // Adds an argument's count to its parent's; false when they overlap.
  auto merge = [](VarCount& acc, const VarCount& c) {
    acc.nodes += c.nodes;
    if (c.count == 0) return true;
    if (acc.count == 0) {
      acc = {c.count, c.lo, c.hi, acc.nodes};
      return true;
    }
    if (!(c.lo > acc.hi || c.hi < acc.lo)) return false;
    acc = {acc.count + c.count, std::min(acc.lo, c.lo), std::max(acc.hi, c.hi), acc.nodes};
    return true;
  };
  VarCount c;
  Term* t = root->Deref();
  if (leaf(root, t, c)) return c.count;
  stack.push_back({t, 0, {0, 0, 0, 1}});
  while (stack.size() > base) {
    Frame& f = stack.back();
    if (f.next < f.s->args().size()) {
      Term* raw = f.s->args()[f.next++];
      Term* a = raw->Deref();
      if (!leaf(raw, a, c)) {
        stack.push_back({a, 0, {0, 0, 0, 1}});
        continue;
      }
      if (merge(f.acc, c)) continue;
    } else {
      Term* s = f.s;
      VarCount done = f.acc;
      stack.pop_back();
      if (done.nodes >= kMemoFrom) varMemo.emplace(s, done);
      if (stack.size() == base) return done.count;
      if (merge(stack.back().acc, done)) continue;
    }
    // Two arguments may share a variable.
    stack.resize(base);
    return exactCount(scratch, t);
  }
  return 0;
}

}  // namespace

VarMemoScope::VarMemoScope(TermScratch& s) : scratch(s) { ++s.varMemoDepth; }

VarMemoScope::~VarMemoScope() {
  if (--scratch.varMemoDepth == 0) scratch.varMemo.clear();
}

size_t countVars(TermScratch& s, Term* t) {
  return s.varMemoDepth > 0 ? countVarsMemo(s, t) : exactCount(s, t);
}

bool isVariant(TermScratch& s, Term* a, Term* b) {
  TermMap& forward = s.forward;
  TermMap& backward = s.backward;
  forward.clear();
  backward.clear();
  return WalkPairs(a, b, [&forward, &backward](Term* x, Term* y) {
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
bool matchFrozen(TermScratch& scratch, Term* general, Term* specific) {
  TermMap& side = scratch.side;
  side.clear();
  return WalkPairs(general, specific, [&side](Term* g, Term* s) {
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

bool Subsumes(TermScratch& s, Term* general, Term* specific) {
  if (!ShortcutOn(IdSkip::FrozenCopy)) {
    // The copy itself, frozen; general is matched against it, so a shared
    // template is never bound.
    Term* frozen = Copy(s, specific, s.region);
    NumberVars(frozen, s.region);
    return matchFrozen(s, general, frozen);
  }
  // The copy would take one Id per distinct variable; take them all the
  // same, so the Ids a run hands out do not depend on this shortcut.
  const Id ids = static_cast<Id>(countVars(s, specific));
  SkipIds(IdSkip::FrozenCopy, ids);
  CheckSkip(IdSkip::FrozenCopy, ids, [&] { Copy(s, specific, s.region); });
  return matchFrozen(s, general, specific);
}

bool IsInstance(TermScratch& s, Term* general, Term* specific) {
  return matchFrozen(s, general, specific);
}

TermMap TermSubstitutions(TermScratch& s, Term* t1, Term* t2) {
  TermMap result;
  TermSubstitutions(s, t1, t2, result);
  return result;
}

void TermSubstitutions(TermScratch& s, Term* t1, Term* t2, TermMap& result) {
  TermMap& vars = s.vars;  // one per candidate: keeps its storage
  vars.clear();
  CollectVids_(t1, vars);
  TermSubstitutions(s, t1, vars, t2, result);
}

void TermSubstitutions(TermScratch& s, Term* t1, const TermMap& t1Vars, Term* t2, TermMap& result) {
  result.clear();
  Unify(s, t1, Copy(s, t2, s.region));
  for (const auto& [id, v] : t1Vars)
    if (v->link) result.add(id, v->link->Deref());
  // Only t1's variables were bound in t1: it is as it was, and its
  // variables are the same for the next head.
  t1Vars.Unlink();
}

}  // namespace zelko
