// The walk below a goal, its guarding contexts, and the program check. The
// walk recurses once per trail entry, so its depth is bounded by kMaxTrail;
// every walk over a term uses an explicit stack.
#include "guard/guard.h"

#include <algorithm>
#include <concepts>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "guard/reduct.h"
#include "term/copy.h"
#include "term/unify.h"

namespace zelko {

namespace {

struct NameOf {
  Id id;
};
struct TrailText {
  std::span<const gtrail> goals;
};
// A goal in a message, cut after kShownBytes: a walk that gave up on size
// holds goals far too large to print whole.
struct Shown {
  Term* t;
};

void add(std::string& s, const char* x) { s += x; }
void add(std::string& s, Term* t) { AppendPretty(s, t, gpidmap); }
template <std::integral I>
void add(std::string& s, I v) {
  AppendInt(s, static_cast<int64_t>(v));
}
void add(std::string& s, const TermMap& m) { AppendTermMap(s, m); }
void add(std::string& s, const context& c) { AppendString(s, c); }
void add(std::string& s, std::span<const context> l) { AppendString(s, l); }
void add(std::string& s, const contexts& l) { AppendString(s, std::span<const context>(l)); }
void add(std::string& s, NameOf n) {
  auto it = gpidmap.find(n.id);
  if (it != gpidmap.end()) s += it->second;
}
void add(std::string& s, TrailText t) { AppendTrailPath(s, t.goals); }
void add(std::string& s, Shown g) { AppendPretty(s, g.t, gpidmap, kShownBytes); }

// One line of the trace, written at once.
template <class... A>
void trace(const A&... a) {
  std::string s;
  (add(s, a), ...);
  std::fwrite(s.data(), 1, s.size(), stdout);
}

template <class... A>
std::string format(const A&... a) {
  std::string s;
  (add(s, a), ...);
  return s;
}

// The first context of l that matches reduct, or l.end().
contexts::iterator firstMatch(contexts& l, const context& reduct, Region& r) {
  return std::find_if(l.begin(), l.end(), [&](const context& c) { return matches(c, reduct, r); });
}

// Clauses by the symbol of their first argument, for the programs with
// large tables of facts: the walk tries every clause of a goal's predicate,
// which for n facts of one predicate is n * n tests. A clause whose first
// argument is another symbol than the goal's cannot unify; without the trace
// it is passed over, and the Ids that its head copy would take are skipped,
// so every later Id is the same as if it had been tried.
struct PredicateIndex {
  std::vector<int64_t> ids;  // ids[k]: Ids the head copies of clauses 0..k-1 take
  std::unordered_map<Id, std::vector<size_t>> byFirst;  // first argument a symbol
  std::vector<size_t> open;                             // first argument a variable
};

struct ClauseIndex {
  std::unordered_map<Id, PredicateIndex> preds;
};

// Below this many clauses trying them all costs less than the lookup.
constexpr size_t kIndexFrom = 8;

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

ClauseIndex makeClauseIndex(const NodeTemplateMap& tmap) {
  ClauseIndex index;
  for (Id id : tmap.keys()) {
    const NodeTemplates& nts = tmap.at(id);
    if (nts.size() >= kIndexFrom && !nts[0]->Head->args().empty())
      index.preds.emplace(id, makeIndex(nts));
  }
  return index;
}

}  // namespace

bool guardingContext(const gtrails& goalsold, gtrails& goals, Id tid,
                     std::span<const context> projections, Region& r, const GuardOptions& opts) {
  if (goalsold.size() < 2) return false;
  const bool debug = opts.debug;
  gtrail& lastgoal = goals.back();

  std::vector<size_t> indices;
  for (size_t pos = 0; pos < goalsold.size(); pos++)
    if (goalsold[pos].id == tid && goalsold[pos].clause == lastgoal.clause) indices.push_back(pos);

  contexts guardcontext;
  contexts proj(projections.begin(), projections.end());
  // Later position outer, earlier inner; stops once every projection is taken.
  for (size_t a = 0; a < indices.size() && !proj.empty(); a++) {
    size_t i = indices[a];
    for (size_t b = 0; b < a && !proj.empty(); b++) {
      size_t j = indices[b];
      const gtrail& g1 = goalsold[j];
      const gtrail& g2 = goalsold[i];
      if (debug)
        trace("computing reduction in loop ", g1.term, " to ", g2.term, " , ", i, " to ", j, "\n");
      contexts recreducts = recReducts(g1.term, g2.term, g1.clause, r);
      for (const context& reduct : recreducts) {
        if (debug)
          trace("checking reduction ", reduct, " in loop ", g1.term, " to ", g2.term, "\n");
        auto it = firstMatch(proj, reduct, r);
        if (it == proj.end()) continue;
        if (debug)
          trace("found projection ", *it, " in recursive reduction ", reduct, " for ", g1.term,
                " |> ", g2.term, " in loop from ", j, " to ", i, "\n");
        guardcontext.push_back(*it);
        proj.erase(it);
        if (proj.empty()) break;
      }
    }
  }

  lastgoal.guardcontext = Freeze(guardcontext, r);
  if (guardcontext.empty()) {
    if (debug) trace("found no guarding context\n");
    return false;
  }
  if (debug) {
    trace("found guarding context: ", guardcontext, "\n");
    trace("checking if fixpoint...\n");
  }
  for (size_t pos : indices) {
    if (debug)
      trace("comparing guarding contexts ", goals[pos].guardcontext, " with ", guardcontext, "\n");
    if (equalContext(goals[pos].guardcontext, guardcontext)) {
      if (debug) trace("found guarding context fixpoint\n");
      return true;
    }
  }
  return false;
}

namespace {

// One walk below a goal: the clauses with their index, the options, the
// region every term goes into, and the trace. goal() is one level: the loop
// test of the goal on entry, the bounds, then every clause that resolves it
// and the body goals of each.
class GuardWalk {
 public:
  // index may be null: every clause is tried.
  GuardWalk(const NodeTemplateMap& tmap, const ClauseIndex* index, Region& r,
            const GuardOptions& opts)
      : tmap(tmap),
        index(index),
        r(r),
        opts(opts),
        debug(opts.debug) {}

