// The abstract goals: terms of the walk with their subterms below a depth
// replaced by "any term". Unification is the walk's, with "any" unifying
// with everything and binding what it meets to "any"; a variable that a
// cut-off subterm held becomes "any" wherever it occurs, so a variable left
// in an abstract goal is an unbound variable of every goal it stands for.
// Fixpoints are ignored (they only end branches) and so is the loop test's
// rule on parent clauses (it only leaves loops out): the abstract goals
// cover more than the walk meets, never less.
#include "guard/abstract.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "guard/shortcuts.h"

namespace zelko {

namespace {

constexpr int32_t kNone = -1;

struct Node {
  enum Kind : uint8_t { Var, Sym, Any };
  Kind kind;
  Id id = 0;           // Sym
  int32_t link = kNone;  // Var: what it is bound to
  uint32_t nargs = 0;  // Sym
  uint32_t args = 0;   // Sym: first argument in argv
};

// The terms of one resolution step: a goal decoded and a clause renamed.
class Store {
 public:
  explicit Store(size_t maxNodes) : maxNodes(maxNodes) {}

  bool full() const { return nodes.size() > maxNodes; }

  int32_t any() { return push({Node::Any}); }
  int32_t var() { return push({Node::Var}); }

  // A program term; vars maps its variables to the store's, so that the
  // head and the body of one clause share them.
  int32_t fromTerm(Term* t, std::unordered_map<Id, int32_t>& vars) {
    struct Frame {
      Term* t;
      int32_t at;  // argv slot to fill, or kNone for the root
    };
    int32_t root = kNone;
    std::vector<Frame> work{{t, kNone}};
    while (!work.empty() && !full()) {
      auto [s, at] = work.back();
      work.pop_back();
      s = s->Deref();
      int32_t n;
      if (s->isVar()) {
        auto [it, fresh] = vars.try_emplace(s->id(), 0);
        if (fresh) it->second = var();
        n = it->second;
      } else {
        n = sym(s->id(), s->args().size());
        const uint32_t first = nodes[static_cast<size_t>(n)].args;
        for (size_t i = s->args().size(); i-- > 0;)
          work.push_back({s->args()[i], static_cast<int32_t>(first + i)});
      }
      if (at == kNone)
        root = n;
      else
        argv[static_cast<size_t>(at)] = n;
    }
    return root;
  }

  // An abstract goal from its code (encode).
  int32_t decode(const std::vector<int64_t>& code) {
    std::vector<int32_t> vars;
    size_t pos = 0;
    int32_t root = kNone;
    std::vector<int32_t> slots{kNone};
    while (!slots.empty()) {
      const int32_t at = slots.back();
      slots.pop_back();
      const int64_t tag = code[pos++];
      int32_t n;
      if (tag == kAnyCode) {
        n = any();
      } else if (tag < 0) {
        const auto k = static_cast<size_t>(-1 - tag);
        if (k == vars.size()) vars.push_back(var());
        n = vars[k];
      } else {
        const auto nargs = static_cast<size_t>(code[pos++]);
        n = sym(static_cast<Id>(tag), nargs);
        const uint32_t first = nodes[static_cast<size_t>(n)].args;
        for (size_t i = nargs; i-- > 0;) slots.push_back(static_cast<int32_t>(first + i));
      }
      if (at == kNone)
        root = n;
      else
        argv[static_cast<size_t>(at)] = n;
    }
    return root;
  }

