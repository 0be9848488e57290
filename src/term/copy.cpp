// Term copies with an explicit work stack: terms may be a million levels deep.
#include "term/copy.h"

#include <vector>

namespace zelko {

namespace {

struct CopyItem {
  Term* src;
  Term** dst;
};

thread_local std::vector<CopyItem> copyStack;
thread_local std::vector<Term*> walkStack;

}  // namespace

Term* Copy_(Term* t, TermMap& tmap, Region& r) {
  Term* result = nullptr;
  std::vector<CopyItem>& work = copyStack;
  size_t base = work.size();  // Copy_ may be re-entered from a caller's loop
  work.push_back({t, &result});
  while (work.size() > base) {
    CopyItem item = work.back();
    work.pop_back();
    Term* s = item.src->Deref();
    if (s->isVar()) {
      Term* v = tmap.find(s->id());
      if (!v) {
        v = NewVariable(r);
        tmap.add(s->id(), v);
      }
      *item.dst = v;
      continue;
    }
    size_t n = s->args.size();
    Term* c = NewSymbolCell((s->cell & kIdMask) | 1, n, r);
    *item.dst = c;
    // Right to left: the leftmost argument pops first and takes the lower Ids.
    for (size_t i = n; i-- > 0;) work.push_back({s->args[i], &c->args[i]});
  }
  return result;
}

Term* Copy(Term* t, Region& r) {
  TermMap m;
  return Copy_(t, m, r);
}

void CollectVids_(Term* t, TermMap& tmap) {
  std::vector<Term*>& work = walkStack;
  size_t base = work.size();
  work.push_back(t);
  while (work.size() > base) {
    Term* s = work.back()->Deref();
    work.pop_back();
    if (s->isVar()) {
      if (!tmap.contains(s->id())) tmap.add(s->id(), s);
      continue;
    }
    for (size_t i = s->args.size(); i-- > 0;) work.push_back(s->args[i]);
  }
}

void CollectPids_(Term* t, PidCountMap& counts) {
  std::vector<Term*>& work = walkStack;
  size_t base = work.size();
  work.push_back(t);
  while (work.size() > base) {
    Term* s = work.back();
    work.pop_back();
    if (s->isVar()) continue;
    counts[s->id()]++;
    for (size_t i = s->args.size(); i-- > 0;) work.push_back(s->args[i]);
  }
}

}  // namespace zelko
