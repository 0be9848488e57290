// Co-tree construction and unrolling. Unrolling applies every candidate whose
// head subsumes its goal; only candidates that would bind the goal stay open.
// Throwaway copies for the tests go to the step's scratch region; what the
// tree keeps goes to the tree's region.
#include "cotree/cotree.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "cotree/candidates.h"
#include "term/copy.h"
#include "term/limits.h"
#include "term/unify.h"
#include "term/walk.h"

namespace zelko {

namespace {

std::string shownGoal(StepContext& step, Term* goal) {
  // The goal may be a source of a tree copy whose variables hold its marks.
  ReleaseLinkedCopy(step);
  std::string g;
  // A goal deep enough to reach a bound can be megabytes of text.
  AppendPretty(g, goal, gpidmap, kShownBytes);
  return g;
}

[[noreturn]] void endlessUnrolling(StepContext& step, Term* goal) {
  Fatal(Stop::EndlessUnrolling,
        "zelko: unrolling the goal " + shownGoal(step, goal) +
            " does not end: clauses whose heads subsume their own calls lead back to it for "
            "ever. The program is probably not guarded; the guardedness check (on by default, "
            "-guardcheck=true) tells where.\n");
}

[[noreturn]] void treeTooLarge(StepContext& step, Term* goal) {
  Fatal(Stop::TreeTooLarge,
        "zelko: unrolling the goal " + shownGoal(step, goal) +
            " made the co-tree grow past 512 MiB: most likely the unrolling does not end and "
            "the program is not guarded (the guardedness check, on by default, "
            "-guardcheck=true, tells where); otherwise the tree is larger than a run allows.\n");
}

// A level that may be past a bound. An unrolling ends the run there; a dry
// run stops instead (returns true, and at every level after), since the goal
// it would name is its scratch copy's: the copy made for real meets the
// bound itself if it is there, and names its own goal.
[[gnu::noinline]] bool pastBound(StepContext& step, Term* goal, const Region& r) {
  DryBudget* dry = step.dry;
  if (!dry) {
    if (step.unrollDepth > kMaxUnrollDepth || StackLow()) endlessUnrolling(step, goal);
    treeTooLarge(step, goal);
  }
  if (dry->over || step.unrollDepth > kMaxUnrollDepth || StackLow() ||
      r.used() - dry->from > dry->bytes) {
    dry->over = true;
    step.bounds.depth = 0;
    return true;
  }
  return false;
}

// The bounds, checked at each level of an unrolling or a copy.
struct DepthBound {
  StepContext& step;
  bool over = false;  // a dry run out of budget: make nothing more
  DepthBound(StepContext& s, Term* goal, const Region& r) : step(s) {
    if (s.unrollDepth == 0) s.unrollBase = r.reserved();
    if (++s.unrollDepth > s.bounds.depth || r.reserved() - s.unrollBase > s.bounds.treeBytes ||
        StackLow()) [[unlikely]]
      over = pastBound(s, goal, r);
  }
  ~DepthBound() { --step.unrollDepth; }
};

// While it lives, the unrollings of step are a dry run in r under budget.
// A level reaches pastBound once r may have grown past the budget, checked
// there exactly: r.used() never passes r.reserved().
class DryRunScope {
 public:
  DryRunScope(StepContext& s, DryBudget& budget, const Region& r) : step(s) {
    size_t before = r.reserved() - budget.from;  // at least what was used since
    s.bounds.treeBytes = budget.bytes > before ? budget.bytes - before : 0;
    s.dry = &budget;
  }
  ~DryRunScope() {
    step.dry = nullptr;
    step.bounds = UnrollBounds{};
  }
  DryRunScope(const DryRunScope&) = delete;
  DryRunScope& operator=(const DryRunScope&) = delete;

