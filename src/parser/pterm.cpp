// Printing and conversion of parse records, with explicit stacks: a term
// may be nested a million levels deep.
#include "parser/pterm.h"

#include <vector>

namespace zelko {

namespace {

struct PrintFrame {
  const Pterm* t;
  size_t next;
};

struct ConvertItem {
  const Pterm* src;
  Term** dst;
};

bool isVariable(std::string_view name) {
  return !name.empty() && isVariableName(std::string(name.substr(0, 1)));
}

}  // namespace

void AppendString(std::string& out, const Pterm* root) {
  std::vector<PrintFrame> stack;
  const Pterm* t = root;
  for (;;) {
    out.append(t->Name);
    if (!t->Args.empty()) {
      out += '(';
      stack.push_back({t, 0});
      t = t->Args[0];
      continue;
    }
    for (;;) {
      if (stack.empty()) return;
      PrintFrame& f = stack.back();
      if (++f.next < f.t->Args.size()) {
        out += ',';
        t = f.t->Args[f.next];
        break;
      }
      out += ')';
      stack.pop_back();
    }
  }
}

void AppendString(std::string& out, Pterms ts) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (i > 0) out += ',';
    AppendString(out, ts[i]);
  }
}

std::string String(const Pterm* t) {
  std::string s;
  AppendString(s, t);
  return s;
}

std::string String(Pterms ts) {
  std::string s;
  AppendString(s, ts);
  return s;
}

std::string String(const Prule* r) {
  std::string s;
  if (r->Head) AppendString(s, r->Head);
  if (!r->Body.empty()) {
    s += r->Head ? " :- " : ":- ";
    AppendString(s, r->Body);
  }
  s += '.';
  return s;
}

Term* makeTermM(const Pterm* pt, PnameMap& pmap, VnameMap& vmap, Region& r) {
  Term* result = nullptr;
  std::vector<ConvertItem> work;
  work.push_back({pt, &result});
  while (!work.empty()) {
    ConvertItem item = work.back();
    work.pop_back();
    const Pterm* p = item.src;
    if (isVariable(p->Name)) {
      auto [it, fresh] = vmap.try_emplace(std::string(p->Name), nullptr);
      if (fresh) it->second = NewVariable(r);
      *item.dst = it->second;
      continue;
    }
    size_t n = p->Args.size();
    auto [it, fresh] = pmap.try_emplace(ptermKey{std::string(p->Name), static_cast<int64_t>(n)}, 0);
    if (fresh) it->second = NewId();
    Term* t = NewSymbol(it->second, n, r);
    *item.dst = t;
    // Right to left: the leftmost argument pops first and takes the lower Ids.
    for (size_t i = n; i-- > 0;) work.push_back({p->Args[i], &t->args()[i]});
  }
  // Ground subterms of the program and the query are never copied again.
  MarkGround(result, &r == &RunRegion());
  return result;
}

}  // namespace zelko
