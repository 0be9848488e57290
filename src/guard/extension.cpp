// The extension relation, walked with an explicit stack: the terms compared
// may be a million levels deep.
#include "guard/extension.h"

namespace zelko {

namespace {

constexpr uint8_t kOpen = 3;
// Pairs kept at most; past it pairs are compared again and charged.
constexpr size_t kMaxMemo = size_t{1} << 22;

Extension fold(Extension acc, Extension v) {
  if (acc == Extension::None || v == Extension::None) return Extension::None;
  return acc == Extension::Strict || v == Extension::Strict ? Extension::Strict : Extension::Same;
}

}  // namespace

uint8_t ExtensionMemo::visit(Term* g, Term* t, uint64_t& charge) {
  g = g->Deref();
  t = t->Deref();
  const bool free = storing > 0;  // inside a shared pair being compared
  if (!free) charge++;
  if (g == t) return static_cast<uint8_t>(Extension::Same);
  if (g->isVar() || t->isVar()) return static_cast<uint8_t>(Extension::None);
  if (t->args().empty())
    return static_cast<uint8_t>(g->args().empty() ? Extension::Same : Extension::Strict);
  if (g->id() != t->id()) return static_cast<uint8_t>(Extension::None);
  const bool shared = g->shared() && t->shared();
  if (shared) {
    if (auto it = memo.find({g, t}); it != memo.end()) return static_cast<uint8_t>(it->second);
  }
  const bool store = shared && memo.size() < kMaxMemo;
  stack.push_back({g, t, 0, Extension::Same, store});
  storing += store;
  return kOpen;
}

Extension ExtensionMemo::extends(Term* t, Term* g, uint64_t& charge) {
  stack.clear();
  storing = 0;
  uint8_t v = visit(g, t, charge);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (v != kOpen) {
      f.acc = fold(f.acc, static_cast<Extension>(v));
      f.next++;
    }
    if (f.acc == Extension::None || f.next == f.t->args().size()) {
      v = static_cast<uint8_t>(f.acc);
      if (f.store) {
        memo.emplace(std::pair{f.g, f.t}, f.acc);
        storing--;
      }
      stack.pop_back();
      continue;
    }
    Term* ga = f.g->args()[f.next];
    Term* ta = f.t->args()[f.next];
    v = visit(ga, ta, charge);
  }
  return static_cast<Extension>(v);
}

}  // namespace zelko