  // The code of t as a goal, cut below depth: the same code for goals that
  // are renamings of each other.
  std::vector<int64_t> encode(int32_t t, size_t depth) {
    // Variables met below the cut stand for parts of "any" terms.
    std::unordered_set<int32_t> lost;
    walk(t, [&](int32_t n, size_t d) {
      if (d > depth && nodes[static_cast<size_t>(n)].kind == Node::Var) lost.insert(n);
    });
    std::vector<int64_t> code;
    std::unordered_map<int32_t, int64_t> names;
    struct Frame {
      int32_t n;
      size_t d;
    };
    std::vector<Frame> work{{t, 0}};
    while (!work.empty()) {
      auto [n, d] = work.back();
      work.pop_back();
      n = deref(n);
      const Node& x = nodes[static_cast<size_t>(n)];
      if (d > depth || x.kind == Node::Any || (x.kind == Node::Var && lost.contains(n))) {
        code.push_back(kAnyCode);
      } else if (x.kind == Node::Var) {
        code.push_back(-1 - names.try_emplace(n, static_cast<int64_t>(names.size())).first->second);
      } else {
        code.push_back(static_cast<int64_t>(x.id));
        code.push_back(static_cast<int64_t>(x.nargs));
        for (size_t i = x.nargs; i-- > 0;) work.push_back({argv[x.args + i], d + 1});
      }
    }
    return code;
  }

  // Unifies as the walk does, "any" with everything. A variable that would
  // be bound to a term holding it becomes "any": without the occurs check
  // it would stand for an infinite term.
  bool unify(int32_t a, int32_t b) {
    std::vector<std::pair<int32_t, int32_t>> work{{a, b}};
    while (!work.empty()) {
      auto [x, y] = work.back();
      work.pop_back();
      x = deref(x);
      y = deref(y);
      if (x == y) continue;
      if (nodes[static_cast<size_t>(y)].kind == Node::Var) std::swap(x, y);
      if (nodes[static_cast<size_t>(x)].kind == Node::Var) {
        const int32_t to = occurs(x, y) ? any() : y;
        nodes[static_cast<size_t>(x)].link = to;
        continue;
      }
      const Node& nx = nodes[static_cast<size_t>(x)];
      const Node& ny = nodes[static_cast<size_t>(y)];
      if (nx.kind == Node::Any || ny.kind == Node::Any) {
        const Node& s = nx.kind == Node::Any ? ny : nx;
        if (s.kind == Node::Sym) {
          const int32_t top = nx.kind == Node::Any ? x : y;
          for (uint32_t i = 0; i < s.nargs; i++) work.push_back({top, argv[s.args + i]});
        }
      } else {
        if (nx.id != ny.id || nx.nargs != ny.nargs) return false;
        for (uint32_t i = 0; i < nx.nargs; i++)
          work.push_back({argv[nx.args + i], argv[ny.args + i]});
      }
    }
    return true;
  }

  // Whether a loop test of the abstract goal g against an entry resolved
  // with a clause whose head is h finds a reduct in every goal g stands
  // for: a place where h has a term with arguments (so has the entry) and g
  // a variable or a constant, through equal symbols.
  bool reduces(Term* h, int32_t g) {
    std::vector<std::pair<Term*, int32_t>> work;
    for (size_t i = 0; i < h->args().size(); i++)
      work.push_back({h->args()[i], argv[nodes[static_cast<size_t>(g)].args + i]});
    while (!work.empty()) {
      auto [s, n] = work.back();
      work.pop_back();
      s = s->Deref();
      if (s->isVar() || s->args().empty()) continue;
      n = deref(n);
      const Node& x = nodes[static_cast<size_t>(n)];
      if (x.kind == Node::Var || (x.kind == Node::Sym && x.nargs == 0)) return true;
      if (x.kind == Node::Any || x.id != s->id()) continue;
      for (size_t i = 0; i < s->args().size(); i++) work.push_back({s->args()[i], argv[x.args + i]});
    }
    return false;
  }

 private:
  static constexpr int64_t kAnyCode = INT64_MIN;