 private:
  StepContext& step;
};

// At the entry of an unrolling or a copy, once for all its levels: no term
// memory is freed while it runs.
struct DepthGuard : DepthBound {
  DepthGuard(StepContext& s, Term* goal, const Region& r) : DepthBound(s, goal, r), memo(s) {}
  VarMemoScope memo;
};

OrNode* unrollTree(StepContext& step, OrNode* n, Region& r) {
  DepthBound depth(step, n->Head, r);
  if (depth.over) [[unlikely]]
    return n;
  UnrollOpen(step, n, r);
  for (size_t i = 0; i < n->Or.size(); i++)
    for (OrNode* o : n->Or[i]->And) unrollTree(step, o, r);
  return n;
}

}  // namespace

namespace {

// Whether head and goal carry different symbols in some argument: then no
// unifier exists, whatever the rest holds.
bool argumentsClash(Term* head, Term* goal) {
  goal = goal->Deref();
  if (goal->isVar() || goal->args().size() != head->args().size()) return false;
  for (size_t i = 0; i < head->args().size(); i++) {
    Term* a = head->args()[i]->Deref();
    Term* b = goal->args()[i]->Deref();
    if (!a->isVar() && !b->isVar() && a->id() != b->id()) return true;
  }
  return false;
}

enum class Verdict { Drop, Apply, Keep };

// What the unifiability and subsumption tests of a candidate say: it does
// not unify with the goal, its head subsumes the goal, or it stays open.
// Takes the Ids of the tests' copies: the head's, then the goal's for the
// subsumption test when the head unifies. A head that subsumes the goal
// unifies with it (the copy's variables occur nowhere else, and are bound to
// the goal's subterms), so that is asked first, of the template itself: the
// head copy and the unification are needed only when the answer is no. A
// head without variables copies to itself and takes no Ids; the tests bind
// only the goal's variables, never the shared template. goalVars is the
// goal's count of variables, -1 until a test counts it: applying a candidate
// binds only variables of its own copies, so the count holds for all the
// goal's candidates.
Verdict testCandidate(StepContext& step, const NodeTemplate* t, Term* goal, Id& goalVars) {
  if (ShortcutOn(IdSkip::ClashingHead) && argumentsClash(t->Head, goal)) {
    SkipIds(IdSkip::ClashingHead, t->headVars);
    CheckSkip(IdSkip::ClashingHead, t->headVars, [&] { Copy(step, t->Head, step.region); });
    return Verdict::Drop;
  }
  auto subsumptionIds = [&] {
    if (goalVars < 0) goalVars = static_cast<Id>(countVars(step, goal));
    return goalVars;
  };
  if (ShortcutOn(IdSkip::SubsumingHead) && IsInstance(step, t->Head, goal)) {
    SkipIds(IdSkip::SubsumingHead, t->headVars + subsumptionIds());
    CheckSkip(IdSkip::SubsumingHead, t->headVars + goalVars, [&] {
      Copy(step, t->Head, step.region);
      Copy(step, goal, step.region);
    });
    return Verdict::Apply;
  }
  Id fresh = IdMark();  // the head copy's variables lie above
  Term* c = t->headVars == 0 && t->Head->knownGround() ? t->Head : Copy(step, t->Head, step.region);
  if (!UnifiableFresh(step, c, goal, fresh)) return Verdict::Drop;
  // The subsumption test: with SubsumingHead on, a head that unifies here
  // does not subsume the goal.
  if (!ShortcutOn(IdSkip::SubsumptionCopy) || !ShortcutOn(IdSkip::SubsumingHead))
    return Subsumes(step, t->Head, goal) ? Verdict::Apply : Verdict::Keep;
  SkipIds(IdSkip::SubsumptionCopy, subsumptionIds());
  CheckSkip(IdSkip::SubsumptionCopy, goalVars, [&] { Copy(step, goal, step.region); });
  return Verdict::Keep;
}

// Calls apply(i) for the candidates of open, in order, whose head subsumes
// goal, and keep(first, last) for the runs of those that stay open, which
// unify with it without subsuming it; the others do not unify. The Ids of
// every test, made or skipped, are taken as the test would have. keep must
// take no Ids. goalVars: the goal's count of variables when the caller
// knows it, otherwise -1.
template <class Apply, class Keep>
void testCandidates(StepContext& step, TemplateSpan open, Term* goal, Apply&& apply, Keep&& keep,
                    Id goalVars = -1) {
  if (open.empty()) return;  // most goals an unrolling meets: no shape to look at
  if (gCandidateShortcuts && ShortcutOn(IdSkip::DistinctVarGoal) && DistinctVarArgs(goal)) {
    ForDistinctVarGoal(step, open, goal, apply, keep);
    return;
  }
  ForCandidates(step, open, goal, [&](size_t i) {
    Verdict v = testCandidate(step, open[i], goal, goalVars);
    if (v == Verdict::Apply) apply(i);
    else if (v == Verdict::Keep) keep(i, i + 1);
  });
}

}  // namespace

AndNode* makeAndNode(StepContext& step, const NodeTemplate* nt, Term* head, Region& r) {
  // One per and-node an unrolling makes: the map keeps its storage. Nothing
  // below makes another and-node.
  TermMap& m = step.andNodeVars;
  m.clear();
  // The head's copy would only be matched against the goal and dropped: the
  // match binds each of its variables, met first to last, to the goal's
  // subterm there, the younger to the older. Only those variables are made,
  // in that order (the Ids of the copy), bound as the match binds them, for
  // the body's copies to share; the head's symbols are not copied.
  WalkPairs(nt->Head, head, [&r, &m](Term* t, Term* g) {
    if (!t->isVar()) return t->knownGround() ? Walk::Over : Walk::Into;
    if (!m.contains(t->id())) {
      Term* v = NewVariable(r);
      v->link = g;
      m.add(t->id(), v);
    }
    return Walk::Over;
  });
  const Children<OrNode>& body = nt->Body->And;
  AndNode* a = NewAndNode(body.size(), r);
  for (const OrNode* goal : body) {
    OrNode* o = NewOrNode(Copy_(step, goal->Head, m, r), r);
    o->Open = OpenList::Kept(goal->Open, r);
    a->And.push_back(o);
  }
  return a;
}

namespace {

// The and-nodes a node's candidate tests apply, gathered until their number
// is known, so that the node's list takes exactly the room they need. An
// unrolling nested in the tests gathers its own above and takes them off
// before it returns.
class Applied {
 public:
  explicit Applied(StepContext& step) : stack(step.applied), base(stack.size()) {}
  ~Applied() { stack.resize(base); }
  void add(AndNode* a) { stack.push_back(a); }
  void appendTo(AndList& l, Region& r) {
    l.append(std::span(stack).subspan(base), r);
    stack.resize(base);
  }

