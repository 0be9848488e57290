// The walk below a goal, its guarding contexts, and the program check. The
// walk recurses once per trail entry and stops before the stack runs out;
// every walk over a term uses an explicit stack.
#include "guard/guard.h"

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "guard/abstract.h"
#include "guard/extension.h"
#include "guard/reduct.h"
#include "guard/shortcuts.h"
#include "term/copy.h"
#include "term/limits.h"
#include "term/unify.h"
#include "term/walk.h"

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

// One line of the trace, written at once; out of line, so that its text
// takes no room in the frames of the walk's levels.
template <class... A>
[[gnu::noinline]] void trace(const A&... a) {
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

// A list of contexts taken from one by one, each time the first one left
// that matches a reduct. A context matches only reducts with its own top
// symbol, so each symbol keeps its contexts in list order, with the front
// ones already taken skipped once: a wide head's n reducts, each matching
// the first context left, cost n tests instead of n * n. A test copies the
// reduct's measure, one Id per variable: the tests not made skip the Ids
// they would have taken, those of every context left before the match (or
// of all left, without one), counted in a Fenwick tree of the taken ones.
// What FirstMatches keeps of a long list: per symbol, its contexts in
// order, and the taken ones.
struct MatchGroup {
  std::vector<size_t> order;
  size_t start = 0;  // entries before it are all taken
};
struct WideMatches {
  std::vector<bool> taken;
  std::vector<size_t> fenwick;
  // A variable as a measure would match anything: then the whole list is
  // scanned in order.
  bool wild = false;
  std::unordered_map<Id, MatchGroup> groups;
};

class FirstMatches {
 public:
  // l outlives the object.
  explicit FirstMatches(std::span<const context> l) : items(l), left(l.size()) {
    // A short list is scanned from its front, as the rule reads.
    if (items.size() <= kScanned) return;
    wide.emplace();
    wide->taken.assign(items.size(), false);
    wide->fenwick.assign(items.size() + 1, 0);
    for (size_t i = 0; i < items.size(); i++) {
      Term* m = items[i].measure->Deref();
      if (m->isVar()) wide->wild = true;
      wide->groups[m->id()].order.push_back(i);
    }
  }

  bool empty() const { return left == 0; }

  // Takes the first context left that matches reduct; null when none does.
  const context* take(GuardContext& s, const context& reduct, Region& r) {
    if (!wide || wide->wild) {
      for (size_t i = 0; i < items.size(); i++)
        if (!isTaken(i) && matches(s, items[i], reduct, r)) return mark(i);
      return nullptr;
    }
    WideMatches& w = *wide;
    size_t tests = 0;
    const context* found = nullptr;
    size_t at = items.size();
    if (auto it = w.groups.find(reduct.measure->Deref()->id()); it != w.groups.end()) {
      MatchGroup& g = it->second;
      while (g.start < g.order.size() && w.taken[g.order[g.start]]) g.start++;
      for (size_t k = g.start; k < g.order.size() && !found; k++) {
        const size_t i = g.order[k];
        if (w.taken[i]) continue;
        tests++;
        if (matches(s, items[i], reduct, r)) at = i, found = &items[i];
      }
    }
    // The tests a scan from the front would have made: the contexts left
    // before the match, and the match.
    const size_t scanned = found ? at - takenBefore(at) + 1 : left;
    if (scanned > tests)
      SkipIds(IdSkip::GuardScan, static_cast<Id>((scanned - tests) * countVars(s, reduct.measure)));
    if (found) mark(at);
    return found;
  }

 private:
  static constexpr size_t kScanned = 16;

  bool isTaken(size_t i) const { return wide ? wide->taken[i] : (small >> i) & 1; }
  const context* mark(size_t i) {
    left--;
    if (!wide) {
      small |= uint64_t{1} << i;
    } else {
      wide->taken[i] = true;
      for (size_t k = i + 1; k < wide->fenwick.size(); k += k & (~k + 1)) wide->fenwick[k]++;
    }
    return &items[i];
  }
  // How many of the contexts before position i are taken.
  size_t takenBefore(size_t i) const {
    size_t n = 0;
    for (size_t k = i; k > 0; k -= k & (~k + 1)) n += wide->fenwick[k];
    return n;
  }

  std::span<const context> items;
  size_t left;
  uint64_t small = 0;  // the taken ones of a short list
  std::optional<WideMatches> wide;
};

// The guarding context step, with indices the positions of goalsold that
// hold tid resolved with the new entry's clause, ascending.
bool fixpointAt(GuardContext& s, std::span<const gtrail> goalsold, std::span<gtrail> goals,
                std::span<const size_t> indices, std::span<const context> projections, Region& r,
                bool debug) {
  gtrail& lastgoal = goals.back();
  contexts guardcontext;
  FirstMatches proj(projections);
  // Later position outer, earlier inner; stops once every projection is taken.
  for (size_t a = 0; a < indices.size() && !proj.empty(); a++) {
    size_t i = indices[a];
    for (size_t b = 0; b < a && !proj.empty(); b++) {
      size_t j = indices[b];
      const gtrail& g1 = goalsold[j];
      const gtrail& g2 = goalsold[i];
      if (debug)
        trace("computing reduction in loop ", g1.term, " to ", g2.term, " , ", i, " to ", j, "\n");
      contexts recreducts = recReducts(s, g1.term, g2.term, g1.clause, r);
      for (const context& reduct : recreducts) {
        if (debug)
          trace("checking reduction ", reduct, " in loop ", g1.term, " to ", g2.term, "\n");
        const context* it = proj.take(s, reduct, r);
        if (!it) continue;
        if (debug)
          trace("found projection ", *it, " in recursive reduction ", reduct, " for ", g1.term,
                " |> ", g2.term, " in loop from ", j, " to ", i, "\n");
        guardcontext.push_back(*it);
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

}  // namespace

bool guardingContext(GuardContext& s, std::span<const gtrail> goalsold, std::span<gtrail> goals,
                     Id tid, std::span<const context> projections, Region& r,
                     const GuardOptions& opts) {
  if (goalsold.size() < 2) return false;
  std::vector<size_t> indices;
  for (size_t pos = 0; pos < goalsold.size(); pos++)
    if (goalsold[pos].id == tid && goalsold[pos].clause == goals.back().clause)
      indices.push_back(pos);
  return fixpointAt(s, goalsold, goals, indices, projections, r, opts.debug);
}

namespace {

// One walk below a goal: the clauses with their index, the options, the
// region every term goes into, the trace, and the trail of the current
// branch. The trail is one stack for the whole walk: a level pushes its
// entry and pops it when it returns, so a level costs what its own goal
// costs, not the length of the branch above it.
//
// Each level's entry must read as its goal instantiated by every unifier
// below it. Copying the trail with each level's renaming does that and
// gives every variable the name the trace prints (copyTrail, under -debug).
// Otherwise a level whose predicate is not on the trail yet binds its
// goal's variables in place to their copies, which the level's unification
// instantiates, and unbinds them when it returns: the same terms up to the
// names of variables, which no verdict depends on. The copy's Ids are
// skipped instead: one per variable of the trail that the goal does not
// hold (dangling, kept level by level). A level whose predicate is on the
// trail copies it as the trace does (see Level::copied).
class GuardWalk {
 public:
  // index may be null: every clause is tried.
  // acyclic, when given, lets the walk below a goal of such a predicate be
  // done once per goal and renaming (see walked).
  GuardWalk(const NodeTemplateMap& tmap, const ClauseIndex* index, GuardContext& s, Region& r,
            const GuardOptions& opts, bool copyTrail,
            const std::unordered_set<Id>* acyclic = nullptr)
      : tmap(tmap),
        index(index),
        ts(s),
        r(r),
        opts(opts),
        debug(opts.debug),
        copyTrail(copyTrail || opts.debug),
        acyclic(this->copyTrail ? nullptr : acyclic),
        repeatCut(opts.shortcuts) {}

  // Bytes of terms made, over all the walks, past which the walk stops as
  // at the trail bound.
  void limitMade(size_t n) { madeBudget = n; }
  // The walk again that prints an unguarded verdict must meet the loop the
  // first walk met, whatever its copies cost.
  void unlimitSteps() { stepBudget = UINT64_MAX; }

  // Whether every loop the walk can meet is known to find a reduct
  // (guard/abstract.h), found out once, when first asked.
  bool proven() {
    if (provenState < 0) provenState = LoopsAlwaysReduce(tmap);
    return provenState > 0;
  }
  size_t bytesMade() const { return made; }

  // t is a copy made for this call; goals the trail down to its parent.
  GuardResult run(Term* t, const gtrails& goals) {
    // Every level pops what it pushed, so positions holds only empty lists
    // between runs; clearing it would cost its buckets at every clause.
    trail = goals;
    r.setLimit(opts.maxBytes);
    // The nodes of the clause before may be gone. A clear zeroes every
    // bucket even of an empty map, and one deep walk leaves millions.
    if (!sizes.empty()) sizes.clear();
    occurrences.clear();
    extensions.clear();
    chains.assign(trail.size(), kNoChain);
    for (size_t k = 0; k < trail.size(); k++) positions[trail[k].id].push_back(k);
    result = {};
    goal(t, copyTrail ? 0 : dangling(t));
    for (const gtrail& g : goals) positions[g.id].pop_back();
    trail.clear();
    chains.clear();
    return std::move(result);
  }

 private:
  // The trail's earlier terms, kept by every level that copies it, count
  // too: their number is the square of the depth.
  bool oversized() const { return r.reserved() + saved > opts.maxBytes; }

  // The walk's levels return true once it stops; result says where.
  bool stop(Term* t, bool bounded = false, bool big = false, bool deep = false,
            bool worked = false) {
    result = {t, trail, bounded, big, deep, worked};
    return true;
  }

  // One level, or the skip of a walk done before.
  bool goal(Term* t, size_t dangling) {
    if (!acyclic || !acyclic->contains(t->id())) return level(t, dangling);
    return kept(t, dangling);
  }

  // The goal of an acyclic predicate: skipped when its walk was done before.
  [[gnu::noinline]] bool kept(Term* t, size_t dangling) {
    const size_t base = trail.size();
    std::string key = variantKey(t);
    if (auto it = walked.find(key); it != walked.end()) {
      const Walked& w = it->second;
      // Deeper down, a loop test that was below the trail bound may reach it.
      if ((!w.loopDepth || base + w.loopDepth <= opts.maxTrail) &&
          groundWork + w.groundWork <= kMaxGroundWork) {
        SkipIds(IdSkip::GuardWalked, static_cast<Id>(w.ids + w.levels * dangling));
        levels += w.levels;
        groundWork += w.groundWork;
        if (w.loopDepth) deepestLoop = std::max(deepestLoop, base + w.loopDepth);
        return false;
      }
    }
    const Id before = IdMark();
    const size_t levels0 = levels;
    const uint64_t work0 = groundWork;
    const size_t outer = std::exchange(deepestLoop, 0);
    const bool stopped = level(t, dangling);
    const size_t inner = std::exchange(deepestLoop, std::max(outer, deepestLoop));
    if (!stopped) {
      const size_t n = levels - levels0;
      walked.insert_or_assign(
          std::move(key), Walked{static_cast<size_t>(IdMark() - before) - n * dangling, n,
                                 inner ? inner - base : 0, groundWork - work0});
    }
    return stopped;
  }

  // The loop test of t against the trail, the bounds, the clauses.
  // The region's limit stops the walk at the innermost level, with the
  // goal and trail of that level (the levels inside it have been unwound).
  bool level(Term* t, size_t dangling) {
    try {
      size_t chain;
      if (!admit(t, chain)) return true;
      Occurrence here(*this, t);
      if (here.repeats()) return false;
      return clauses(t, dangling, chain);
    } catch (const RegionFull&) {
      return stop(t, true, true);
    }
  }

  // A goal whose walk would repeat the walk of an earlier goal on its
  // branch, which holds it, is not walked again. t2 repeats t1 when both
  // are renamings of each other sharing no variable with the trail above
  // them (nothing below them can reach those entries, and a recursive
  // reduction needs a shared variable), and the d entries between them,
  // D1, are a renaming of the d entries before t1, D0, with the same
  // clauses, projections and guarding contexts and no recursive reduction
  // among themselves; the entry before D0 has the clause of t1's parent.
  // Then the walk below t2 is the walk below t1, level for level: each
  // loop test finds in D1 what it finds in D0, each guarding context takes
  // nothing from D1 and meets among D1's what it meets among D0's. So the
  // walk below t1 holds a copy of itself d levels down, and can end only
  // by an unguarded loop met before t2: a walk that reaches t2 never ends,
  // and one that ends never reaches it. Cutting there keeps every walk
  // that ends as it is, and ends walks like quicksort's below the goal
  // quicksort(Littles, Ls), whose list no entry above holds.
  // A goal of the current branch, for the repeat test: the trail's size
  // when it was met, and whether it shared no variable with it.
  struct Met {
    size_t depth;
    bool alone;
    std::string key;  // variantKey, for goals met before with the same hash
  };

  class Occurrence {
   public:
    // Only a goal met before up to renaming (the same hash) is compared
    // further: its key, and whether it is alone, are found then.
    Occurrence(GuardWalk& w, Term* t) : w(w) {
      // A goal can repeat only one whose entry is on the trail.
      if (!w.repeatCut) return;
      if (auto it = w.positions.find(t->id()); it == w.positions.end() || it->second.empty()) return;
      hash = variantHash(t, kRepeatNodes, w.hashVars, w.hashWork);
      if (!hash) return;
      list = &w.occurrences[hash];
      const size_t n = w.trail.size();
      Met met{n, false, {}};
      if (!list->empty() && n >= 1 && w.alone(t)) {
        met.key = variantKey(std::span<Term* const>(&t, 1), kRepeatNodes);
        met.alone = true;
      }
      list->push_back(std::move(met));
    }
    ~Occurrence() {
      if (!list) return;
      // Emptied lists stay, for the next goal of that shape.
      list->pop_back();
    }
    Occurrence(const Occurrence&) = delete;
    Occurrence& operator=(const Occurrence&) = delete;

    bool repeats() const {
      if (!list || !list->back().alone) return false;
      const std::vector<Met>& list = *this->list;
      const size_t n2 = list.back().depth;
      size_t tried = 0;
      for (size_t k = list.size() - 1; k-- > 0 && tried < kRepeatTries;) {
        if (!list[k].alone || list[k].key != list.back().key) continue;
        tried++;
        const size_t n1 = list[k].depth;
        const size_t d = n2 - n1;
        if (d == 0 || d > n1 || n1 - d < 1 || d > kRepeatSpan) continue;
        if (w.sameSegments(n1 - d, n1, d)) {
          if (w.debug) trace("walk below repeats the walk at trail position ", n1, "\n");
          return true;
        }
      }
      return false;
    }

   private:
    GuardWalk& w;
    uint64_t hash = 0;
    std::vector<Met>* list = nullptr;  // where this goal's entry was pushed
  };

  // Goals larger than this are not looked for among the earlier ones: a
  // repeating walk repeats small goals (its calls' fresh variables).
  static constexpr size_t kRepeatNodes = 512;
  // The earlier occurrences tried per goal, and the longest segment
  // compared: both bound what a level spends on the test.
  static constexpr size_t kRepeatTries = 8;
  static constexpr size_t kRepeatSpan = 256;

  // Whether t holds no variable that an entry of the trail holds. The
  // entries nearest t are looked at first: a goal that shares a variable
  // mostly shares it with its parent.
  bool alone(Term* t) {
    std::vector<Id>& vars = aloneVars;  // a small goal's (kRepeatNodes)
    vars.clear();
    WalkTerm(t, [&vars](Term* s) {
      if (s->isVar()) vars.push_back(s->id());
      return s->knownGround() ? Walk::Over : Walk::Into;
    });
    if (vars.empty()) return true;
    std::vector<Term*>& work = aloneWork;
    work.clear();
    for (size_t k = trail.size(); k-- > 0;) {
      work.push_back(trail[k].term);
      while (!work.empty()) {
        Term* s = work.back()->Deref();
        work.pop_back();
        if (s->isVar()) {
          if (std::find(vars.begin(), vars.end(), s->id()) != vars.end()) return false;
        } else if (!s->knownGround()) {
          for (Term* a : s->args()) work.push_back(a);
        }
      }
    }
    return true;
  }

  // The segment trail[a, a+d) against trail[a+d, a+2d), as the repeat test
  // wants them (Occurrence).
  bool sameSegments(size_t a, size_t b, size_t d) {
    if (trail[a - 1].clause != trail[b - 1].clause) return false;
    std::vector<Term*> d0, d1;
    for (size_t k = 0; k < d; k++) {
      const gtrail& x = trail[a + k];
      const gtrail& y = trail[b + k];
      if (x.id != y.id || x.clause != y.clause) return false;
      if (!sameContexts(x.projections, y.projections)) return false;
      if (!equalContext(x.guardcontext, y.guardcontext)) return false;
      d0.push_back(x.term);
      d1.push_back(y.term);
    }
    const std::string k0 = variantKey(d0, kRepeatNodes * kRepeatSpan);
    if (k0.empty() || k0 != variantKey(d1, kRepeatNodes * kRepeatSpan)) return false;
    for (size_t i = 0; i < d; i++)
      for (size_t j = 0; j < i; j++) {
        const gtrail& gi = trail[b + i];
        const gtrail& gj = trail[b + j];
        if (gi.id == gj.id && gi.clause == gj.clause &&
            !recReducts(ts, gj.term, gi.term, gj.clause, r).empty())
          return false;
      }
    return true;
  }

  static bool sameContexts(std::span<const context> x, std::span<const context> y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); i++)
      if (!equals(x[i], y[i])) return false;
    return true;
  }

  // The loop test of t and the bounds: false when the walk stops at t.
  // chain is set for t's entry.
  [[gnu::noinline]] bool admit(Term* t, size_t& chain) {
    if (debug) trace("new goal: ", t, "\n");
    loops.clear();
    provenLoop = false;
    uint64_t size = groundSize(t);
    if (size >= kMaxGroundSize) size = 0;  // not known to be ground
    uint64_t relWork = 0;
    chain = chainOf(t, size, relWork);
    if (!trail.empty())
      if (const gtrail* loop = unguardedLoop(t)) return !stop(loop->term);
    const bool looped = !loops.empty() || provenLoop;
    if (looped) deepestLoop = std::max(deepestLoop, trail.size() + 1);
    bool bounded = looped && trail.size() >= opts.maxTrail;
    if (looped && size && descends(size)) {
      // The loop test compared t with the entries of loops it had to, each
      // as far as they agree: a ground goal walked down a deep term meets
      // them all at every level, which costs the cube of the depth; those
      // that extend it are not compared (chainOf).
      groundWork += size * unproven() + relWork;
      bounded = groundWork > kMaxGroundWork;
    }
    if (made >= madeBudget) [[unlikely]] {
      // Only a long walk asks for the proof: most programs end long before.
      if (proven()) return !stop(t, true);
      madeBudget = SIZE_MAX;
    }
    if (bounded) [[unlikely]]
      return !stop(t, true);
    if (stepsTaken() > stepBudget) [[unlikely]]
      return !stop(t, true, false, false, true);
    if (StackLow()) [[unlikely]]
      return !stop(t, true, false, true);
    if (oversized()) [[unlikely]]
      return !stop(t, true, true);
    return true;
  }

  // The chain of the entry that t's level makes (see chains): t must be
  // ground, its size given. Sets provenFrom for the loop test.
  size_t chainOf(Term* t, uint64_t size, uint64_t& work) {
    provenFrom = kNoChain;
    if (!size) return kNoChain;
    const size_t k = trail.size();
    auto it = positions.find(t->id());
    if (it == positions.end() || it->second.empty()) return k;
    const size_t q = it->second.back();
    if (chains[q] == kNoChain) return k;
    const Extension e = extensions.extends(t, trail[q].term, work);
    if (e == Extension::Strict) provenFrom = chains[q];
    return e == Extension::None ? k : chains[q];
  }

  // The loops found that are not known to be guarded.
  size_t unproven() const {
    return static_cast<size_t>(
        std::count_if(loops.begin(), loops.end(), [this](size_t pos) { return pos < provenFrom; }));
  }

  // The earlier entry at which an unguarded loop through t starts, or null;
  // the positions of the loops found are left in loops.
  const gtrail* unguardedLoop(Term* t) {
    const Id tid = t->id();
    const gtrail& lastgoal = trail.back();
    const size_t last = trail.size() - 1;
    if (debug)
      trace("searching for loops with predicate '", NameOf{tid}, "' and clausenum ",
            lastgoal.clause, " to ", last, " parent and-nodes...\n");
    // Neither the root nor the parent itself can start a loop. Past
    // provenFrom every loop is guarded: without the trace, knowing that
    // there is one is enough.
    if (auto it = positions.find(tid); it != positions.end())
      for (size_t pos : it->second)
        if (pos >= 1 && pos < last && trail[pos - 1].clause == lastgoal.clause) {
          if (pos >= provenFrom) {
            provenLoop = true;
            if (!debug) break;
          }
          loops.push_back(pos);
        }
    if (debug) {
      if (loops.empty())
        trace("found no loops\n");
      else
        trace("found total of ", loops.size(), " loops from ", last, " possible\n");
    }
    for (size_t pos : loops) {
      const gtrail& goal = trail[pos];
      if (debug) {
        trace("found loop position ", last, " to position ", pos, "\n");
        trace("parent ", goal.term, " ... child ", t, "\n");
      }
      if (!debug) {
        // Only whether there is one: the list would make each reduct's path.
        if (!anyReduct(goal.term, t)) return &goal;
        continue;
      }
      assert(pos < provenFrom || anyReduct(goal.term, t));
      contexts reducts = allReducts(ts, goal.term, t, goal.clause, r);
      if (reducts.empty()) {
        trace("is unguarded!\n");
        return &goal;
      }
      trace("is guarded with ", reducts.size(), " recursive reducts: ", reducts, "\n");
    }
    return nullptr;
  }

  // Whether the ground goal of the given size is smaller than every entry
  // at loops, all of them ground. Then the trail bound need not stop the
  // walk: along a branch, the goals of one predicate and parent clause that
  // pass this way get ever smaller, so the walk ends, and groundWork bounds
  // what it costs. Ground goals that grow (a term that doubles at every
  // level) are left to the trail and byte bounds, as before.
  // size is below kMaxGroundSize (admit).
  bool descends(uint64_t size) {
    for (size_t pos : loops)
      if (pos < provenFrom && groundSize(trail[pos].term) <= size) return false;
    return true;
  }

  // The number of nodes of t as a tree, or 0 when t holds a variable; at
  // most kMaxGroundSize, which it also returns once it has visited that
  // many nodes (a term that shares its subterms may be far larger as a tree
  // than in memory). Counts of marked ground nodes, which never change, are
  // kept for the clause's walk: a goal walked down a deep term of the
  // program reaches it through a binding at every level.
  uint64_t groundSize(Term* t) {
    struct Frame {
      Term* s;
      size_t next;
      uint64_t sum;
    };
    std::vector<Frame> stack;
    uint64_t last = 0;
    uint64_t visits = 0;
    Term* s = t->Deref();
    for (;;) {
      if (s->isVar()) return 0;
      if (++visits >= kMaxGroundSize) return kMaxGroundSize;
      if (auto it = sizes.find(s); it != sizes.end()) {
        last = it->second;
      } else if (s->args().empty()) {
        last = 1;
      } else {
        stack.push_back({s, 0, 1});
        s = s->args()[0]->Deref();
        continue;
      }
      for (;;) {
        if (stack.empty()) return last;
        Frame& f = stack.back();
        f.sum = std::min(f.sum + last, kMaxGroundSize);
        if (++f.next < f.s->args().size()) {
          s = f.s->args()[f.next]->Deref();
          break;
        }
        // Only nodes of the program: a level's own nodes are dropped when
        // it returns, and their addresses are taken again.
        if (f.s->shared()) sizes.emplace(f.s, f.sum);
        last = f.sum;
        stack.pop_back();
      }
    }
  }

  // Every clause of t's predicate in order; with the index, only those
  // whose first argument may unify, the others' Ids skipped in their place.
  bool clauses(Term* t, size_t dangling, size_t chain) {
    const Id tid = t->id();
    const NodeTemplates& nts = tmap.at(tid);
    std::vector<size_t> visit;
    const PredicateIndex* p = debug ? nullptr : indexFor(tid, nts, t, visit);
    const size_t count = p ? visit.size() : nts.size();
    size_t accounted = 0;  // clauses below it have taken or skipped their Ids
    for (size_t step = 0; step < count; step++) {
      const size_t clausenum = p ? visit[step] : step;
      if (p) {
        SkipIds(IdSkip::GuardClauseIndex, p->ids[clausenum] - p->ids[accounted]);
        accounted = clausenum + 1;
      }
      if (resolve(t, clausenum, dangling, chain)) return true;
    }
    if (p) SkipIds(IdSkip::GuardClauseIndex, p->ids[nts.size()] - p->ids[accounted]);
    return false;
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
  // What the body's walk needs is kept off the stack: a goal a million
  // levels deep makes as many nested levels.
  // Nothing a level makes outlives it unless the walk stops there (the
  // result holds its terms), so its terms are dropped when it returns: the
  // region holds the current branch, not everything walked.
  bool resolve(Term* t, size_t clausenum, size_t dangling, size_t chain) {
    const Region::Mark start = r.mark();
    const size_t used = r.used();
    bool stopped = false;
    {
      std::unique_ptr<Resolved> lv = enter(t, clausenum, dangling, chain, stopped);
      made += r.used() - used;
      if (!lv) {
        if (!stopped) r.release(start);
        return stopped;
      }
      // Each body goal is copied with ntsmap and so sees the head's unifier.
      for (OrNode* body : tmap.at(t->id())[clausenum]->Body->And) {
        Term* copy = Copy_(ts, body->Head, lv->ntsmap, r);
        if (goal(copy, copyTrail ? 0 : dangling + lv->held - olderVars(copy, lv->made)))
          return true;
      }
    }
    r.release(start);
    return false;
  }

  // The trail entry of a clause's level, and what its body goals are
  // copied with.
  struct Resolved;

  // Everything of resolve up to the body: null when the head does not
  // unify, the guarding context is a fixpoint, or the walk stops here (then
  // with stopped set).
  [[gnu::noinline]] std::unique_ptr<Resolved> enter(Term* t, size_t clausenum, size_t dangling,
                                                    size_t chain, bool& stopped) {
    const Id tid = t->id();
    const NodeTemplate* nodetemplate = tmap.at(tid)[clausenum];
    Term* head = nodetemplate->Head;
    if (debug) trace("testing clause ", clausenum + 1, " for goal ", t, "\n");

    auto lv = std::make_unique<Resolved>();
    TermMap& ntsmap = lv->ntsmap;
    Term* ntsheadCopy = Copy_(ts, head, ntsmap, r);
    if (debug) {
      trace("std apart ", head, " to ", ntsheadCopy, " with ", ntsmap, "\n");
      trace("checking if ", ntsheadCopy, " is unifiable with ", t, "\n");
    }
    if (!Unifiable(ts, ntsheadCopy, t)) return nullptr;
    if (debug)
      trace(trail.size(), " path: [", TrailText{trail}, ", (", NameOf{tid}, ":", clausenum + 1,
            ")]\n");

    TermMap ttmap;
    Term* tCopy = Copy_(ts, t, ttmap, r);
    if (debug) trace("computing subterms for ", head, "\n");
    const int64_t cl = static_cast<int64_t>(clausenum);
    contexts heads = subterms(ts, head, cl, r);
    if (debug) {
      trace("found subterms: ", heads, "\n");
      trace("copy substitutions: ", ttmap, "\n");
      trace("goal before unification: ", tCopy, " with ", ntsheadCopy, "\n");
    }
    // Succeeds, as the test above did; the bindings stay on the copies.
    TermMap umap;
    UnifyMap_(ts, tCopy, ntsheadCopy, umap, OccursCheck());
    // Every variable of tCopy and of the head copy is at most this.
    lv->made = IdMark();
    if (debug) {
      trace("umap: ", umap, "\n");
      trace("goal after unification: ", tCopy, "\n");
      trace("computing reducts for ", tCopy, " and ", t, "\n");
    }
    contexts projections = projectionsOf(heads, allReducts(ts, tCopy, t, cl, r));

    if (oversized()) [[unlikely]] {
      stopped = stop(t, true, true);
      return nullptr;
    }
    const size_t k = trail.size();
    Level& entry = lv->entry.emplace(*this, k, dangling, ttmap,
                                     gtrail{tid, cl, tCopy, Freeze(projections, r), {}}, chain);
    // Without projections the step finds no guarding context: no trace,
    // nothing to compare.
    if (k >= 2 && (debug || !trail.back().projections.empty())) {
      std::vector<size_t> indices;
      for (size_t pos : positions[tid])
        if (pos < k && trail[pos].clause == cl) indices.push_back(pos);
      // The step reads the trail as it was before this level's copy.
      gtrails before;
      if (entry.copied && !indices.empty()) {
        before.assign(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(k));
        for (size_t i = 0; i < k; i++) before[i].term = entry.old[i];
      }
      std::span<const gtrail> goalsold(before.empty() ? trail.data() : before.data(), k);
      if (fixpointAt(ts, goalsold, trail, indices, trail.back().projections, r, debug))
        return nullptr;
    }
    if (!entry.copied) entry.bind(t, ttmap);
    lv->held = copyTrail ? 0 : countVars(ts, tCopy);
    return lv;
  }

  // The trail entry of one level, from the guarding context step to the
  // return: pushed by the constructor, popped by the destructor.
  struct Level {
    Level(GuardWalk& w, size_t k, size_t dangling, TermMap& ttmap, const gtrail& entry,
          size_t chain)
        : w(w),
          tid(entry.id),
          copied(w.copyTrail || (!w.positions[tid].empty() && chain == kNoChain)) {
      w.levels++;
      if (copied) {
        // After the unification and with tCopy's map, so the trail sees the
        // bindings of the variables it shares with t.
        old.reserve(k);
        for (gtrail& g : w.trail) {
          old.push_back(g.term);
          g.term = Copy_(w.ts, g.term, ttmap, w.r);
        }
        w.saved += k * sizeof(Term*);
      } else {
        SkipIds(IdSkip::GuardDangling, static_cast<Id>(dangling));
      }
      w.trail.push_back(entry);
      w.chains.push_back(chain);
      w.positions[tid].push_back(k);
    }
    ~Level() {
      for (Term* v : bound) v->link = nullptr;
      w.trail.pop_back();
      w.chains.pop_back();
      w.positions[tid].pop_back();
      for (size_t i = 0; i < old.size(); i++) w.trail[i].term = old[i];
      w.saved -= old.size() * sizeof(Term*);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Binds each variable of t to its copy in ttmap, until the destructor.
    void bind(Term* t, const TermMap& ttmap) {
      TermMap vars;
      w.collect(t, vars);
      for (const auto& [id, v] : vars) {
        v->link = ttmap.find(id);
        bound.push_back(v);
      }
    }

    GuardWalk& w;
    Id tid;
    // Copied where tid stands on the trail already: only the loop test and
    // the guarding context of a predicate read the entries, those of that
    // predicate. Elsewhere each bound level adds a link between an entry's
    // variables and their latest copies, and an entry read only after many
    // of them would be walked through as many links at each reading. A
    // ground goal (one with a chain) binds nothing and adds no link.
    const bool copied;
    std::vector<Term*> old;    // the trail's terms before, when it is copied
    std::vector<Term*> bound;  // variables of t bound to their copies
  };

  struct Resolved {
    TermMap ntsmap;
    std::optional<Level> entry;
    Id made = 0;      // every variable of the clause's copies is at most this
    size_t held = 0;  // distinct variables of the entry's goal
  };

  // CollectVids_, counting what it looks at: terms that share subterms
  // are walked as trees, which can cost far more than their size.
  void collect(Term* t, TermMap& vars) {
    uint64_t n = 0;
    WalkTerm(t, [&vars, &n](Term* s) {
      n++;
      if (s->isVar()) {
        if (!vars.contains(s->id())) vars.add(s->id(), s);
        return Walk::Over;
      }
      return s->knownGround() ? Walk::Over : Walk::Into;
    });
    varVisits += n;
  }

  // What the comparisons and the variable walks have cost, against
  // kMaxPairWork.
  uint64_t stepsTaken() const { return ts.recursiveVisits - visitsFrom + varVisits; }

  // The distinct variables of the trail that t does not hold, for a walk
  // that starts below a given trail.
  size_t dangling(Term* t) const {
    TermMap held;
    CollectVids_(t, held);
    TermMap all = held;
    for (const gtrail& g : trail) CollectVids_(g.term, all);
    return all.size() - held.size();
  }

  // How many distinct variables of t are at most made.
  size_t olderVars(Term* t, Id made) {
    TermMap vars;
    collect(t, vars);
    return static_cast<size_t>(
        std::count_if(vars.begin(), vars.end(), [made](const auto& e) { return e.first <= made; }));
  }

  // For each reduct in order, the first head subterm left that matches it.
  contexts projectionsOf(const contexts& heads, const contexts& reducts) {
    if (debug) trace("found reducts: ", reducts, "\n");
    contexts projections;
    FirstMatches left(heads);
    for (const context& reduct : reducts) {
      if (left.empty()) break;
      if (const context* c = left.take(ts, reduct, r)) projections.push_back(*c);
    }
    if (debug) trace("found projections: ", projections, "\n");
    return projections;
  }


  const NodeTemplateMap& tmap;
  const ClauseIndex* index;
  GuardContext& ts;  // the check's: its copies, unifications, counts and walks
  Region& r;
  const GuardOptions& opts;
  const bool debug;
  const bool copyTrail;
  gtrails trail;
  // The positions of each predicate on the trail, ascending.
  std::unordered_map<Id, std::vector<size_t>> positions;

  // The walk below a goal of an acyclic predicate depends on the trail
  // above it only through the Ids it skips for the trail's variables, one
  // per level and dangling variable: no predicate of the trail can occur
  // below it, so no loop test or guarding context there looks at the
  // trail. A guarded walk is kept by its goal's renaming: the Ids it took
  // beside those, and its levels. A chain of n predicates, each clause of
  // which the check walks down to the end, is walked once instead of n times.
  //
  // The trail bound is the one thing below that depends on the depth: a
  // walk is kept with the depth of its deepest loop test that found a place
  // (one more than the trail's size there, relative to its start; 0 when
  // none did), and is done again where that test would reach the bound.
  struct Walked {
    size_t ids;
    size_t levels;
    size_t loopDepth;
    uint64_t groundWork;
  };
  const std::unordered_set<Id>* acyclic;
  std::unordered_map<std::string, Walked> walked;
  // The goals of the current branch by the hash of their renaming.
  std::unordered_map<uint64_t, std::vector<Met>> occurrences;
  std::vector<Id> aloneVars;     // kept between calls of alone
  std::vector<Term*> aloneWork;
  std::vector<Id> hashVars;  // kept between calls of variantHash
  std::vector<Term*> hashWork;
  const bool repeatCut;
  size_t madeBudget = SIZE_MAX;
  const uint64_t visitsFrom = ts.recursiveVisits;  // before this walk's first
  uint64_t varVisits = 0;  // nodes the walks for variables looked at
  uint64_t stepBudget = kMaxPairWork;
  int provenState = -1;  // unknown until asked
  // Bytes of terms the levels made when they were entered, over all walks:
  // what the walk has cost, the same on every run.
  size_t made = 0;
  GuardResult result;  // where the walk stopped (stop)
  size_t levels = 0;  // levels walked so far
  // The positions of the loops that the current level's loop test found
  // (without the trace, only those below provenFrom).
  std::vector<size_t> loops;
  // Loops at positions from provenFrom on are guarded (chainOf); provenLoop
  // says that the loop test found one there.
  size_t provenFrom = kNoChain;
  bool provenLoop = false;
  // For each trail entry of a ground goal, the lowest position from which
  // every entry of its predicate, down to it, is ground and extends the
  // next one (Extension); kNoChain for other entries.
  static constexpr size_t kNoChain = SIZE_MAX;
  std::vector<size_t> chains;
  ExtensionMemo extensions;
  // Sizes of marked ground nodes (groundSize), for the clause's walk.
  std::unordered_map<Term*, uint64_t> sizes;
  // Loop tests of ground goals: the goal's size per loop found, over the
  // whole check (see kMaxGroundWork).
  uint64_t groundWork = 0;
  // One more than the largest trail size at which a loop test found a
  // place, in the walk below the innermost kept goal; 0 when none did.
  size_t deepestLoop = 0;
  size_t saved = 0;   // bytes of the terms that copying levels keep
};

GuardVerdict verdictOf(const GuardResult& res, const GuardOptions& opts) {
  if (res.oversized)
    return {
        GuardVerdict::Undecided,
        format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
               TrailText{res.trail}, "] could not be shown guarded within ", opts.maxBytes >> 20,
               " MiB of terms; run with -guardcheck=false to skip the check.\n")};
  if (res.worked)
    return {GuardVerdict::Undecided,
            format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
                   TrailText{res.trail}, "] could not be shown guarded within ", kMaxPairWork,
                   " steps of comparing its goals; run with -guardcheck=false to skip the check.\n")};
  if (res.deep)
    return {GuardVerdict::Undecided,
            format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
                   TrailText{res.trail}, "] could not be shown guarded within the stack",
                   "; run with -guardcheck=false to skip the check.\n")};
  if (res.bounded)
    return {GuardVerdict::Undecided,
            format("guardedness check gave up: goal ", Shown{res.term}, " in path [",
                   TrailText{res.trail}, "] could not be shown guarded within ", opts.maxTrail,
                   " trail entries; run with -guardcheck=false to skip the check.\n")};
  return {GuardVerdict::Unguarded, format("non guarded program. goal ", res.term, " in path [",
                                          TrailText{res.trail}, "] is unguarded.\n")};
}

}  // namespace

GuardResult isGuarded(const NodeTemplateMap& tmap, Term* t, const gtrails& goals, Region& r,
                      const GuardOptions& opts) {
  GuardContext context;
  return GuardWalk(tmap, nullptr, context, r, opts, true).run(t, goals);
}

GuardVerdict guardCheckProgram(const NodeTemplateMap& tmap, const GuardOptions& opts) {
  // The check keeps nothing between clauses, so its region is emptied after
  // each one.
  Region region;
  GuardContext scratch;
  const ClauseIndex index = makeClauseIndex(tmap);
  const std::unordered_set<Id> acyclic = acyclicPredicates(tmap);
  GuardWalk walk(tmap, &index, scratch, region, opts, false, &acyclic);
  // Where every loop is known to find a reduct, a walk that gives up, on
  // any bound, can only have been guarded or endless.
  if (opts.shortcuts && !opts.debug) walk.limitMade(kProvenMade);
  bool cut = false;
  for (Id id : tmap.Ids()) {
    const NodeTemplates& nts = tmap.at(id);
    for (size_t i = 0; i < nts.size(); i++) {
      if (opts.debug)
        trace("checking clause ", i + 1, " with predicate '", NameOf{id}, "': ", nts[i]->Head,
              "\n");
      const Id start = IdMark();
      region.setLimit(SIZE_MAX);  // the walk's own limit starts below the head
      GuardResult res = walk.run(Copy(scratch, nts[i]->Head, region), gtrails{});
      if (res.term && !res.bounded && !opts.debug) {
        // The message names the loop's goal as the copied trail holds it:
        // the same walk again from the same Ids, copying the trail.
        region.reset();
        RewindCounter(start);
        region.setLimit(SIZE_MAX);
        GuardWalk again(tmap, &index, scratch, region, opts, true);
        again.unlimitSteps();
        res = again.run(Copy(scratch, nts[i]->Head, region), {});
      }
      if (res.term && !(res.bounded && opts.shortcuts && walk.proven())) {
        GuardVerdict v = verdictOf(res, opts);
        v.made = walk.bytesMade();
        return v;
      }
      cut = cut || res.term;
      region.reset();
    }
  }
  return {GuardVerdict::Guarded, "Program is guarded.\n", walk.bytesMade(), cut};
}

}  // namespace zelko
