// Term copies with an explicit work stack: terms may be a million levels deep.
#include "term/copy.h"

#include <vector>

#include "term/walk.h"

namespace zelko {

namespace {

struct CopyItem {
  Term* src;
  Term** dst;
};

thread_local std::vector<CopyItem> copyStack;

}  // namespace

Term* Copy_(Term* t, TermMap& tmap, Region& r) {
  Term* result = nullptr;
  std::vector<CopyItem>& work = copyStack;
  size_t base = work.size();  // Copy_ may be re-entered from a caller's loop
  Term* src = t;
  Term** dst = &result;
  for (;;) {
    Term* s = src->Deref();
    if (s->isVar()) {
      Term* v = tmap.find(s->id());
      if (!v) {
        v = NewVariable(r);
        tmap.add(s->id(), v);
      }
      *dst = v;
    } else if (s->shared()) {
      *dst = s;
    } else {
      size_t n = s->args().size();
      Term* c = NewSymbolCell((s->cell & (kIdMask | kGroundBit)) | 1, n, r);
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
  return result;
}

Term* Copy(Term* t, Region& r) {
  TermMap m;
  return Copy_(t, m, r);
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