  // t is a copy made for this call; goals the trail down to its parent.
  GuardResult goal(Term* t, const gtrails& goals) {
    if (debug) trace("new goal: ", t, "\n");
    if (!goals.empty())
      if (const gtrail* loop = unguardedLoop(t, goals)) return {loop->term, goals, false};
    if (goals.size() >= kMaxTrail) [[unlikely]]
      return {t, goals, true};
    if (oversized()) [[unlikely]]
      return {t, goals, true, true};
    return clauses(t, goals);
  }

 private:
  bool oversized() const { return r.reserved() > opts.maxBytes; }

  // The earlier entry at which an unguarded loop through t starts, or null.
  const gtrail* unguardedLoop(Term* t, const gtrails& goals) {
    const Id tid = t->id();
    const gtrail& lastgoal = goals.back();
    const size_t last = goals.size() - 1;
    if (debug)
      trace("searching for loops with predicate '", NameOf{tid}, "' and clausenum ",
            lastgoal.clause, " to ", last, " parent and-nodes...\n");
    // Neither the root nor the parent itself can start a loop.
    std::vector<size_t> loops;
    for (size_t pos = 1; pos < last; pos++)
      if (goals[pos].id == tid && goals[pos - 1].clause == lastgoal.clause) loops.push_back(pos);
    if (debug) {
      if (loops.empty())
        trace("found no loops\n");
      else
        trace("found total of ", loops.size(), " loops from ", last, " possible\n");
    }
    for (size_t pos : loops) {
      const gtrail& goal = goals[pos];
      if (debug) {
        trace("found loop position ", last, " to position ", pos, "\n");
        trace("parent ", goal.term, " ... child ", t, "\n");
      }
      contexts reducts = allReducts(goal.term, t, goal.clause, r);
      if (reducts.empty()) {
        if (debug) trace("is unguarded!\n");
        return &goal;
      }
      if (debug) trace("is guarded with ", reducts.size(), " recursive reducts: ", reducts, "\n");
    }
    return nullptr;
  }

