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
#include "term/walk.h"

namespace zelko {

namespace {

// Half the first-level data cache of current cores.
constexpr size_t kPrefetchTree = 16 << 10;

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

std::vector<TermMap> SubstitutionsList(StepContext& step, const OrNode* n) {
  std::vector<TermMap> l;
  l.resize(SubstitutionsList(step, n, l));
  return l;
}

size_t SubstitutionsList(StepContext& step, const OrNode* n, std::vector<TermMap>& l) {
  TermMap goalVars;
  CollectVids_(n->Head, goalVars);
  return SubstitutionsList(step, n, goalVars, l);
}

size_t SubstitutionsList(StepContext& step, const OrNode* n, const TermMap& goalVars,
                         std::vector<TermMap>& l) {
  size_t count = n->Open.size();
  if (l.size() < count) l.resize(count);
  bool distinct =
      gCandidateShortcuts && ShortcutOn(IdSkip::DistinctVarGoal) && DistinctVarArgs(n->Head);
  for (size_t i = 0; i < count; i++) {
    const NodeTemplate* t = n->Open[i];
    if (distinct && t->Head->shared()) {
      groundHeadSubstitution(n->Head, t->Head, l[i]);
    } else if (!ShortcutOn(IdSkip::HeadCopy)) {
      Term* head = Copy(step, t->Head, step.region);
      TermSubstitutions(step, n->Head, goalVars, head, l[i]);
    } else {
      // TermSubstitutions copies the head's copy once more, and a copy of
      // the template itself is that copy's copy, variable for variable,
      // with the same Ids once the first copy's are taken.
      SkipIds(IdSkip::HeadCopy, t->headVars);
      CheckSkip(IdSkip::HeadCopy, t->headVars, [&] { Copy(step, t->Head, step.region); });
      TermSubstitutions(step, n->Head, goalVars, t->Head, l[i]);
    }
  }
  return count;
}

CoTree CopyExpand(StepContext& step, const CoTree& cotree, const TermMap& substs,
                  const TermMap& goalVars, std::unique_ptr<Region> r,
                  std::vector<CandidateIds>* tested) {
  // Of the substitution's keys only the goal's variables occur in the tree;
  // the others are variables of the candidate's head copy.
  LinkedCopy copy(step);
  for (const auto& [id, v] : goalVars)
    if (Term* to = substs.find(id)) copy.preset(v, to);
  CoTree t;
  t.Unifications = cotree.Unifications + 1;
  t.Tree = CopyUnroll(step, cotree.Tree, copy, *r, &t.facts, tested);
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

std::vector<CoTree> expansions(StepContext& step, CoTree cotree, OrNode* open,
                               SearchObserver* obs) {
  std::vector<CoTree> result;
  expansions(step, std::move(cotree), open, obs, result);
  return result;
}

namespace {

// Whether t holds one of vars' variables.
bool holdsAny(Term* t, const TermMap& vars) {
  return !WalkTerm(t, [&vars](Term* s) {
    if (s->isVar()) return vars.contains(s->id()) ? Walk::Stop : Walk::Over;
    return s->knownGround() ? Walk::Over : Walk::Into;
  });
}

size_t presetCount(const TermMap& substs, const TermMap& goalVars) {
  size_t n = 0;
  for (const auto& [id, v] : goalVars) n += substs.find(id) != nullptr;
  return n;
}

// A child that the source's facts and a dry run of its expanded node's
// tests tell cannot be solved is not made, when its Ids can be taken
// without it: the tree can be solved only through that node (closed, the
// source cannot), the copy only loses what the source could do elsewhere,
// and the node's copy keeps no candidate and gains no and-node that can be
// solved. Its Ids are those of a child copied before, with the expanded
// goal's variables and the reached nodes' tests told apart. substs is left
// as it was. Without such a child, or when the Ids cannot be put back after
// the dry run, the child is copied.
// A few thousand levels at most, a small part of the smallest stack a
// worker runs on.
constexpr size_t kDropBytes = size_t{256} << 10;

bool dropsUnsolvable(StepContext& step, const CoTree& source, const ChildIds& before,
                     const TermMap& substs, const TermMap& goalVars) {
  IdPlace from = IdsHere();
  Region& scratch = step.region;
  const size_t scratchFrom = scratch.used();
  TermMap s = substs;
  s.Expand(step, scratch);
  LinkedCopy copy(step);
  for (const auto& [id, v] : goalVars)
    if (Term* to = s.find(id)) copy.preset(v, to);
  // The Ids up to the copy's; the presets and the dry copies' fresh
  // variables take none of the copy's own, which come from the one made.
  Id ids = IdsHere().next - from.next;
  ids += before.ids + static_cast<Id>(before.presets) - static_cast<Id>(copy.marks());
  // The copy not made could have reached a bound of the unrolling (its
  // depth, the tree's size, the stack) and ended the run, which the dry
  // run, starting at depth 0 in a region of its own, would not see. That
  // copy is at most the first child's with the dry run's and the
  // substitution's terms, and every level it unrolls makes an or-node:
  // below kDropBytes it is far from every bound. A dry run past that stops
  // at once, so it never meets a bound itself first and names its scratch
  // goal: the child is then copied, and the copy meets the bound if any.
  DryBudget budget{scratchFrom, before.bytes < kDropBytes ? kDropBytes - before.bytes : 0};
  bool solvable = false;
  for (size_t k = 0; k < before.reached.size() && !budget.over; k++) {
    bool can = false;
    Id tests = DryCandidateTests(step, before.reached[k].node, copy, scratch, budget, can);
    ids += tests - before.reached[k].ids;
    if (k == 0) solvable = can;
  }
  copy.release();
  if (!RewindIds(from)) return false;
  // Negative only when a new block came in the middle of the first child.
  if (budget.over || solvable || ids < 0) return false;
  if (before.bytes + (scratch.used() - scratchFrom) > kDropBytes) return false;
  SkipIds(IdSkip::UnsolvableChild, ids);
  // The child itself, made and dropped.
  CheckSkip(IdSkip::UnsolvableChild, ids, [&] {
    auto r = std::make_unique<Region>();
    TermMap e = substs;
    e.Expand(step, *r);
    CopyExpand(step, source, e, goalVars, std::move(r));
  });
  return true;
}

}  // namespace

void expansions(StepContext& step, CoTree cotree, OrNode* open, SearchObserver* obs,
                std::vector<CoTree>& result, bool dropUnsolvable) {
  if (!open) return;
  // The copies read the whole tree, one per candidate: a small one is
  // asked for at once. A large one would push out of the first-level cache
  // what the copy works with, and each of its misses is a smaller share.
  if (cotree.region && cotree.region->used() <= kPrefetchTree)
    cotree.region->prefetch(kPrefetchTree);
  // Their storage is kept from step to step.
  std::vector<TermMap>& substslist = step.substs;
  TermMap& goalVars = step.goalVars;
  std::vector<CandidateIds>& tested = step.tested;
  ChildIds& made = step.made;
  goalVars.clear();
  CollectVids_(open->Head, goalVars);
  const size_t count = SubstitutionsList(step, open, goalVars, substslist);
  const size_t first = result.size();
  result.reserve(first + count + 1);
  // A child is about the size of its parent, a little larger as the
  // substitution grows it: a first block with that much room wastes nothing
  // on doubling.
  size_t used = cotree.region ? cotree.region->used() : 0;
  size_t hint = std::min(used + used / 32 + Region::kFirstBlock, Region::kMaxBlock);
  // Only a tree that can be solved through the expanded node alone.
  const TreeFacts was = cotree.facts;
  const bool mayDrop = dropUnsolvable && ShortcutOn(IdSkip::UnsolvableChild) && count > 1 &&
                       was.known && was.closedKnown && !was.closedSolvable &&
                       was.open.ropennode == open && IdsHere().end >= 0 && step.dropOdds.worth();
  made.known = false;
  for (size_t i = 0; i < count; i++) {
    TermMap& s = substslist[i];
    if (obs) [[unlikely]]
      obs->applying(cotree, result.size() - first, s);
    if (made.known) {
      bool dropped = dropsUnsolvable(step, cotree, made, s, goalVars);
      step.dropOdds.tried(dropped);
      if (dropped) continue;
    }
    auto r = std::make_unique<Region>(hint);
    s.Expand(step, *r);
    // The first child tells what the others' copies take.
    const bool measured = mayDrop && !made.known;
    const Id from = measured ? IdsHere().next : 0;
    if (measured) tested.clear();
    result.push_back(
        CopyExpand(step, cotree, s, goalVars, std::move(r), measured ? &tested : nullptr));
    if (measured) {
      made.bytes = result.back().region ? result.back().region->used() : 0;
      made.ids = IdsHere().next - from;
      made.presets = presetCount(s, goalVars);
      made.reached.clear();
      made.reached.push_back({open, 0});
      for (const CandidateIds& t : tested) {
        if (t.node == open) made.reached[0].ids = t.ids;
        else if (holdsAny(t.node->Head, goalVars)) made.reached.push_back({t.node, t.ids});
      }
      made.known = true;
    }
#ifdef ZELKO_STATS
    gChildren.fetch_add(1, std::memory_order_relaxed);
    gCopiedNodes.fetch_add(DistinctNodes(result.back()), std::memory_order_relaxed);
#endif
  }
  open->Open.clear();
  // What the copy that made the tree found of it once this node is closed.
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
