// Co-tree expansion: one copy of the whole tree per candidate of the open
// goal, each under the unifier of goal and candidate head, in its own region.
#include "cotree/expand.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_set>

#include "cotree/candidates.h"
#include "cotree/observer.h"
#include "term/copy.h"
#include "term/unify.h"

namespace zelko {

namespace {

// What TermSubstitutions gives for a goal whose arguments are distinct
// unbound variables and a ground head of the run-long region, which every
// copy of it is: each argument's variable, in argument order (the order the
// goal's variables are collected in), to the head's argument there.
void groundHeadSubstitution(Term* goal, Term* head, TermMap& m) {
  m.clear();
  std::span<Term*> args = goal->Deref()->args();
  for (size_t i = 0; i < args.size(); i++) m.add(args[i]->Deref()->id(), head->args()[i]);
}

}  // namespace

std::vector<TermMap> SubstitutionsList(const OrNode* n) {
  std::vector<TermMap> l;
  l.resize(SubstitutionsList(n, l));
  return l;
}

size_t SubstitutionsList(const OrNode* n, std::vector<TermMap>& l) {
  size_t count = n->Open.size();
  if (l.size() < count) l.resize(count);
  bool distinct = gCandidateShortcuts && DistinctVarArgs(n->Head);
  for (size_t i = 0; i < count; i++) {
    const NodeTemplate* t = n->Open[i];
    if (distinct && t->Head->shared()) {
      groundHeadSubstitution(n->Head, t->Head, l[i]);
    } else {
      // TermSubstitutions copies the head's copy once more, and a copy of
      // the template itself is that copy's copy, variable for variable,
      // with the same Ids once the first copy's are taken.
      SkipIds(t->headVars);
      TermSubstitutions(n->Head, t->Head, l[i]);
    }
  }
  return count;
}

CoTree CopyExpand(const CoTree& cotree, const TermMap& substs, const TermMap& goalVars,
                  std::unique_ptr<Region> r) {
  // Of the substitution's keys only the goal's variables occur in the tree;
  // the others are variables of the candidate's head copy.
  LinkedCopy copy;
  for (const auto& [id, v] : goalVars)
    if (Term* to = substs.find(id)) copy.preset(v, to);
  CoTree t;
  t.Unifications = cotree.Unifications + 1;
  t.Tree = CopyUnroll(cotree.Tree, copy, *r, &t.facts);
  size_t n = cotree.Query.size();
  t.Query = Query(r->array<Term*>(n), n);
  for (size_t i = 0; i < n; ++i) t.Query[i] = copy.copy(cotree.Query[i], *r);
  t.region = std::move(r);
  return t;
}

uint64_t DistinctNodes(const CoTree& t) {
  std::unordered_set<const void*> seen;
  std::vector<const OrNode*> ors{t.Tree};
  std::vector<const Term*> terms(t.Query.begin(), t.Query.end());
  while (!ors.empty()) {
    const OrNode* o = ors.back();
    ors.pop_back();
    if (!seen.insert(o).second) continue;
    terms.push_back(o->Head);
    for (const AndNode* a : o->Or) {
      if (!seen.insert(a).second) continue;
      for (const OrNode* c : a->And) ors.push_back(c);
    }
  }
  while (!terms.empty()) {
    const Term* x = terms.back();
    terms.pop_back();
    if (x->shared() || !seen.insert(x).second) continue;
    if (x->isVar()) {
      if (x->link) terms.push_back(x->link);
      continue;
    }
    for (const Term* a : x->args()) terms.push_back(a);
  }
  return seen.size();
}

#ifdef ZELKO_STATS
namespace {

std::atomic<uint64_t> gChildren{0};
std::atomic<uint64_t> gCopiedNodes{0};

}  // namespace
#endif

void ReportExpansionStats() {
#ifdef ZELKO_STATS
  std::fprintf(stderr, "zelko stats: %llu children, %llu copied nodes\n",
               static_cast<unsigned long long>(gChildren.load()),
               static_cast<unsigned long long>(gCopiedNodes.load()));
#endif
}

std::vector<CoTree> expansions(CoTree cotree, OrNode* open, SearchObserver* obs) {
  std::vector<CoTree> result;
  expansions(std::move(cotree), open, obs, result);
  return result;
}

void expansions(CoTree cotree, OrNode* open, SearchObserver* obs, std::vector<CoTree>& result) {
  if (!open) return;
  // Their storage is kept from step to step.
  thread_local std::vector<TermMap> substslist;
  thread_local TermMap goalVars;
  const size_t count = SubstitutionsList(open, substslist);
  goalVars.clear();
  CollectVids_(open->Head, goalVars);
  const size_t first = result.size();
  result.reserve(first + count + 1);
  // A child is about the size of its parent, a little larger as the
  // substitution grows it: a first block with that much room wastes nothing
  // on doubling.
  size_t used = cotree.region ? cotree.region->used() : 0;
  size_t hint = std::min(used + used / 32 + Region::kFirstBlock, Region::kMaxBlock);
  for (size_t i = 0; i < count; i++) {
    TermMap& s = substslist[i];
    if (obs) [[unlikely]]
      obs->applying(cotree, result.size() - first, s);
    auto r = std::make_unique<Region>(hint);
    s.Expand(*r);
    result.push_back(CopyExpand(cotree, s, goalVars, std::move(r)));
#ifdef ZELKO_STATS
    gChildren.fetch_add(1, std::memory_order_relaxed);
    gCopiedNodes.fetch_add(DistinctNodes(result.back()), std::memory_order_relaxed);
#endif
  }
  open->Open.clear();
  // What the copy that made the tree found of it once this node is closed.
  const TreeFacts was = cotree.facts;
  cotree.facts = {};
  if (was.known && was.closedKnown && was.open.ropennode == open) {
    cotree.facts.solvableKnown = true;
    cotree.facts.solvable = was.closedSolvable;
  }
  result.push_back(std::move(cotree));
}

void AppendSolution(std::string& out, const CoTree& cotree) {
  out += "solution: ";
  AppendInt(out, cotree.Unifications);
  out += ' ';
  AppendPretty(out, cotree.Query, gpidmap);
}

}  // namespace zelko