  int32_t push(Node n) {
    nodes.push_back(n);
    return static_cast<int32_t>(nodes.size() - 1);
  }
  int32_t sym(Id id, size_t nargs) {
    Node n{Node::Sym, id};
    n.nargs = static_cast<uint32_t>(nargs);
    n.args = static_cast<uint32_t>(argv.size());
    argv.resize(argv.size() + nargs, kNone);
    return push(n);
  }
  int32_t deref(int32_t n) const {
    while (nodes[static_cast<size_t>(n)].kind == Node::Var && nodes[static_cast<size_t>(n)].link != kNone)
      n = nodes[static_cast<size_t>(n)].link;
    return n;
  }
  bool occurs(int32_t v, int32_t t) {
    bool found = false;
    walk(t, [&](int32_t n, size_t) { found = found || n == v; });
    return found;
  }
  // Calls f on every node of t, dereferenced, with its depth below t.
  template <class F>
  void walk(int32_t t, F f) {
    std::vector<std::pair<int32_t, size_t>> work{{t, 0}};
    while (!work.empty()) {
      auto [n, d] = work.back();
      work.pop_back();
      n = deref(n);
      f(n, d);
      const Node& x = nodes[static_cast<size_t>(n)];
      if (x.kind == Node::Sym)
        for (uint32_t i = 0; i < x.nargs; i++) work.push_back({argv[x.args + i], d + 1});
    }
  }

  std::vector<Node> nodes;
  std::vector<int32_t> argv;
  size_t maxNodes;
};

std::string keyOf(const std::vector<int64_t>& code) {
  return {reinterpret_cast<const char*>(code.data()), code.size() * sizeof(int64_t)};
}

}  // namespace

bool LoopsAlwaysReduce(const NodeTemplateMap& tmap, const AbstractLimits& limits) {
  const CallComponents components = callComponents(tmap);
  // The clauses of a predicate that a loop can start from: those whose
  // body calls back into the predicate's component.
  std::unordered_map<Id, std::vector<const NodeTemplate*>> looping;
  for (Id id : tmap.keys())
    for (const NodeTemplate* nt : tmap.at(id))
      for (OrNode* b : nt->Body->And)
        if (components.of.at(b->Head->id()) == components.of.at(id)) {
          looping[id].push_back(nt);
          break;
        }

  std::unordered_set<std::string> seen;
  std::deque<std::vector<int64_t>> work;
  size_t nodes = 0;
  auto add = [&](std::vector<int64_t> code) {
    nodes += code.size();
    if (seen.insert(keyOf(code)).second) work.push_back(std::move(code));
  };
  // The walk of every clause starts at a copy of its head; a fact's ends
  // there.
  for (Id id : tmap.keys())
    for (const NodeTemplate* nt : tmap.at(id)) {
      if (nt->Body->And.empty()) continue;
      Store s(limits.nodes);
      std::unordered_map<Id, int32_t> vars;
      const int32_t head = s.fromTerm(nt->Head, vars);
      if (s.full()) return false;
      add(s.encode(head, limits.depth));
    }

  while (!work.empty()) {
    if (seen.size() > limits.goals || nodes > limits.nodes) return false;
    const std::vector<int64_t> code = std::move(work.front());
    work.pop_front();
    const Id pred = static_cast<Id>(code[0]);
    for (const NodeTemplate* nt : tmap.at(pred)) {
      if (nt->Body->And.empty()) continue;
      Store s(limits.nodes);
      const int32_t goal = s.decode(code);
      std::unordered_map<Id, int32_t> vars;
      const int32_t head = s.fromTerm(nt->Head, vars);
      if (s.full()) return false;
      if (!s.unify(goal, head)) continue;
      for (OrNode* b : nt->Body->And) {
        const int32_t body = s.fromTerm(b->Head, vars);
        if (s.full()) return false;
        // A loop through the callee passes through this clause only when
        // the callee can call back into it.
        const Id callee = b->Head->id();
        if (auto it = looping.find(callee);
            it != looping.end() && components.of.at(callee) == components.of.at(pred))
          for (const NodeTemplate* c : it->second)
            if (!s.reduces(c->Head, body)) return false;
        add(s.encode(body, limits.depth));
      }
    }
  }
  return true;
}

}  // namespace zelko
