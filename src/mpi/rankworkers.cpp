/*
 * Runs a rank's search on threads that pop trees from a shared best-first queue, expand them with
 * WorkOn and push the results back, leaving solutions and trace text as events for the main
 * thread. With local heaps a worker stays on a heap of its own and trades with the shared queue.
 * One mutex guards the queue and events; relaxed atomics hold copies that busy workers read
 * without it. start() comes first, since it stores the desk and program table the workers use.
 */
#include "mpi/rankworkers.h"

#include <algorithm>
#include <utility>

#include "base/memory.h"
#include "term/id.h"


namespace zelko {

// A slot of steps at kNone means no tree in hand. Workers keep heaps of their own only when there
// are several and neither sorted nor debug is set.
RankWorkers::RankWorkers(const SearchOptions& o, Notifier& notifier)
    : opts(o),
      workers(std::max<int64_t>(opts.workers, 1)),
      notifier(notifier),
      packs(!opts.debug),
      cpu(CpuSlotsAllowed(opts)),
      bound(CpuBound(cpu, opts, workers)),
      steps(static_cast<size_t>(workers), kNone),
      localHeaps(workers > 1 && !opts.sorted && !opts.debug),
      locals(static_cast<size_t>(workers)) {}

void RankWorkers::start(void (*bind)(int slot), const SolutionDesk* d, const ProgramTable* p) {
  desk = d;
  prog = p;
  if (workers > 1) TuneAllocatorForWorkers();
  for (int64_t i = 0; i < workers; ++i) {
    threads.emplace_back([this, i, bind] {
      bind(static_cast<int>(i));
      work(i);
    });
  }
}

void RankWorkers::work(int64_t id) {
  int64_t loopcounter = 0;
  int64_t delta = 0;
  UseIdBlocks(opts.workers > 1);
  AdviseHugeHeap();
  WorkerState w;
  std::unique_lock<std::mutex> lk(mu);
  for (;;) {
    // The sleeper count and the queue change under the same lock, so a push that finds no sleepers
    // can skip the notify without losing a wake-up.
    hungry.store(++sleepers, std::memory_order_relaxed);
    moreTrees.wait(lk, [this] { return closed || (!paused && !queue.empty()); });
    hungry.store(--sleepers, std::memory_order_relaxed);
    if (closed) return;
    CoTree m = queue.pop();
    noteShared();
    // Set in the same hold of the lock as the pop, or state() could miss the tree and report too
    // high a floor.
    steps[static_cast<size_t>(id)] = m.Unifications;
    ++working;
    if (localHeaps) {
      runLocal(w, id, std::move(m), loopcounter, delta, lk);
      steps[static_cast<size_t>(id)] = kNone;
      --working;
      if (closed) return;
      if (working == 0 && queue.empty()) {
        lk.unlock();
        notifier.bump();
        lk.lock();
      }
      continue;
    }
    lk.unlock();
    unpack(m, delta);
    IdsAbove(m.MaxId);
    WorkResult r = WorkOn(w, std::move(m), loopcounter, bound, opts, nullptr);
    // The front tree decides for the whole batch: with a limit of 100, a front of 101 steps drops
    // it, one of 100 keeps it.
    bool drop = !r.solution && opts.maxsubstitutions != 0 &&
                (r.batch.empty() || r.batch.front().Unifications > opts.maxsubstitutions);
    // Packing, and the solution's text below, come before the lock is taken, so other workers
    // needn't wait for them.
    if (!drop) waitAs(r.batch, delta);
    std::string line = r.solution ? desk->line(*r.solution) : std::string();
    lk.lock();
    steps[static_cast<size_t>(id)] = kNone;
    --working;
    if (closed) return;
    bool wake = false;
    if (r.solution) {
      // The main thread takes all that wait at once, when it next looks.
      if (events.empty()) notifier.nudge();
      events.push_back(Event{true, r.solution->Unifications, std::move(line)});
    } else if (!drop) {
      for (CoTree& n : r.batch) {
        std::string trace;
        if (opts.debug) AppendPushTrace(trace, n);
        queue.push(std::move(n));
        if (opts.debug) {
          AppendQueueLengthTrace(trace, queue.size());
          events.push_back(Event{false, 0, std::move(trace)});
          wake = true;
        }
      }
    }
    size_t pushed = drop ? 0 : r.batch.size();
    // The last tree of the rank done: the main thread sees it idle.
    wake |= working == 0 && queue.empty();
    wake |= queue.size() >= 2 && watching.load(std::memory_order_relaxed);
    noteShared();
    if (pushed > 1 && sleepers > 0) moreTrees.notify_all();
    else if (pushed == 1 && sleepers > 0) moreTrees.notify_one();
    if (wake) {
      lk.unlock();
      notifier.bump();
      lk.lock();
    }
    r.batch.clear();
    RecycleBatch(w, std::move(r.batch));
  }
}

// Works best-first on a private heap until it is empty or stopNow is set. Entered and left with lk
// held; in between, lk is taken only to report a solution or trade trees.
void RankWorkers::runLocal(WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter,
                           int64_t& delta, std::unique_lock<std::mutex>& lk) {
  Local& me = locals[static_cast<size_t>(id)];
  RankQueue mine;
  lk.unlock();
  for (uint64_t step = 1;; ++step) {
    // As its heap grows, the worker's allocator heap may change.
    if (step % 1024 == 0) AdviseHugeHeap();
    unpack(m, delta);
    IdsAbove(m.MaxId);
    WorkResult r = WorkOn(w, std::move(m), loopcounter, bound, opts, nullptr);
    if (r.solution) {
      std::string line = desk->line(*r.solution);
      lk.lock();
      bool first = events.empty();
      events.push_back(Event{true, r.solution->Unifications, std::move(line)});
      lk.unlock();
      if (first) notifier.nudge();
    } else if (opts.maxsubstitutions == 0 ||
               (!r.batch.empty() && r.batch.front().Unifications <= opts.maxsubstitutions)) {
      waitAs(r.batch, delta);
      for (CoTree& n : r.batch) mine.push(std::move(n));
    }
    r.batch.clear();
    RecycleBatch(w, std::move(r.batch));
    if (mine.empty() || stopNow.load(std::memory_order_relaxed)) break;
    // Balance: trees for the workers that wait, or for the main thread to
    // give away; the shared queue's best when it is better than this one's.
    uint64_t len = sharedLen.load(std::memory_order_relaxed);
    // Read without the lock, these values may be stale: they only suggest a trade, and the take is
    // decided again under the lock.
    int64_t wanted = hungry.load(std::memory_order_relaxed);
    bool forRanks = watching.load(std::memory_order_relaxed) && len < kForRanks;
    bool give = mine.size() >= 2 && (static_cast<int64_t>(len) < wanted || forRanks);
    bool take = sharedBest.load(std::memory_order_relaxed) < mine.lowest();
    if (give || take) {
      lk.lock();
      size_t n = 0;
      if (give) {
        // Without forRanks, give implies len < wanted, so the subtraction can't wrap. With 10
        // trees here, 3 workers waiting and 1 shared tree, min(5, 2) gives 2. At least half stays,
        // so mine isn't emptied.
        n = forRanks ? mine.size() / 2
                     : std::min<size_t>(mine.size() / 2, static_cast<size_t>(wanted) - len);
        for (size_t i = 0; i < n; ++i) queue.push(mine.pop());
      }
      // The trees given were this heap's best, so one may come straight back: of 3, 5, 8 and 9
      // steps, 3 and 5 go to an empty queue, and 3 is taken again, being below 8.
      bool took = !queue.empty() && queue.lowest() < mine.lowest();
      if (took) m = queue.pop();
      noteShared();
      if (n > 0 && sleepers > 0) moreTrees.notify_all();
      bool wake = forRanks && queue.size() >= 2;
      lk.unlock();
      if (wake) notifier.bump();
      if (took) continue;
    }
    m = mine.pop();
    me.len.store(mine.size(), std::memory_order_relaxed);
    me.best.store(mine.lowest(), std::memory_order_relaxed);
  }
  // Stopped (the continue question, the end) or out of trees: what is left
  // waits in the shared queue.
  lk.lock();
  bool any = !mine.empty();
  while (!mine.empty()) queue.push(mine.pop());
  noteShared();
  if (any && sleepers > 0) moreTrees.notify_all();
  me.len.store(0, std::memory_order_relaxed);
  me.best.store(kNone, std::memory_order_relaxed);
}

// delta is the worker's own share of the byte count, not yet added to bytes. At the threshold the
// whole batch is packed and adds nothing; below it, each tree with a region adds its reserved
// size.
void RankWorkers::waitAs(std::vector<CoTree>& batch, int64_t& delta) {
  if (packs && bytes.load(std::memory_order_relaxed) + delta >= opts.packfrom) {
    for (CoTree& t : batch) t = AsWaiting(PackTree(t, *prog));
    return;
  }
  for (const CoTree& t : batch)
    if (t.region) delta += static_cast<int64_t>(t.region->reserved());
  // Added in steps: the count is a line every worker writes.
  if (delta > kBytesStep || delta < -kBytesStep) flushBytes(delta);
}

// A packed tree added no bytes, so only one with a region takes its size off. Trees counted by
// another worker can drive delta below zero.
void RankWorkers::unpack(CoTree& t, int64_t& delta) {
  if (t.packed) {
    PackedTree p = AsPacked(std::move(t), *prog);
    t = UnpackTree(p, *prog);
  } else if (t.region) {
    delta -= static_cast<int64_t>(t.region->reserved());
  }
}

void RankWorkers::flushBytes(int64_t& delta) {
  bytes.fetch_add(delta, std::memory_order_relaxed);
  delta = 0;
}

// Call with mu held after changing the queue, or workers on local heaps trade by outdated values.
void RankWorkers::noteShared() {
  sharedBest.store(queue.lowest(), std::memory_order_relaxed);
  sharedLen.store(queue.size(), std::memory_order_relaxed);
}

std::vector<RankWorkers::Event> RankWorkers::takeEvents() {
  std::lock_guard<std::mutex> lk(mu);
  return std::exchange(events, {});
}

void RankWorkers::push(CoTree t) {
  std::lock_guard<std::mutex> lk(mu);
  queue.push(std::move(t));
  noteShared();
  if (sleepers > 0) moreTrees.notify_one();
}

std::vector<CoTree> RankWorkers::takeBest(size_t n) {
  std::vector<CoTree> best;
  std::lock_guard<std::mutex> lk(mu);
  while (best.size() < n && !queue.empty()) best.push_back(queue.pop());
  noteShared();
  // They leave the rank's waiting bytes.
  int64_t gone = 0;
  for (const CoTree& t : best)
    if (t.region) gone -= static_cast<int64_t>(t.region->reserved());
  flushBytes(gone);
  return best;
}

RankState RankWorkers::state() const {
  std::lock_guard<std::mutex> lk(mu);
  RankState s;
  s.lowestWaiting = queue.lowest();
  s.waiting = queue.size();
  // With 7 the fewest steps waiting, a worker on a tree of 5 and an untaken solution of 4,
  // lowestWaiting is 7 and the floor ends at 4.
  s.floor = std::min(s.lowestWaiting, *std::min_element(steps.begin(), steps.end()));
  // What the workers' own heaps hold, as they last told.
  for (const Local& l : locals) {
    s.waiting += l.len.load(std::memory_order_relaxed);
    s.lowestWaiting = std::min(s.lowestWaiting, l.best.load(std::memory_order_relaxed));
  }
  s.floor = std::min(s.floor, s.lowestWaiting);
  // A solution not yet taken is below the floor too: -sorted prints none
  // with more steps before it.
  for (const Event& e : events)
    if (e.solution) s.floor = std::min(s.floor, e.steps);
  return s;
}

int64_t RankWorkers::idleCount() const {
  std::lock_guard<std::mutex> lk(mu);
  return workers - working;
}

bool RankWorkers::allIdle() const {
  std::lock_guard<std::mutex> lk(mu);
  // Events not yet taken count as work, so a rank holding a solution doesn't pass for idle.
  return queue.empty() && working == 0 && events.empty();
}

void RankWorkers::pause(bool on) {
  std::lock_guard<std::mutex> lk(mu);
  paused = on;
  // Once closed, resuming leaves stopNow set. A worker on a local heap sees it after its current
  // tree and returns the rest to the shared queue.
  stopNow.store(on || closed, std::memory_order_relaxed);
  if (!on) moreTrees.notify_all();
}

void RankWorkers::close() {
  {
    std::lock_guard<std::mutex> lk(mu);
    closed = true;
    stopNow.store(true, std::memory_order_relaxed);
    moreTrees.notify_all();
  }
  // Detached, not joined: a busy worker may go on using this object, which must outlive it.
  for (BigStackThread& t : threads) t.detach();
}

}  // namespace zelko