  // Every clause of t's predicate in order; with the index, only those
  // whose first argument may unify, the others' Ids skipped in their place.
  GuardResult clauses(Term* t, const gtrails& goals) {
    const Id tid = t->id();
    const NodeTemplates& nts = tmap.at(tid);
    std::vector<size_t> visit;
    const PredicateIndex* p = debug ? nullptr : indexFor(tid, nts, t, visit);
    const size_t count = p ? visit.size() : nts.size();
    size_t accounted = 0;  // clauses below it have taken or skipped their Ids
    for (size_t step = 0; step < count; step++) {
      const size_t clausenum = p ? visit[step] : step;
      if (p) {
        SkipIds(p->ids[clausenum] - p->ids[accounted]);
        accounted = clausenum + 1;
      }
      GuardResult res = resolve(t, goals, clausenum);
      if (res.term) return res;
    }
    if (p) SkipIds(p->ids[nts.size()] - p->ids[accounted]);
    return {};
  }

  // The clause numbers of tid worth trying for t, ascending; null when all are.
  const PredicateIndex* indexFor(Id tid, const NodeTemplates& nts, Term* t,
                                 std::vector<size_t>& visit) const {
    if (!index || nts.size() < kIndexFrom || t->args().empty()) return nullptr;
    Term* first = t->args()[0]->Deref();
    if (first->isVar()) return nullptr;
    auto pit = index->preds.find(tid);
    if (pit == index->preds.end()) return nullptr;
    const PredicateIndex& p = pit->second;
    static const std::vector<size_t> kNone;
    auto fit = p.byFirst.find(first->id());
    const std::vector<size_t>& same = fit == p.byFirst.end() ? kNone : fit->second;
    visit.clear();
    std::merge(same.begin(), same.end(), p.open.begin(), p.open.end(), std::back_inserter(visit));
    return &p;
  }

  // t resolved with one clause: the trail entry it makes, its guarding
  // context, and unless that is a fixpoint the walk of the clause body.
  GuardResult resolve(Term* t, const gtrails& goals, size_t clausenum) {
    const Id tid = t->id();
    const NodeTemplate* nodetemplate = tmap.at(tid)[clausenum];
    Term* head = nodetemplate->Head;
    if (debug) trace("testing clause ", clausenum + 1, " for goal ", t, "\n");

    TermMap ntsmap;
    Term* ntsheadCopy = Copy_(head, ntsmap, r);
    if (debug) {
      trace("std apart ", head, " to ", ntsheadCopy, " with ", ntsmap, "\n");
      trace("checking if ", ntsheadCopy, " is unifiable with ", t, "\n");
    }
    if (!Unifiable(ntsheadCopy, t)) return {};
    if (debug)
      trace(goals.size(), " path: [", TrailText{goals}, ", (", NameOf{tid}, ":", clausenum + 1,
            ")]\n");

    TermMap ttmap;
    Term* tCopy = Copy_(t, ttmap, r);
    if (debug) trace("computing subterms for ", head, "\n");
    const int64_t cl = static_cast<int64_t>(clausenum);
    contexts heads = subterms(head, cl, r);
    if (debug) {
      trace("found subterms: ", heads, "\n");
      trace("copy substitutions: ", ttmap, "\n");
      trace("goal before unification: ", tCopy, " with ", ntsheadCopy, "\n");
    }
    // Succeeds, as the test above did; the bindings stay on the copies.
    TermMap umap;
    UnifyMap_(tCopy, ntsheadCopy, umap, OccursCheck());
    if (debug) {
      trace("umap: ", umap, "\n");
      trace("goal after unification: ", tCopy, "\n");
      trace("computing reducts for ", tCopy, " and ", t, "\n");
    }
    contexts projections = projectionsOf(heads, allReducts(tCopy, t, cl, r));

    if (oversized()) [[unlikely]]
      return {t, goals, true, true};
    gtrails goalsCopy = extend(goals, ttmap, {tid, cl, tCopy, Freeze(projections, r), {}});
    if (guardingContext(goals, goalsCopy, tid, goalsCopy.back().projections, r, opts)) return {};

    // The callees only read goalsCopy, so all body goals share it. Each body
    // goal is copied with ntsmap and so sees the head's unifier.
    for (OrNode* body : nodetemplate->Body->And) {
      GuardResult res = goal(Copy_(body->Head, ntsmap, r), goalsCopy);
      if (res.term) return res;
    }
    return {};
  }

