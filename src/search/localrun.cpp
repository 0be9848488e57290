// The loop of a worker with a heap of its own (see localheaps.h).
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "base/memory.h"
#include "cotree/expand.h"
#include "search/searchstate.h"

namespace zelko {

namespace {

// How often a worker compares its front with the others' (isAhead).
constexpr uint64_t kBalanceEvery = 4;
// How often a worker looks for a new allocator heap (AdviseHugeHeap).
constexpr uint64_t kAdviseEvery = 1024;

// A solution held under benchmark: only its steps are kept, and the
// tree's memory goes back at once, outside the lock.
void stripSolution(CoTree& s) {
  s.Tree = nullptr;
  s.Query = {};
  s.region.reset();
}

// The outside of a linked search waits for trees to give away: they go to
// the shared queue for it however good the best there is.
bool outsideWatches(const SearchState& s) {
  return s.link && s.link->watching.load(std::memory_order_relaxed);
}

// Gives the solutions a worker holds to the search, in the order found;
// with the lock held. False once the search has ended: the rest are
// dropped.
bool handOver(SearchState& s, LocalHeap& mine) {
  std::string& lines = mine.lines;
  for (auto& [solution, text] : mine.held) {
    if (!s.searching()) break;
    s.onSolution(std::move(solution), std::move(text), &lines);
  }
  if (!lines.empty()) TerminalWrite(lines);
  lines.clear();
  mine.held.clear();
  if (!s.searching()) {
    s.term.over.store(true, std::memory_order_relaxed);
    return false;
  }
  if (s.progress.on()) s.publishLocalProgress();
  return true;
}

void runSteps(SearchState& s, WorkerState& w, LocalHeap& mine, int64_t id, CoTree m,
              int64_t& loopcounter, std::unique_lock<std::mutex>& lk, bool& ahead) {
  SharedQueue& shared = s.shared;
  for (uint64_t step = 1;; ++step) {
    if (step % kAdviseEvery == 0) AdviseHugeHeap();
    // Stored only when it changes: each store takes the line from the
    // workers that read it.
    if (mine.front.load(std::memory_order_relaxed) != m.Unifications)
      mine.front.store(m.Unifications, std::memory_order_relaxed);
    if (step % kBalanceEvery == 0 && ahead != s.locals.isAhead(m.Unifications)) {
      ahead = !ahead;
      shared.hungry.fetch_add(ahead ? 1 : -1, std::memory_order_relaxed);
    }
    s.waiting.unpack(m);
    IdsAbove(m.MaxId);
    WorkResult r = WorkOn(w, std::move(m), loopcounter, s.bound, s.opts, nullptr, &s.expanded[id].n);
    if (r.solution) {
      std::string text = s.desk.line(*r.solution);
      if (s.opts.benchmark) stripSolution(*r.solution);
      if (mine.held.empty()) mine.heldSince = std::chrono::steady_clock::now();
      mine.held.emplace_back(std::move(*r.solution), std::move(text));
    } else {
      s.locals.keep(mine, r.batch);
      RecycleBatch(w, std::move(r.batch));
    }
    if (s.term.over.load(std::memory_order_relaxed)) {
      LockSoon(lk);
      return;  // ended meanwhile: held solutions are dropped
    }
    // Solutions go to the search as soon as the lock is free, at once
    // when a few wait: a worker that slept on the lock for every solution
    // spent more time in the kernel than on the search (path_left_rec).
    // Where no one sees them as they come (see promptly), a worker holds
    // them, up to kHeld or for kHoldFor, so that it takes the lock once
    // for many; not near the bound on solutions, where solutions held
    // uncounted keep every worker expanding trees the search no longer
    // needs.
    if (!mine.held.empty()) {
      if (mine.held.size() >= SearchState::kHeld || !s.holding) LockSoon(lk);
      if (lk.owns_lock() ||
          ((s.promptly || s.desk.nearBound() ||
            std::chrono::steady_clock::now() - mine.heldSince >= SearchState::kHoldFor) &&
           lk.try_lock())) {
        if (!handOver(s, mine)) return;
        lk.unlock();
      }
    }
    // The continue question holds the lock until it is answered: wait for
    // it there rather than go on computing. A linked search's is asked
    // elsewhere, and its outside pauses it meanwhile.
    if (s.desk.asking() || s.term.paused.load(std::memory_order_relaxed)) {
      LockSoon(lk);
      if (!handOver(s, mine)) return;
      s.waitWhilePaused(lk);
      if (!s.searching()) return;
      lk.unlock();
    }
    if (mine.heap.Len() == 0) {
      s.locals.flushBytes(mine);
      LockSoon(lk);
      handOver(s, mine);
      return;
    }
    if (!ahead && mine.heap.Len() > 1 &&
        shared.hungry.load(std::memory_order_relaxed) >
            shared.sharedLen.load(std::memory_order_relaxed) &&
        (mine.heap.items[0].Unifications < shared.sharedBest.load(std::memory_order_relaxed) ||
         outsideWatches(s))) {
      s.locals.share(mine, lk);
      if (outsideWatches(s) && shared.sharedLen.load(std::memory_order_relaxed) >= 2)
        s.link->notifier.bump();
    }
    if (shared.sharedBest.load(std::memory_order_relaxed) < mine.heap.items[0].Unifications) {
      LockSoon(lk);
      bool better = shared.trees.Len() > 0 &&
                    shared.trees.items[0].Unifications < mine.heap.items[0].Unifications;
      if (better) m = s.takeShared(id);
      lk.unlock();
      if (better) continue;
    }
    if (s.progress.on() && step % 1024 == 0) {
      LockSoon(lk);
      s.publishLocalProgress();
      lk.unlock();
    }
    m = HeapPop(mine.heap);
    mine.bytes -= static_cast<int64_t>(WaitingTrees::bytesOf(m));
    mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
  }
}

}  // namespace

void RunLocal(SearchState& s, WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter,
              std::unique_lock<std::mutex>& lk) {
  LocalHeap& mine = s.locals[id];
  bool ahead = false;  // counted in hungry
  runSteps(s, w, mine, id, std::move(m), loopcounter, lk, ahead);
  if (ahead) s.shared.hungry.fetch_sub(1, std::memory_order_relaxed);
  mine.front.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
}

}  // namespace zelko