 private:
  std::vector<AndNode*>& stack;
  size_t base;
};

}  // namespace

void UnrollOpen(StepContext& step, OrNode* n, Region& r) {
  if (n->Open.empty()) {  // most nodes an unrolling makes
    n->Open = OpenList();
    return;
  }
  const OpenList& open = n->Open;
  KeptRuns kept(open, true, r);
  Applied applied(step);
  testCandidates(
      step, open, n->Head, [&](size_t i) { applied.add(makeAndNode(step, open[i], n->Head, r)); },
      [&](size_t first, size_t last) { kept.keep(first, last); });
  applied.appendTo(n->Or, r);
  n->Open = kept.list();
}

OrNode* Unroll(StepContext& step, OrNode* n, Region& r) {
  VarMemoScope memo(step);
  return unrollTree(step, n, r);
}

AndNode* Unroll(StepContext& step, AndNode* n, Region& r) {
  for (OrNode* o : n->And) Unroll(step, o, r);
  return n;
}

namespace {

SelectRule gSelect = SelectRule::Depth;

// Field by field, each through a register: a record loaded whole right after
// its fields were stored one by one (a child's answer) waits for the stores
// to retire, which was an eighth of copyUnroll's own time.
inline void setOpen(OpenNode& to, const OpenNode& from) {
  int64_t level = from.rlevel;
  OrNode* node = from.ropennode;
  asm("" : "+r"(level), "+r"(node));
  to.rlevel = level;
  to.ropennode = node;
  to.rcoinductive = from.rcoinductive;
  to.rdeterminate = from.rdeterminate;
}

// A child's answer replaces the one so far when it is shallower, when there
// is none yet, or when it is inductive and the one so far coinductive. The
// rule is not associative, so the answers combine node by node exactly as
// the recursive definition nests them. Under the determinate rule a goal
// with one candidate replaces one with more, and never the other way round,
// unless their kinds differ: then the inductive one is kept or taken.
bool preferOpen(OpenNode& res, const OpenNode& m) {
  if (!m.ropennode) return false;
  bool take;
  if (!res.ropennode)
    take = true;
  else if (gSelect == SelectRule::Determinate && m.rdeterminate != res.rdeterminate)
    take = m.rcoinductive != res.rcoinductive ? !m.rcoinductive : m.rdeterminate;
  else
    take = m.rlevel < res.rlevel || (!m.rcoinductive && res.rcoinductive);
  if (!take) return false;
  setOpen(res, m);
  return true;
}

OpenNode openHere(OrNode* n, int64_t level) {
  // Most programs declare no coinductive predicate: no lookup then.
  return {level, n, !gcoindpidmap.empty() && gcoindpidmap.count(n->Head->id()) > 0,
          n->Open.size() == 1};
}

}  // namespace

namespace {

// The candidate tests of copyUnroll at n, whose head copied to c's
// (renamed: what the head copy told): the candidates that apply add their
// and-nodes to c, those that stay open become c's candidates, and the Ids
// of every test, made or skipped, are taken.
void testCopied(StepContext& step, const OrNode* n, OrNode* c, const LinkedCopy::Renaming& renamed,
                Region& r) {
  // Every candidate left open in the source unifies with its goal and does
  // not subsume it; when the copy's goal is only a renaming of that goal,
  // the tests would say the same again. Skip them, but take the Ids their
  // copies would have: one copy of each head, and one copy of the goal per
  // subsumption test. The head copy told whether it is a renaming and how
  // many variables it holds (isVariant and countVars, without their walks);
  // the count serves the tests made as well.
  if (renamed.same && ShortcutOn(IdSkip::RenamedGoal)) {
    const Id ids =
        static_cast<Id>(renamed.vars) * static_cast<Id>(n->Open.size()) + HeadVars(n->Open);
    SkipIds(IdSkip::RenamedGoal, ids);
    CheckSkip(IdSkip::RenamedGoal, ids, [&] {
      for (const NodeTemplate* t : n->Open) {
        Copy(step, t->Head, step.region);
        Copy(step, c->Head, step.region);
      }
    });
    c->Open = OpenList::Kept(n->Open, r);
    return;
  }
  const OpenList& cands = n->Open;
  Term* h = c->Head;
  KeptRuns kept(cands, false, r);
  Applied applied(step);
  testCandidates(
      step, cands, h,
      [&](size_t i) { applied.add(Unroll(step, makeAndNode(step, cands[i], h, r), r)); },
      [&](size_t first, size_t last) { kept.keep(first, last); }, static_cast<Id>(renamed.vars));
  applied.appendTo(c->Or, r);
  c->Open = kept.list();
}

// CopyUnroll at the given level below the root, finding the copy's facts
// as isSolved, canBeSolved and findOpen define them: an or-node holds when
// one of its and-nodes has every goal holding, and for canBeSolved a goal
// with candidates left holds as well; the open node of an or-node without
// candidates is its goals' answers combined in order. canBeSolved once the
// chosen open node has lost its candidates (what an expansion leaves of its
// source) changes only along the path to that node: an or-node then holds
// when another of its and-nodes holds, or when the one on the path has its
// other goals holding and the goal on the path holds so.
// What every level of one copy works with.
struct CopyRun {
  StepContext& step;
  LinkedCopy& copy;
  Region& r;
  std::vector<CandidateIds>* tested;
};

OrNode* copyUnroll(const CopyRun& run, const OrNode* n, int64_t level, TreeFacts& facts) {
  LinkedCopy& copy = run.copy;
  Region& r = run.r;
  // Collapse chains of single-goal, single-clause nodes without candidates:
  // such a node is solved, or solvable, exactly when its grandchild is.
  while (n->Or.size() == 1 && n->Or[0]->And.size() == 1 && n->Open.empty())
    n = n->Or[0]->And[0];
  DepthBound depth(run.step, n->Head, r);
  LinkedCopy::Renaming renamed;
  Term* h = n->Open.empty() ? copy.copy(n->Head, r) : copy.copyHead(n->Head, r, renamed);
  OrNode* c = NewOrNode(h, r);
  c->Or.reserve(n->Or.size(), r);
  bool solved = false, solvable = false;
  OpenNode open;
  // The and-nodes that can be solved, and of the one on the path to the
  // chosen open node: whether it can, whether its other goals can, and
  // whether the goal on the path can once that node is closed.
  size_t solvableAnds = 0;
  bool pathSolvable = false, pathOthers = false, pathClosed = false, closedKnown = true;
  for (const AndNode* a : n->Or) {
    AndNode* na = NewAndNode(a->And.size(), r);
    bool allSolved = true;
    size_t unsolvable = 0;
    bool onPath = false, goalSolvable = false;
    for (const OrNode* o : a->And) {
      TreeFacts goal;
      na->And.push_back(copyUnroll(run, o, level + 1, goal));
      allSolved = allSolved && goal.solved;
      if (!goal.solvable) ++unsolvable;
      if (preferOpen(open, goal.open)) {
        onPath = true;
        goalSolvable = goal.solvable;
        pathClosed = goal.closedSolvable;
        closedKnown = goal.closedKnown;
      }
    }
    bool allSolvable = unsolvable == 0;
    solved = solved || allSolved;
    solvable = solvable || allSolvable;
    if (allSolvable) ++solvableAnds;
    if (onPath) {
      pathSolvable = allSolvable;
      pathOthers = unsolvable == (goalSolvable ? 0 : 1);
    }
    c->Or.push_back(na, r);
  }
  // Before any and-node the tests add.
  bool closed = !open.ropennode ? solvable
                                : solvableAnds > (pathSolvable ? 1 : 0) || (pathOthers && pathClosed);
  auto done = [&] {
    bool candidates = !c->Open.empty();
    facts.known = true;
    facts.solved = solved;
    facts.solvable = solvable || candidates;
    setOpen(facts.open, candidates ? openHere(c, level) : open);
    // A node with candidates is the chosen one: closed, it keeps its
    // and-nodes.
    facts.closedKnown = candidates || closedKnown;
    facts.closedSolvable = candidates ? solvable : closed;
    return c;
  };
  if (n->Open.empty()) return done();
  size_t copied = c->Or.size();
  Id testsFrom = IdMark();
  testCopied(run.step, n, c, renamed, r);
  if (run.tested) [[unlikely]]
    run.tested->push_back({n, IdMark() - testsFrom});
  // The and-nodes the tests added are walked; only they are new. Their open
  // node matters only when no candidate is left here; an added and-node
  // that can be solved holds also once a node on another path is closed.
  for (size_t i = copied; i < c->Or.size(); i++) {
    if (!solved) solved = isSolved(c->Or[i], &run.step.holdStack);
    if (!solvable || !closed) {
      bool s = canBeSolved(c->Or[i], &run.step.holdStack);
      solvable = solvable || s;
      closed = closed || s;
    }
    if (c->Open.empty())
      for (OrNode* o : c->Or[i]->And)
        if (preferOpen(open, findOpen(o, level + 1, &run.step.openStack))) closedKnown = false;
  }
  return done();
}

}  // namespace

Id DryCandidateTests(StepContext& step, const OrNode* n, LinkedCopy& copy, Region& r,
                     DryBudget& budget, bool& solvable) {
  solvable = false;
  if (budget.over || r.used() - budget.from > budget.bytes) {
    budget.over = true;
    return 0;
  }
  // Outside any unrolling, so the guard's base is the scope's.
  assert(step.unrollDepth == 0);
  DryRunScope dry(step, budget, r);
  DepthGuard depth(step, n->Head, r);
  if (depth.over) return 0;
  LinkedCopy::Renaming renamed;
  OrNode* c = NewOrNode(copy.copyHead(n->Head, r, renamed), r);
  Id from = IdMark();
  testCopied(step, n, c, renamed, r);
  Id ids = IdMark() - from;
  solvable = !c->Open.empty();
  for (const AndNode* a : c->Or) solvable = solvable || canBeSolved(a, &step.holdStack);
  return ids;
}

OrNode* CopyUnroll(StepContext& step, const OrNode* n, LinkedCopy& copy, Region& r,
                   TreeFacts* facts, std::vector<CandidateIds>* tested) {
  TreeFacts found;
  VarMemoScope memo(step);
  OrNode* c = copyUnroll({step, copy, r, tested}, n, 0, found);
  if (facts) *facts = found;
  return c;
}

CoTree NewStartCoTree(Query query, const NodeTemplateMap& tmap) {
  Region& r = RunRegion();
  StepContext step;
  AndNode* a = NewAndNode(query.size(), r);
  std::vector<NodeTemplate*> cands;
  for (Term* goal : query) {
    OrNode* o = NewOrNode(goal, r);
    cands.clear();
    for (NodeTemplate* t : tmap.at(goal->id()))
      if (Unifiable(step, t->Head, goal)) cands.push_back(t);
    o->Open = OpenList::Lasting(cands);
    a->And.push_back(Unroll(step, o, r));
  }
  OrNode* root = NewOrNode(NewSymbol(0, 0, r), r);
  root->Or.push_back(a, r);
  CoTree tree;
  tree.Unifications = 0;
  tree.Tree = root;
  tree.Query = query;
  return tree;
}


OpenNode findOpen(OrNode* n, int64_t level, OpenStack* given) {
  if (!n->Open.empty()) return openHere(n, level);
  OpenStack own;
  OpenStack& stack = given ? *given : own;
  // An explicit stack: before a search has expanded anything, a tree is as
  // deep as the proof its start unrolled, a million levels and more.
  const size_t base = stack.size();
  stack.push_back({n, level});
  for (;;) {
    OpenFrame& f = stack.back();
    if (f.a < f.n->Or.size()) {
      const AndNode* a = f.n->Or[f.a];
      if (f.o == a->And.size()) {
        ++f.a;
        f.o = 0;
        continue;
      }
      OrNode* child = a->And[f.o++];
      int64_t childLevel = f.level + 1;
      if (!child->Open.empty()) {
        preferOpen(f.res, openHere(child, childLevel));
      } else {
        stack.push_back({child, childLevel});  // f is not used after this
      }
      continue;
    }
    OpenNode done = f.res;
    stack.pop_back();
    if (stack.size() == base) return done;
    preferOpen(stack.back().res, done);
  }
}

void SetSelectRule(SelectRule rule) { gSelect = rule; }
SelectRule CurrentSelectRule() { return gSelect; }

bool ParseSelectRule(std::string_view name, SelectRule& rule) {
  if (name == "depth")
    rule = SelectRule::Depth;
  else if (name == "determinate")
    rule = SelectRule::Determinate;
  else
    return false;
  return true;
}

const char* SelectRuleName(SelectRule rule) {
  return rule == SelectRule::Determinate ? "determinate" : "depth";
}

}  // namespace zelko
