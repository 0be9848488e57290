#include "view/proof.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "view/printed_term.h"
#include "view/record_tree.h"

namespace zelko::view {

namespace {

struct LeftOut {
  int64_t goal, predicate, clause, cotree;
  size_t step;  // the place of that co-tree in the chain, whose variables the goal has
};
using Links = std::unordered_map<const RecordNode*, std::vector<LeftOut>>;
using Pairs = std::vector<std::pair<const RecordNode*, const RecordNode*>>;

// What the copy leaves out, replaced by its only grandchild.
bool leftOutByCopy(const RecordNode& n) {
  return n.applied.size() == 1 && n.applied[0].goals.size() == 1 && n.candidates.empty();
}

struct Step {
  const std::vector<std::string>& strings;
  bool copy;
  int64_t parentId;
  size_t parentStep;
  const Links& before;
  Links after;
  Pairs kept;  // each node of the child with its node in the parent

  // Follows one node of a parent's tree into the child's: a copy (made for
  // a candidate) drops the chain above it, which the child's node inherits;
  // the source tree that comes last keeps its shape. And-nodes keep their
  // order, and a copy appends new ones after them.
  void align(const RecordNode* p, const RecordNode& c, std::vector<LeftOut> links) {
    if (copy) {
      while (leftOutByCopy(*p)) {
        links.push_back({p->goal, p->predicate, p->applied[0].clause, parentId, parentStep});
        p = &p->applied[0].goals[0];
        if (auto it = before.find(p); it != before.end())
          links.insert(links.end(), it->second.begin(), it->second.end());
      }
    }
    if (!links.empty()) after[&c] = std::move(links);
    kept.emplace_back(p, &c);
    size_t n = std::min(p->applied.size(), c.applied.size());
    for (size_t a = 0; a < n; ++a) {
      const auto& pg = p->applied[a].goals;
      const auto& cg = c.applied[a].goals;
      if (pg.size() != cg.size()) continue;
      for (size_t g = 0; g < pg.size(); ++g) {
        auto it = before.find(&pg[g]);
        align(&pg[g], cg[g], it == before.end() ? std::vector<LeftOut>{} : it->second);
      }
    }
  }
};

// What the parent's variables became in the child: every goal the copy
// kept, and the query, against its copy.
PrintedBindings bindingsOf(const Step& s, const Recorder& r, const CoTreeRecord& parent,
                           const CoTreeRecord& child) {
  PrintedBindings b;
  auto add = [&](std::string_view general, std::string_view instance) {
    std::optional<PrintedTerm> g = ReadPrinted(general), i = ReadPrinted(instance);
    if (g && i) MatchPrinted(*g, *i, b);
  };
  for (auto [p, c] : s.kept)
    add(s.strings[static_cast<size_t>(p->goal)], s.strings[static_cast<size_t>(c->goal)]);
  for (size_t i = 0; i < parent.query.size() && i < child.query.size(); ++i)
    add(r.goalText(parent.query[i]), r.goalText(child.query[i]));
  return b;
}

// A goal's text in the variables of a later co-tree of the chain: each
// copy's bindings applied in turn, each variable's result kept, so that a
// long chain costs no more than the texts it gives.
struct Forward {
  std::vector<std::optional<PrintedBindings>> steps;  // none: the tree itself went on
  std::vector<std::unordered_map<std::string, std::string>> memo;

  std::string variable(const std::string& name, size_t at) {
    size_t j = at;
    while (j < steps.size() && !steps[j]) ++j;
    if (j >= steps.size()) return name;
    if (auto m = memo[j].find(name); m != memo[j].end()) return m->second;
    auto it = steps[j]->find(name);
    // A variable no kept goal has: the copy renamed it, free for good.
    std::string out = it == steps[j]->end() ? name : text(it->second, j + 1);
    memo[j].emplace(name, out);
    return out;
  }
  std::string text(const PrintedTerm& t, size_t at) {
    if (t.variable) return variable(t.name, at);
    std::string out = t.name;
    if (t.args.empty()) return out;
    out += '(';
    for (size_t i = 0; i < t.args.size(); ++i) {
      if (i) out += ',';
      out += text(t.args[i], at);
    }
    return out + ')';
  }
};

bool solved(const RecordNode& n);
bool solved(const RecordNode::And& a) {
  return std::all_of(a.goals.begin(), a.goals.end(), [](const RecordNode& g) { return solved(g); });
}
bool solved(const RecordNode& n) {
  return std::any_of(n.applied.begin(), n.applied.end(),
                     [](const RecordNode::And& a) { return solved(a); });
}

// The solved node's derivation: at each goal its first solved and-node,
// under the goals its copies left out above it.
ProofNode build(const RecordNode& n, int64_t id, const Links& links,
                const std::vector<std::string>& strings, Forward& forward) {
  ProofNode p{.goal = n.goal, .predicate = n.predicate, .cotree = id};
  for (const RecordNode::And& a : n.applied) {
    if (!solved(a)) continue;
    p.clause = a.clause;
    for (const RecordNode& g : a.goals) p.body.push_back(build(g, id, links, strings, forward));
    break;
  }
  auto it = links.find(&n);
  if (it == links.end()) return p;
  for (auto l = it->second.rbegin(); l != it->second.rend(); ++l) {
    ProofNode up{.goal = l->goal,
                 .predicate = l->predicate,
                 .clause = l->clause,
                 .cotree = l->cotree,
                 .leftOut = true};
    const std::string& recorded = strings[static_cast<size_t>(l->goal)];
    std::optional<PrintedTerm> t = ReadPrinted(recorded);
    up.text = t ? forward.text(*t, l->step) : recorded;
    up.body.push_back(std::move(p));
    p = std::move(up);
  }
  return p;
}

}  // namespace

ProofNode ProofOf(const Recorder& r, int64_t id) {
  const std::vector<CoTreeRecord>& records = r.cotrees();
  const std::vector<std::string>& strings = r.strings();
  std::vector<int64_t> chain;
  for (int64_t i = id; i >= 0; i = records[static_cast<size_t>(i)].parent) chain.push_back(i);
  std::reverse(chain.begin(), chain.end());
  // On the heap: the links are keyed by the nodes' addresses.
  auto read = [&](int64_t i) {
    RecordReader r{records[static_cast<size_t>(i)].root};
    return std::make_unique<RecordNode>(r.orNode());
  };
  std::unique_ptr<RecordNode> tree = read(chain[0]);
  Links links;
  Forward forward;
  forward.steps.resize(chain.size() - 1);
  forward.memo.resize(chain.size() - 1);
  bool leftOut = false;
  for (size_t k = 1; k < chain.size(); ++k) {
    const CoTreeRecord& parent = records[static_cast<size_t>(chain[k - 1])];
    const CoTreeRecord& child = records[static_cast<size_t>(chain[k])];
    std::unique_ptr<RecordNode> next = read(chain[k]);
    Step step{strings, child.candidate >= 0, chain[k - 1], k - 1, links, {}, {}};
    auto it = links.find(tree.get());
    step.align(tree.get(), *next, it == links.end() ? std::vector<LeftOut>{} : it->second);
    // From the first goal left out on, what each copy made of the variables.
    leftOut = leftOut || !step.after.empty();
    if (step.copy && leftOut) forward.steps[k - 1] = bindingsOf(step, r, parent, child);
    tree = std::move(next);
    links = std::move(step.after);
  }
  return build(*tree, id, links, strings, forward);
}

}  // namespace zelko::view
