#include "view/proof.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "view/record_tree.h"

namespace zelko::view {

namespace {

struct LeftOut {
  int64_t goal, predicate, clause, cotree;
};
using Links = std::unordered_map<const RecordNode*, std::vector<LeftOut>>;

// What the copy leaves out, replaced by its only grandchild.
bool leftOutByCopy(const RecordNode& n) {
  return n.applied.size() == 1 && n.applied[0].goals.size() == 1 && n.candidates.empty();
}

// Follows one node of a parent's tree into the child's: a copy (made for a
// candidate) drops the chain above it, which the child's node inherits; the
// source tree that comes last keeps its shape. And-nodes keep their order,
// and a copy appends new ones after them.
void align(const RecordNode* p, const RecordNode& c, std::vector<LeftOut> links, bool copy,
           int64_t parentId, const Links& before, Links& after) {
  if (copy) {
    while (leftOutByCopy(*p)) {
      links.push_back({p->goal, p->predicate, p->applied[0].clause, parentId});
      p = &p->applied[0].goals[0];
      if (auto it = before.find(p); it != before.end())
        links.insert(links.end(), it->second.begin(), it->second.end());
    }
  }
  if (!links.empty()) after[&c] = std::move(links);
  size_t n = std::min(p->applied.size(), c.applied.size());
  for (size_t a = 0; a < n; ++a) {
    const auto& pg = p->applied[a].goals;
    const auto& cg = c.applied[a].goals;
    if (pg.size() != cg.size()) continue;
    for (size_t g = 0; g < pg.size(); ++g) {
      auto it = before.find(&pg[g]);
      align(&pg[g], cg[g], it == before.end() ? std::vector<LeftOut>{} : it->second, copy, parentId,
            before, after);
    }
  }
}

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
ProofNode build(const RecordNode& n, int64_t id, const Links& links) {
  ProofNode p{.goal = n.goal, .predicate = n.predicate, .cotree = id};
  for (const RecordNode::And& a : n.applied) {
    if (!solved(a)) continue;
    p.clause = a.clause;
    for (const RecordNode& g : a.goals) p.body.push_back(build(g, id, links));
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
    up.body.push_back(std::move(p));
    p = std::move(up);
  }
  return p;
}

}  // namespace

ProofNode ProofOf(const std::vector<CoTreeRecord>& records, int64_t id) {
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
  for (size_t k = 1; k < chain.size(); ++k) {
    std::unique_ptr<RecordNode> next = read(chain[k]);
    Links after;
    bool copy = records[static_cast<size_t>(chain[k])].candidate >= 0;
    auto it = links.find(tree.get());
    align(tree.get(), *next, it == links.end() ? std::vector<LeftOut>{} : it->second, copy,
          chain[k - 1], links, after);
    tree = std::move(next);
    links = std::move(after);
  }
  return build(*tree, id, links);
}

}  // namespace zelko::view
