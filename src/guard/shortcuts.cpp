// The guardedness walk's shortcuts: the clause index, the acyclic
// predicates, the renaming key.
#include "guard/shortcuts.h"

#include <algorithm>

#include "term/copy.h"

namespace zelko {

namespace {

// Needs heads with at least one argument. Heads with 2, 0 and 3 distinct variables give ids 0, 2,
// 2, 5, so passing over clause k skips ids[k + 1] - ids[k] Ids.
PredicateIndex makeIndex(const NodeTemplates& nts) {
  PredicateIndex p;
  p.ids.reserve(nts.size() + 1);
  p.ids.push_back(0);
  for (size_t k = 0; k < nts.size(); k++) {
    Term* head = nts[k]->Head;
    TermMap vars;
    CollectVids_(head, vars);
    p.ids.push_back(p.ids.back() + static_cast<int64_t>(vars.size()));
    Term* first = head->args()[0]->Deref();
    if (first->isVar())
      p.open.push_back(k);
    else
      p.byFirst[first->id()].push_back(k);
  }
  return p;
}

}  // namespace

ClauseIndex makeClauseIndex(const NodeTemplateMap& tmap) {
  ClauseIndex index;
  for (Id id : tmap.keys()) {
    const NodeTemplates& nts = tmap.at(id);
    // makeIndex reads the first argument of each head, so a predicate without arguments gets no
    // entry.
    if (nts.size() >= kIndexFrom && !nts[0]->Head->args().empty())
      index.preds.emplace(id, makeIndex(nts));
  }
  return index;
}

std::unordered_set<Id> acyclicPredicates(const NodeTemplateMap& tmap) {
  const CallComponents c = callComponents(tmap);
  std::unordered_map<size_t, size_t> sizes;
  for (const auto& [id, k] : c.of) sizes[k]++;
  std::unordered_set<Id> acyclic;
  for (Id id : tmap.keys()) {
    // A larger component means a cycle through another predicate. A component of one can still
    // call itself, so the bodies are searched for that below.
    if (sizes[c.of.at(id)] != 1) continue;
    const NodeTemplates& nts = tmap.at(id);
    if (std::none_of(nts.begin(), nts.end(), [id](const NodeTemplate* nt) {
          return std::any_of(nt->Body->And.begin(), nt->Body->And.end(),
                             [id](OrNode* b) { return b->Head->id() == id; });
        }))
      acyclic.insert(id);
  }
  return acyclic;
}

// Tarjan's algorithm with an explicit stack, since a chain of calls is as
// long as the program.
CallComponents callComponents(const NodeTemplateMap& tmap) {
  std::unordered_map<Id, std::vector<Id>> calls;
  for (Id id : tmap.keys())
    for (const NodeTemplate* nt : tmap.at(id))
      for (OrNode* body : nt->Body->And) calls[id].push_back(body->Head->id());
  struct Mark {
    size_t index, low;
    bool open;  // on the stack of the component being built
  };
  struct Frame {
    Id v;
    size_t edge;
  };
  std::unordered_map<Id, Mark> marks;
  std::vector<Id> open;
  std::vector<Frame> dfs;
  CallComponents result;
  size_t next = 0;
  auto enter = [&](Id v) {
    marks[v] = {next, next, true};
    next++;
    open.push_back(v);
    dfs.push_back({v, 0});
  };
  for (Id root : tmap.keys()) {
    if (marks.contains(root)) continue;
    enter(root);
    while (!dfs.empty()) {
      const Id v = dfs.back().v;
      // A predicate that is called but has no clauses gets an empty list here, and so a component
      // of its own. The reference stays valid because enter leaves calls alone.
      const std::vector<Id>& out = calls[v];
      if (dfs.back().edge < out.size()) {
        // The edge is advanced before enter pushes a frame, since a push may move the frames.
        const Id w = out[dfs.back().edge++];
        auto it = marks.find(w);
        if (it == marks.end())
          enter(w);
        else if (it->second.open)
          marks[v].low = std::min(marks[v].low, it->second.index);
        continue;
      }
      dfs.pop_back();
      const Mark m = marks[v];
      if (!dfs.empty()) {
        Mark& parent = marks[dfs.back().v];
        // Does what the return of a recursive call would. If p and q call each other, with indexes
        // 0 and 1, q's low falls to 0, so q closes no component and p takes both.
        parent.low = std::min(parent.low, m.low);
      }
      if (m.low != m.index) continue;
      const size_t component = result.count++;
      for (Id w = 0; w != v;) {
        w = open.back();
        open.pop_back();
        marks[w].open = false;
        result.of[w] = component;
      }
    }
  }
  return result;
}

std::string variantKey(Term* t) { return variantKey(std::span<Term* const>(&t, 1), SIZE_MAX); }

// Unshared f(X, Y, X) and f(U, V, U) both give f's Id, -1, -2, -1 and the end mark. No arity is
// written, as the symbol's Id fixes it.
std::string variantKey(std::span<Term* const> ts, size_t limit) {
  std::string key;
  auto put = [&key](int64_t code) {
    key.append(reinterpret_cast<const char*>(&code), sizeof code);
  };
  std::unordered_map<Id, int64_t> vars;
  std::vector<Term*> work;
  size_t nodes = 0;
  for (Term* t : ts) {
    work.push_back(t);
    while (!work.empty()) {
      // The count runs over the whole list. A finished key holds at least one end mark per term.
      if (++nodes > limit) return {};
      Term* s = work.back()->Deref();
      work.pop_back();
      if (s->isVar()) {
        put(-1 - vars.try_emplace(s->id(), static_cast<int64_t>(vars.size())).first->second);
      } else if (s->shared()) {
        // The tag keeps an address from being read as a symbol's Id.
        put(INT64_MIN);
        put(static_cast<int64_t>(reinterpret_cast<uintptr_t>(s)));
      } else {
        put(s->id());
        for (size_t i = s->args().size(); i-- > 0;) work.push_back(s->args()[i]);
      }
    }
    put(INT64_MIN + 1);  // ends one term of the list
  }
  return key;
}

uint64_t variantHash(Term* t, size_t limit, std::vector<Id>& vars, std::vector<Term*>& work) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto put = [&h](uint64_t code) { h = (h ^ code) * 0x100000001b3ull; };
  // Variables by order of first occurrence, as variantKey numbers them;
  // goals this small have few, so a list is enough.
  // Called at most levels of the walk: the lists are kept between calls.
  vars.clear();
  work.assign(1, t);
  size_t nodes = 0;
  while (!work.empty()) {
    if (++nodes > limit) return 0;
    Term* s = work.back()->Deref();
    work.pop_back();
    if (s->isVar()) {
      auto it = std::find(vars.begin(), vars.end(), s->id());
      // For a new variable the search ends at the list's end, so its code is the size plus one: X,
      // Y, X gives 1, 2, 1.
      put(static_cast<uint64_t>(it - vars.begin()) + 1);
      if (it == vars.end()) vars.push_back(s->id());
    } else if (s->shared()) {
      put(reinterpret_cast<uintptr_t>(s));
    } else {
      // The shift keeps small symbol Ids apart from variable codes: Id 1 gives 256, the first
      // variable 1.
      put(static_cast<uint64_t>(s->id()) << 8);
      for (size_t i = s->args().size(); i-- > 0;) work.push_back(s->args()[i]);
    }
  }
  // 0 means past the limit, so a finished walk never returns it.
  return h ? h : 1;
}

}  // namespace zelko