  // For each reduct in order, the first head subterm left that matches it.
  contexts projectionsOf(contexts& heads, const contexts& reducts) {
    if (debug) trace("found reducts: ", reducts, "\n");
    contexts projections;
    for (const context& reduct : reducts) {
      if (heads.empty()) break;
      auto it = firstMatch(heads, reduct, r);
      if (it == heads.end()) continue;
      projections.push_back(*it);
      heads.erase(it);
    }
    if (debug) trace("found projections: ", projections, "\n");
    return projections;
  }

  // goals with every term copied after the unification and with tCopy's
  // map, so the trail sees the bindings of the variables it shares with t;
  // then the new entry.
  gtrails extend(const gtrails& goals, TermMap& ttmap, const gtrail& entry) {
    gtrails goalsCopy;
    goalsCopy.reserve(goals.size() + 1);
    for (const gtrail& g : goals)
      goalsCopy.push_back({g.id, g.clause, Copy_(g.term, ttmap, r), g.projections, g.guardcontext});
    goalsCopy.push_back(entry);
    return goalsCopy;
  }

  const NodeTemplateMap& tmap;
  const ClauseIndex* index;
  Region& r;
  const GuardOptions& opts;
  const bool debug;
};

GuardVerdict verdictOf(const GuardResult& res, const GuardOptions& opts) {
  if (res.oversized)
    return {GuardVerdict::Undecided,
            format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
                   TrailText{res.trail}, "] could not be shown guarded within ",
                   opts.maxBytes >> 20,
                   " MiB of terms; run with -guardcheck=false to skip the check.\n")};
  if (res.bounded)
    return {GuardVerdict::Undecided,
            format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
                   TrailText{res.trail}, "] could not be shown guarded within ", kMaxTrail,
                   " trail entries; run with -guardcheck=false to skip the check.\n")};
  return {GuardVerdict::Unguarded, format("non guarded program. goal ", res.term, " in path [",
                                          TrailText{res.trail}, "] is unguarded.\n")};
}

}  // namespace

GuardResult isGuarded(const NodeTemplateMap& tmap, Term* t, const gtrails& goals, Region& r,
                      const GuardOptions& opts) {
  return GuardWalk(tmap, nullptr, r, opts).goal(t, goals);
}

GuardVerdict guardCheckProgram(const NodeTemplateMap& tmap, const GuardOptions& opts) {
  // The check keeps nothing between clauses, so its region is emptied after
  // each one.
  Region region;
  const ClauseIndex index = makeClauseIndex(tmap);
  GuardWalk walk(tmap, &index, region, opts);
  for (Id id : tmap.Ids()) {
    const NodeTemplates& nts = tmap.at(id);
    for (size_t i = 0; i < nts.size(); i++) {
      if (opts.debug)
        trace("checking clause ", i + 1, " with predicate '", NameOf{id}, "': ", nts[i]->Head,
              "\n");
      GuardResult res = walk.goal(Copy(nts[i]->Head, region), gtrails{});
      if (res.term) return verdictOf(res, opts);
      region.reset();
    }
  }
  return {GuardVerdict::Guarded, "Program is guarded.\n"};
}

}  // namespace zelko
