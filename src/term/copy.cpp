// Term copies with an explicit work stack: terms may be a million levels deep.
#include "term/copy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "term/walk.h"

namespace zelko {

namespace {

using scratchdetail::CopyItem;

// A copy takes its pieces from the region's free span kept in locals: the
// region's own pointer, behind a reference, would be stored and loaded
// again for every piece, since any store the copy makes might alias it.
// The pieces and their addresses are those Region::allocate would give.
struct Refilled {
  Term* piece;
  Region::Span span;
};
[[gnu::noinline]] Refilled refill(Region& r, char* cur, size_t bytes) {
  r.resume(cur);
  void* p = r.allocate(bytes, alignof(Term));
  return {static_cast<Term*>(p), r.span()};
}

// A piece of the span cur..end, a local pair of the caller's (as an object
// with methods the span was spilled to the stack). bytes: a multiple of
// Term's alignment.
[[gnu::always_inline]] inline Term* take(Region& r, char*& cur, char*& end, size_t bytes) {
  if (static_cast<size_t>(end - cur) < bytes) [[unlikely]] {
    Refilled f = refill(r, cur, bytes);
    cur = f.span.cur;
    end = f.span.end;
    return f.piece;
  }
  Term* t = reinterpret_cast<Term*>(cur);
  cur += bytes;
  return t;
}

Region::Span alignedSpan(const Region& r) {
  Region::Span s = r.span();
  uintptr_t at = (reinterpret_cast<uintptr_t>(s.cur) + (alignof(Term) - 1)) &
                 ~static_cast<uintptr_t>(alignof(Term) - 1);
  if (at > reinterpret_cast<uintptr_t>(s.end)) return {s.end, s.end};
  return {reinterpret_cast<char*>(at), s.end};
}

}  // namespace

Term* Copy_(TermScratch& scratch, Term* t, TermMap& tmap, Region& r) {
  Term* result = nullptr;
  std::vector<CopyItem>& work = scratch.copyStack;
  size_t base = work.size();  // Copy_ may be re-entered from a caller's loop
  Region::Span span = alignedSpan(r);
  char* cur = span.cur;
  char* end = span.end;
  Term* src = t;
  Term** dst = &result;
  for (;;) {
    Term* s = src->Deref();
    if (s->isVar()) {
      Term* v = tmap.find(s->id());
      if (!v) {
        v = MakeVariableAt(take(r, cur, end, sizeof(Term)));
        tmap.add(s->id(), v);
      }
      *dst = v;
    } else if (s->shared()) {
      *dst = s;
    } else {
      size_t n = s->args().size();
      Term* c = MakeSymbolAt(take(r, cur, end, sizeof(Term) + n * sizeof(Term*)),
                             (s->cell & (kIdMask | kGroundBit)) | 1, n);
      *dst = c;
      if (n > 0) {
        // The first argument is copied next, the others wait right to left,
        // so the leftmost pending one pops first and takes the lower Ids.
        for (size_t i = n; i-- > 1;) work.push_back({s->args()[i], &c->args()[i]});
        src = s->args()[0];
        dst = &c->args()[0];
        continue;
      }
    }
    if (work.size() == base) break;
    src = work.back().src;
    dst = work.back().dst;
    work.pop_back();
  }
  r.resume(cur);
  return result;
}

namespace {

// The tags of a marked link word: the link holds the copy, the variable
// was met in the head being copied, and the copy is a preset value (not a
// fresh variable).
constexpr uintptr_t kMarked = 1;
constexpr uintptr_t kMet = 2;
constexpr uintptr_t kPreset = 4;
constexpr uintptr_t kTags = kMarked | kMet | kPreset;
static_assert(alignof(Term) > kTags);

inline uintptr_t linkWord(const Term* v) { return reinterpret_cast<uintptr_t>(v->link); }
inline Term* markedCopy(const Term* v) { return reinterpret_cast<Term*>(linkWord(v) & ~kTags); }

using scratchdetail::LinkedStack;

}  // namespace

// Every child copy makes one LinkedCopy: its lists take over the scratch's
// storage from one to the next instead of growing anew.
LinkedCopy::LinkedCopy(TermScratch& s) : scratch(s), outer(s.liveCopy) {
  s.liveCopy = this;
  marked.swap(s.spareMarked);
  presetTo.swap(s.sparePresetTo);
  met.swap(s.spareMet);
  presetVars.swap(s.sparePresetVars);
}

LinkedCopy::~LinkedCopy() {
  release();
  met.clear();
  presetTo.clear();
  marked.swap(scratch.spareMarked);
  presetTo.swap(scratch.sparePresetTo);
  met.swap(scratch.spareMet);
  presetVars.swap(scratch.sparePresetVars);
  scratch.liveCopy = outer;
}

void LinkedCopy::preset(Term* var, Term* to) {
  var->link = reinterpret_cast<Term*>(reinterpret_cast<uintptr_t>(to) | kMarked | kPreset);
  marked.push_back(var);
  if (to->isVar()) presetTo.push_back(to);
  injective = -1;
}

void LinkedCopy::release() {
  for (Term* v : marked) v->link = nullptr;
  marked.clear();
}

void ReleaseLinkedCopy(TermScratch& s) {
  for (LinkedCopy* c = s.liveCopy; c; c = c->outer) c->release();
}

bool LinkedCopy::presetsInjective() {
  if (injective < 0) {
    std::vector<Term*> to = presetTo;
    std::sort(to.begin(), to.end());
    injective = std::adjacent_find(to.begin(), to.end()) == to.end();
  }
  return injective != 0;
}

template <bool Track>
Term* LinkedCopy::run(Term* t, Region& r) {
  Term* result = nullptr;
  LinkedStack& work = scratch.linkedStack;
  Region::Span span = alignedSpan(r);
  char* cur = span.cur;
  char* end = span.end;
  size_t sp = 0;  // never re-entered: the stack is this copy's alone
  Term* src = t;
  Term** dst = &result;
  for (;;) {
    Term* s = src;
    // Bindings are followed to a symbol, a marked variable or an unbound one.
    while (s->isVar()) {
      uintptr_t l = linkWord(s);
      if (l == 0) {
        Term* v = MakeVariableAt(take(r, cur, end, sizeof(Term)));
        s->link = reinterpret_cast<Term*>(reinterpret_cast<uintptr_t>(v) | kMarked |
                                          (Track ? kMet : 0));
        marked.push_back(s);
        if constexpr (Track) met.push_back(s);
        *dst = v;
        goto next;
      }
      if (l & kMarked) {
        Term* to = markedCopy(s);
        if constexpr (Track) {
          if (!(l & kMet)) {
            s->link = reinterpret_cast<Term*>(l | kMet);
            met.push_back(s);
            // A preset value that is no variable: the copy is an instance.
            if (!to->isVar()) renaming = false;
          }
        }
        *dst = to;
        goto next;
      }
      s = s->link;
    }
    if (s->shared()) {
      *dst = s;
    } else {
      size_t n = s->args().size();
      Term* c = MakeSymbolAt(take(r, cur, end, sizeof(Term) + n * sizeof(Term*)),
                             (s->cell & (kIdMask | kGroundBit)) | 1, n);
      *dst = c;
      if (n > 0) {
        Term** from = reinterpret_cast<Term**>(s + 1);
        Term** to = reinterpret_cast<Term**>(c + 1);
        work.reserve(sp, n - 1);
        CopyItem* w = work.items + sp;
        for (size_t i = n; i-- > 1; ++w) {
          w->src = from[i];
          w->dst = &to[i];
        }
        sp += n - 1;
        src = from[0];
        dst = &to[0];
        continue;
      }
    }
  next:
    if (sp == 0) break;
    --sp;
    src = work.items[sp].src;
    dst = work.items[sp].dst;
  }
  r.resume(cur);
  return result;
}

Term* LinkedCopy::copy(Term* t, Region& r) { return run<false>(t, r); }

Term* LinkedCopy::copyHead(Term* t, Region& r, Renaming& out) {
  met.clear();
  renaming = true;
  Term* h = run<true>(t, r);
  bool same = renaming;
  // Fresh copies are distinct; two source variables can share a copy only
  // through presets that share a value.
  if (same && met.size() > 1 && !presetsInjective()) {
    std::vector<Term*> to;
    to.reserve(met.size());
    for (const Term* v : met) to.push_back(markedCopy(v));
    std::sort(to.begin(), to.end());
    same = std::adjacent_find(to.begin(), to.end()) == to.end();
  }
  for (Term* v : met) v->link = reinterpret_cast<Term*>(linkWord(v) & ~kMet);
  out = {same, same ? met.size() : countHeadVars()};
  return h;
}

size_t LinkedCopy::countHeadVars() {
  // Every variable of the copy is the fresh copy of a variable met (each
  // its own), or lies in the preset value of one: those may share.
  size_t fresh = 0;
  std::vector<Term*>& vars = presetVars;
  vars.clear();
  for (const Term* v : met) {
    if (!(linkWord(v) & kPreset)) {
      ++fresh;
      continue;
    }
    Term* to = markedCopy(v);
    if (to->isVar() && !to->link) {
      vars.push_back(to);
      continue;
    }
    WalkTermLinks(to, [&vars](Term* s) {
      if (!s->isVar()) return s->knownGround() ? Walk::Over : Walk::Into;
      // A marked variable is unbound: the mark is this copy's.
      if (!s->link || (linkWord(s) & kMarked)) {
        vars.push_back(s);
        return Walk::Over;
      }
      return Walk::Into;
    });
  }
  if (vars.size() > 1) {
    std::sort(vars.begin(), vars.end());
    vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
  }
  return fresh + vars.size();
}

Term* Copy(TermScratch& s, Term* t, Region& r) {
  // One per candidate test: the map keeps its storage (Copy_ never calls
  // Copy).
  TermMap& m = s.copyMap;
  m.clear();
  return Copy_(s, t, m, r);
}

void CollectVids_(Term* t, TermMap& tmap) {
  WalkTerm(t, [&tmap](Term* s) {
    if (s->isVar()) {
      if (!tmap.contains(s->id())) tmap.add(s->id(), s);
      return Walk::Over;
    }
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
}

void CollectPids_(Term* t, PidCountMap& counts) {
  // A bound variable counts nothing: its link is not followed.
  WalkTermLinks(t, [&counts](Term* s) {
    if (s->isVar()) return Walk::Over;
    counts[s->id()]++;
    return Walk::Into;
  });
}

}  // namespace zelko
