#include "search/scheduler.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/number.h"
#include "base/util.h"
#include "cotree/expand.h"
#include "cotree/serial.h"
#include "cotree/template.h"
#include "parser/query.h"
#include "search/answers.h"
#include "search/channel.h"
#include "search/priorityqueue.h"
#include "search/progress.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "search/worker.h"

namespace zelko {

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr int kLockTries = 100;

ptrdiff_t computeSlots(const SearchOptions& opts) {
  int64_t n = opts.threads >= 1 ? opts.threads : cpuCount();
  return static_cast<ptrdiff_t>(std::min<int64_t>(n, CpuSlots::max()));
}

// 0 for an empty list, otherwise the least element.
int64_t minIntSlice(const std::vector<int64_t>& values) {
  if (values.empty()) return 0;
  return *std::min_element(values.begin(), values.end());
}

// Takes the search's lock, trying for a moment before sleeping on it: it is
// held for a microsecond or so at a time, and a sleep with its wake-up
// costs tens (at 8 workers on path_left_rec the workers spent a fifth of
// their time asleep on the lock or waiting to run again after it).
void lockSoon(std::unique_lock<std::mutex>& lk) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lk.try_lock()) return;
    for (int k = 0; k < 8; ++k) cpuRelax();
  }
  lk.lock();
}

// Asks for huge pages in the allocator heap this thread takes its memory
// from. glibc gives each worker thread an arena of its own in heaps of 64
// MiB, each mapped at a multiple of its size; a heap once advised is not
// advised again, so calling this now and then covers the heaps an arena
// adds as it grows. With 4 KiB pages, 8 workers spent a tenth of their time
// on page faults, TLB misses and, at the end, on unmapping page by page.
// The main arena (below the program break) is left as it is. Harmless
// where the guess is wrong: the advice only lets the kernel back a range
// with huge pages.
void adviseHugeHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  constexpr uintptr_t kHeapSize = uintptr_t(64) << 20;
  thread_local uintptr_t advised = 0;
  void* p = malloc(1);
  uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~(kHeapSize - 1);
  if (p >= sbrk(0) && base != advised) {
    advised = base;
    madvise(reinterpret_cast<void*>(base), kHeapSize, MADV_HUGEPAGE);
  }
  free(p);
#endif
}

// The search: a best-first queue of co-trees. One worker runs its steps
// in the caller's thread. Several take trees from the shared queue and give
// their results back themselves under the one lock of the search's state,
// or, with heaps of their own (localHeaps), keep the trees they make there
// and use the shared queue for balance; the caller only starts them and
// waits for the end. Shared with the worker
// threads, so a worker still busy when the search ends never sees it freed.
class Scheduler : public std::enable_shared_from_this<Scheduler> {
  // A worker's own heap (runLocal): only its worker touches the heap and
  // bytes; len is for the progress line.
  struct alignas(64) Local {
    PriorityQueue heap;
    int64_t bytes = 0;  // waiting bytes not yet added to waitingBytes
    std::atomic<size_t> len{0};
    // Solutions found but not yet given to the search, with their lines,
    // and since when the first of them waits.
    std::vector<std::pair<CoTree, std::string>> held;
    std::chrono::steady_clock::time_point heldSince;
    std::string lines;  // the lines of a hand-over, written at once
    std::vector<CoTree> giving;  // trees on their way to the shared queue
    // The steps of the tree it works on; the largest value when it has none.
    // Written at every step, read by the others: apart from the rest.
    alignas(64) std::atomic<int64_t> front{std::numeric_limits<int64_t>::max()};
  };
 public:
  Scheduler(CoTree query, const SearchOptions& options, SearchObserver* obs,
            const NodeTemplateMap* program)
      : opts(options),
        workers(std::max<int64_t>(opts.workers, 1)),
        obs(obs),
        // The debug trace and an observer read every pushed tree.
        prog(program && !opts.debug && !obs
                 ? std::make_unique<ProgramTable>(*program, query.Query)
                 : nullptr),
        expanded(new ExpandCount[static_cast<size_t>(workers)]),
        cpu(computeSlots(opts)),
        workerpriorities(static_cast<size_t>(workers), 0),
        busy(static_cast<size_t>(workers), false),
        progress(expanded.get(), static_cast<size_t>(workers)) {
    waitingBytes.fetch_add(bytesOf(query), std::memory_order_relaxed);
    HeapPush(searchqueue, std::move(query));
    noteNearBound();
    TerminalOpen();
    if (!inlineWorker) keepFreedMemory();
  }

  void run() {
    if (inlineWorker) {
      loopInline();
      return;
    }
    // Started without the lock: the first worker takes the start tree while
    // the others are still being made (a thread takes a few hundred
    // microseconds, and a starter that loses its processor meanwhile held
    // every worker up). Workers never touch the list of threads.
    threads.reserve(static_cast<size_t>(workers));
    for (int64_t i = 0; i < workers; ++i) {
      std::shared_ptr<Scheduler> self = shared_from_this();
      threads.emplace_back([self, i] { self->work(i); });
    }
    std::unique_lock<std::mutex> lk(mu);
    ended.wait(lk, [this] { return exit; });
  }

  // Idle workers are stopped; busy ones are left alone.
  void finish() {
    end();
    if (inlineWorker) return;
    std::unique_lock<std::mutex> lk(mu);
    for (int64_t i = 0; i < workers; ++i) {
      if (busy[i]) threads[i].detach();
    }
    lk.unlock();
    for (BigStackThread& t : threads)
      if (t.joinable()) t.join();
  }

  // Waits for the busy workers too, dropping what they still find, so no
  // task outlives the call.
  void finishDrained() {
    end();
    for (BigStackThread& t : threads) t.join();
  }

 private:
  // Standard output is the starting task's from here on: the rest of the
  // held solutions, and on a terminal, when the search ran out of work, a
  // note. The terminal is ended before the lock is taken, so a task blocked
  // in a write cannot hold the end up.
  void end() {
    TerminalEnd();
    progress.stop();
    TerminalEraseStatus();
    std::lock_guard<std::mutex> lk(mu);
    if (!opts.benchmark) solutionqueue.PrintSolutions(kMaxInt64, opts.output);
    if (progress.on() && exhausted)
      TerminalNote("no more solutions: " + groupDigits(static_cast<uint64_t>(found)) +
                   " found, " + groupDigits(progress.expanded()) +
                   (progress.expanded() == 1 ? " co-tree" : " co-trees") + " expanded\n");
  }

  // Several workers allocate and free trees at a high rate, each in its own
  // arena; by default glibc gives freed memory back to the system and asks
  // for it again page by page, and every such change of the address space
  // takes the process-wide memory map lock that the other workers' page
  // faults wait on (a quarter of bits_stream's time at 8 workers went to
  // the kernel). Grown in larger steps and given back only past 256 MiB,
  // the memory is reused instead; the peak stays what the search needs.
  static void keepFreedMemory() {
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  }

  bool searching() const {
    return (opts.solutions == 0 || solutions < opts.solutions) && !exit;
  }

  // One worker runs its steps in this thread, with no hand-off to wait
  // for: a hand-out, the worker's work on that tree, then its result, which
  // is the order in which a worker of its own would have them taken (its
  // result before its next tree). After a result the worker is idle, so the
  // end test is whether any tree is left.
  void loopInline() {
    SoleIdTaker ids;
    WorkerState w;
    int64_t loopcounter = 0;
    while (searching()) {
      if (searchqueue.Len() == 0) {
        exhausted = true;
        break;
      }
      CoTree m = takeBest(0);
      if (obs && obs->enough()) [[unlikely]]
        break;
      unpack(m);
      WorkResult r = WorkOn(w, std::move(m), loopcounter, nullptr, opts, obs, &expanded[0].n);
      if (packing()) pack(r.batch);
      handle(w, 0, std::move(r));
      if (obs && obs->enough()) [[unlikely]]
        break;
    }
    exit = true;
  }

  // Worker id of several: takes the best waiting tree and works on it
  // outside the lock, until the search ends. With heaps of their own
  // (localHeaps) a worker goes on with the trees it makes (runLocal) and
  // comes back here when it has none; the shared queue is then the means of
  // balance: a worker with nothing left takes from it, or sleeps, and says
  // so (hungry); one that has trees gives it as many as the hungry miss
  // (share); and a worker takes from it whenever its best is better than
  // its own best. Otherwise it gives every result back (stepShared). The search is exhausted when
  // no tree waits in the shared queue and no worker holds a tree or a heap
  // that is not empty (working counts those).
  void work(int64_t id) {
    UseIdBlocks(true);
    adviseHugeHeap();
    WorkerState w;
    int64_t loopcounter = 0;
    std::unique_lock<std::mutex> lk(mu);
    while (searching()) {
      if (searchqueue.Len() == 0) {
        if (working == 0) {
          exhausted = true;
          break;
        }
        hungry.fetch_add(1, std::memory_order_relaxed);
        waitForTrees(lk);
        hungry.fetch_sub(1, std::memory_order_relaxed);
        continue;
      }
      CoTree m = takeShared(id);
      busy[id] = true;
      ++working;
      bool pack = packing();
      lk.unlock();
      bool handled = true;
      if (localHeaps) runLocal(w, id, std::move(m), loopcounter, lk);
      else handled = stepShared(w, id, std::move(m), loopcounter, pack, lk);
      busy[id] = false;
      --working;
      if (!handled) break;
      if (sleepers > 0 && (searchqueue.Len() > 0 || working == 0 || !searching()))
        moreTrees.notify_all();
    }
    // Whoever ends the search, nothing more is asked or written but by the
    // task that started it.
    exit = true;
    over.store(true, std::memory_order_relaxed);
    TerminalEnd();
    moreTrees.notify_all();
    ended.notify_all();
    lk.unlock();
    // The trees left in its own heap go back to the allocator here, each
    // worker its own and all at once, while the starter finishes the end:
    // left to the search's destructor, one thread freed them all after
    // the end (a tenth of bits_stream's time at 8 workers).
    if (localHeaps) {
      std::vector<CoTree>().swap(locals[id].heap.items);
      locals[id].len.store(0, std::memory_order_relaxed);
    }
  }

  // One step of worker id on m, its result given back; returns with the
  // lock held, false if the search ended meanwhile (the result is dropped).
  bool stepShared(WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter, bool pack,
                  std::unique_lock<std::mutex>& lk) {
    IdsAbove(m.MaxId);
    unpack(m);
    WorkResult r = WorkOn(w, std::move(m), loopcounter, bound, opts, obs, &expanded[id].n);
    if (pack) this->pack(r.batch);
    lockSoon(lk);
    if (!searching()) return false;
    handle(w, id, std::move(r));
    if (obs && obs->enough()) [[unlikely]]
      exit = true;
    return true;
  }

  // Works on m and then on the trees of worker id's own heap until that is
  // empty or the search is over; returns with the lock held.
  void runLocal(WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter,
                std::unique_lock<std::mutex>& lk) {
    Local& mine = locals[id];
    bool ahead = false;  // counted in hungry
    runLocalSteps(w, mine, id, std::move(m), loopcounter, lk, ahead);
    if (ahead) hungry.fetch_sub(1, std::memory_order_relaxed);
    mine.front.store(kMaxInt64, std::memory_order_relaxed);
  }

  void runLocalSteps(WorkerState& w, Local& mine, int64_t id, CoTree m, int64_t& loopcounter,
                     std::unique_lock<std::mutex>& lk, bool& ahead) {
    for (uint64_t step = 1;; ++step) {
      if (step % kAdviseEvery == 0) adviseHugeHeap();
      // Stored only when it changes: each store takes the line from the
      // workers that read it.
      if (mine.front.load(std::memory_order_relaxed) != m.Unifications)
        mine.front.store(m.Unifications, std::memory_order_relaxed);
      if (step % kBalanceEvery == 0 && ahead != isAhead(m.Unifications)) {
        ahead = !ahead;
        hungry.fetch_add(ahead ? 1 : -1, std::memory_order_relaxed);
      }
      IdsAbove(m.MaxId);
      unpack(m);
      WorkResult r = WorkOn(w, std::move(m), loopcounter, bound, opts, nullptr, &expanded[id].n);
      if (r.solution) {
        std::string text = solutionText(*r.solution);
        // Under benchmark only the steps are kept: the tree's memory goes
        // back here, outside the lock.
        if (opts.benchmark) stripSolution(*r.solution);
        if (mine.held.empty()) mine.heldSince = std::chrono::steady_clock::now();
        mine.held.emplace_back(std::move(*r.solution), std::move(text));
      } else {
        keepLocal(mine, r.batch);
        RecycleBatch(w, std::move(r.batch));
      }
      if (over.load(std::memory_order_relaxed)) {
        lockSoon(lk);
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
        if (mine.held.size() >= kHeld || !holding) lockSoon(lk);
        if (lk.owns_lock() ||
            ((promptly || nearBound.load(std::memory_order_relaxed) ||
              std::chrono::steady_clock::now() - mine.heldSince >= kHoldFor) &&
             lk.try_lock())) {
          if (!handOver(mine)) return;
          lk.unlock();
        }
      }
      // The continue question holds the lock until it is answered: wait for
      // it there rather than go on computing.
      if (asking.load(std::memory_order_relaxed)) {
        lockSoon(lk);
        if (!handOver(mine)) return;
        lk.unlock();
      }
      if (mine.heap.Len() == 0) {
        flushBytes(mine);
        lockSoon(lk);
        handOver(mine);
        return;
      }
      if (!ahead && mine.heap.Len() > 1 &&
          hungry.load(std::memory_order_relaxed) > sharedLen.load(std::memory_order_relaxed) &&
          mine.heap.items[0].Unifications < sharedBest.load(std::memory_order_relaxed))
        share(mine, lk);
      if (sharedBest.load(std::memory_order_relaxed) < mine.heap.items[0].Unifications) {
        lockSoon(lk);
        bool better =
            searchqueue.Len() > 0 && searchqueue.items[0].Unifications < mine.heap.items[0].Unifications;
        if (better) m = takeShared(id);
        lk.unlock();
        if (better) continue;
      }
      if (progress.on() && step % 1024 == 0) {
        lockSoon(lk);
        publishLocalProgress();
        lk.unlock();
      }
      m = HeapPop(mine.heap);
      mine.bytes -= static_cast<int64_t>(bytesOf(m));
      mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
    }
  }

  // Gives the solutions a worker holds to the search, in the order found;
  // with the lock held. False once the search has ended: the rest are
  // dropped.
  bool handOver(Local& mine) {
    std::string& lines = mine.lines;
    for (auto& [s, text] : mine.held) {
      if (!searching()) break;
      onSolution(std::move(s), &text, &lines);
    }
    if (!lines.empty()) TerminalWrite(lines);
    lines.clear();
    mine.held.clear();
    if (!searching()) {
      over.store(true, std::memory_order_relaxed);
      return false;
    }
    if (progress.on()) publishLocalProgress();
    return true;
  }

  // Whether a worker at this many steps has run ahead of the least of the
  // workers' fronts: then it counts itself hungry, so that a worker behind
  // gives it trees through the shared queue, which it takes from while that
  // is better than its own best. Without this the fronts drift apart:
  // bits_stream took a fifth more steps for its 16,383 solutions, and with
  // one step of slack or a look every 16 steps still a sixth more.
  bool isAhead(int64_t steps) const {
    int64_t least = kMaxInt64;
    for (int64_t i = 0; i < workers; ++i)
      least = std::min(least, locals[i].front.load(std::memory_order_relaxed));
    return steps > least;
  }

  // A batch of worker id's waits in its own heap, unless the step bound
  // drops it whole (as a batch given back would be).
  void keepLocal(Local& mine, std::vector<CoTree>& batch) {
    if (opts.maxsubstitutions != 0 &&
        (batch.empty() || batch.front().Unifications > opts.maxsubstitutions))
      return;
    if (packing()) pack(batch);
    for (CoTree& n : batch) {
      mine.bytes += static_cast<int64_t>(bytesOf(n));
      HeapPush(mine.heap, std::move(n));
    }
    mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
    // The shared count of waiting bytes is a contended line: a worker's own
    // change goes to it in steps of a mebibyte.
    if (mine.bytes >= kBytesStep || mine.bytes <= -kBytesStep) flushBytes(mine);
  }

  void flushBytes(Local& mine) {
    waitingBytes.fetch_add(static_cast<uint64_t>(mine.bytes), std::memory_order_relaxed);
    mine.bytes = 0;
  }

  // Gives trees of a worker's own heap to the shared queue, for the workers
  // that have none or have run ahead: as many as such workers are not
  // served by the shared queue yet, the best but its own best, so that it
  // keeps its place in the order. Never more: a worker that gave away half
  // its heap at every step while another stayed ahead spent its time
  // moving trees under the lock. They leave its heap before the lock is
  // taken (each a walk down a large heap in memory no cache holds), and
  // those no longer missing by then go back after it.
  void share(Local& mine, std::unique_lock<std::mutex>& lk) {
    int64_t want = hungry.load(std::memory_order_relaxed) - sharedLen.load(std::memory_order_relaxed);
    size_t give = std::min<size_t>(want > 0 ? static_cast<size_t>(want) : 0, mine.heap.Len() - 1);
    if (give == 0) return;
    std::vector<CoTree>& giving = mine.giving;
    CoTree best = HeapPop(mine.heap);
    for (size_t i = 0; i < give; ++i) giving.push_back(HeapPop(mine.heap));
    HeapPush(mine.heap, std::move(best));
    lockSoon(lk);
    want = hungry.load(std::memory_order_relaxed) - static_cast<int64_t>(searchqueue.Len());
    size_t given = std::min<size_t>(want > 0 ? static_cast<size_t>(want) : 0, give);
    for (size_t i = 0; i < given; ++i) HeapPush(searchqueue, std::move(giving[i]));
    size_t wake = 0;  // sleepers to wake, after the lock: each wake is a system call
    if (given > 0) {
      noteShared();
      ++changes;
      changesSeen.store(changes, std::memory_order_release);
      wake = std::min(given, static_cast<size_t>(sleepers));
    }
    bool wakeAll = wake > 0 && wake == static_cast<size_t>(sleepers);
    lk.unlock();
    if (wakeAll) moreTrees.notify_all();
    else
      for (size_t i = 0; i < wake; ++i) moreTrees.notify_one();
    for (size_t i = given; i < give; ++i) HeapPush(mine.heap, std::move(giving[i]));
    giving.clear();
    mine.len.store(mine.heap.Len(), std::memory_order_relaxed);
  }

  // The best tree of the shared queue, taken for worker id.
  CoTree takeShared(int64_t id) {
    CoTree m = takeBest(id);
    noteShared();
    return m;
  }

  // What workers with heaps of their own read of the shared queue without
  // the lock.
  void noteShared() {
    sharedBest.store(searchqueue.Len() ? searchqueue.items[0].Unifications : kMaxInt64,
                     std::memory_order_relaxed);
    sharedLen.store(static_cast<int64_t>(searchqueue.Len()), std::memory_order_relaxed);
  }

  // A solution's line, made by the worker that found it, outside the lock;
  // empty when it is not printed at once.
  std::string solutionText(const CoTree& s) const {
    std::string text;
    bool kept = opts.maxsubstitutions == 0 || s.Unifications <= opts.maxsubstitutions;
    if (kept && opts.output && !opts.sorted && !opts.benchmark) AppendSolution(text, s);
    return text;
  }

  void publishLocalProgress() {
    size_t n = searchqueue.Len();
    for (int64_t i = 0; i < workers; ++i) n += locals[i].len.load(std::memory_order_relaxed);
    progress.publish(n, searchqueue.Len() ? searchqueue.items[0].Unifications : -1, found);
  }

  // Sleeps until trees arrive or the search ends. A short spin first: a
  // tree usually comes back within microseconds, sooner than a wake-up.
  void waitForTrees(std::unique_lock<std::mutex>& lk) {
    uint64_t seen = changes;
    lk.unlock();
    for (int i = 0; i < spins && changesSeen.load(std::memory_order_acquire) == seen; i++) {
      cpuRelax();
      if ((i & 63) == 63) std::this_thread::yield();
    }
    lockSoon(lk);
    if (changes != seen) return;
    ++sleepers;
    moreTrees.wait(lk, [&] { return changes != seen || exit; });
    --sleepers;
  }

  // Whether new trees wait packed: once the trees waiting as they are hold
  // opts.packfrom bytes. A packed tree costs a packing and an unpacking,
  // worth it only where the queue's memory matters; counted in bytes, not
  // trees, since one tree may be a thousand times the size of another.
  bool packing() const {
    return prog && static_cast<int64_t>(waitingBytes.load(std::memory_order_relaxed)) >=
                       std::max<int64_t>(opts.packfrom, 0);
  }

  // The memory of a tree that waits as it is; a packed one counts nothing.
  static uint64_t bytesOf(const CoTree& t) { return t.region ? t.region->reserved() : 0; }

  void pack(std::vector<CoTree>& batch) {
    for (CoTree& t : batch) {
      PackedTree p = PackTree(t, *prog);
      CoTree waiting;
      waiting.Unifications = t.Unifications;
      waiting.MaxId = t.MaxId;
      waiting.packed = std::move(p.data);
      waiting.packedSize = p.size;
      t = std::move(waiting);
    }
  }

  void unpack(CoTree& t) {
    if (!t.packed) return;
    PackedTree p;
    p.Unifications = t.Unifications;
    p.data = std::move(t.packed);
    p.size = t.packedSize;
    t = UnpackTree(p, *prog);
  }

  // The result of worker id's step.
  void handle(WorkerState& w, int64_t id, WorkResult r) {
    if (r.solution) onSolution(std::move(*r.solution));
    else onBatch(id, r.batch);
    RecycleBatch(w, std::move(r.batch));
    ++changes;
    changesSeen.store(changes, std::memory_order_release);
    publishProgress();
  }

  void publishProgress() {
    if (!progress.on()) [[likely]]
      return;
    progress.publish(searchqueue.Len(), searchqueue.Len() ? searchqueue.items[0].Unifications : -1,
                     found);
  }

 private:
  // A solution held under benchmark: only its steps are kept, and the
  // tree's memory goes back at once.
  static void stripSolution(CoTree& s) {
    s.Tree = nullptr;
    s.Query = {};
    s.region.reset();
  }

  // text, if given, is the solution's line made by the worker beforehand;
  // with lines, it is added there for the caller to write (before any
  // question, it is written here).
  // text, when given, is the solution's line, appended to lines.
  void onSolution(CoTree s, const std::string* text = nullptr, std::string* lines = nullptr) {
    ++solutions;
    noteNearBound();
    bool kept = opts.maxsubstitutions == 0 || s.Unifications <= opts.maxsubstitutions;
    if (kept) ++found;
    if (obs) [[unlikely]]
      obs->solution(s, kept);
    if (kept) {
      if (opts.sorted || opts.benchmark) {
        // Under benchmark held solutions are never printed: only the step
        // count is kept, and the tree's memory goes back at once.
        if (opts.benchmark) stripSolution(s);
        HeapPush(solutionqueue, std::move(s));
      } else if (opts.output) {
        if (text) {
          *lines += *text;
        } else {
          std::string line;
          AppendSolution(line, s);
          TerminalWrite(line);
        }
      }
    }
    if (opts.benchmark || (opts.solutions != solutions && opts.solutions != 0)) return;
    if (lines && !lines->empty()) {
      TerminalWrite(*lines);
      lines->clear();
    }
    solutionqueue.PrintSolutions(kMaxInt64, opts.output);
    solutions -= opts.solutions;
    // An answer that ends the search ends the terminal with it, before a
    // busy worker can put one more question.
    auto ends = [this](const std::string& answer) { return AnswerEndsSearch(solutions, answer); };
    asking.store(true, std::memory_order_relaxed);
    std::string answer =
        TerminalAsk("number of requested solutions reached; continue [y/n/number]? ",
                    Answers::YesNoNumber, ends);
    asking.store(false, std::memory_order_relaxed);
    if (answer == "n" || answer == "N") {
      exit = true;
    } else if (std::optional<int64_t> bound = AnsweredBound(solutions, answer)) {
      opts.solutions = *bound;
    }
    noteNearBound();
  }

  // Whether the solutions all workers may hold would reach the bound on
  // solutions; with the lock held. Stored only when it changes. A bound
  // answered may be far below the count: no difference taken then, which
  // could overflow.
  void noteNearBound() {
    bool near = opts.solutions != 0 &&
                (opts.solutions <= solutions ||
                 opts.solutions - solutions <= static_cast<int64_t>(kHeld) * workers);
    if (near != nearBound.load(std::memory_order_relaxed))
      nearBound.store(near, std::memory_order_relaxed);
  }

  // Takes the trees of batch that go on waiting; those left in it are dropped.
  void onBatch(int64_t id, std::vector<CoTree>& batch) {
    workerpriorities[id] = kMaxInt64;
    if (opts.maxsubstitutions != 0 &&
        (batch.empty() || batch.front().Unifications > opts.maxsubstitutions)) {
      if (obs) [[unlikely]]
        for (const CoTree& n : batch) obs->dropped(n, SearchObserver::Drop::PastBound);
      return;
    }
    for (CoTree& n : batch) {
      std::string trace;
      if (opts.debug) AppendPushTrace(trace, n);
      if (obs) [[unlikely]]
        obs->pushed(n, searchqueue.Len() + 1);
      waitingBytes.fetch_add(bytesOf(n), std::memory_order_relaxed);
      HeapPush(searchqueue, std::move(n));
      if (opts.debug) {
        AppendQueueLengthTrace(trace, searchqueue.Len());
        TerminalWrite(trace);
      }
    }
  }

  // The best waiting tree, taken for worker id.
  CoTree takeBest(int64_t id) {
    CoTree m = HeapPop(searchqueue);
    waitingBytes.fetch_sub(bytesOf(m), std::memory_order_relaxed);
    workerpriorities[id] = m.Unifications;
    solutionminpriority = minIntSlice(workerpriorities);
    // Printed before the worker holds the tree: from then on it may ask
    // about it, and with one worker the order of lines must not depend on
    // which thread reaches the terminal first.
    if (opts.sorted && !opts.benchmark) solutionqueue.PrintSolutions(solutionminpriority, opts.output);
    return m;
  }

  // What every worker reads at every step comes first, on lines of its own:
  // a line that another worker writes is fetched anew at each read, and at
  // 8 workers the reads of fields sharing a line with the lock or the
  // balance counters were a fifth of perm_8's scheduling time.
  SearchOptions opts;
  const int64_t workers;
  // One worker needs no thread of its own.
  const bool inlineWorker = workers == 1;
  SearchObserver* const obs;
  // Several workers keep heaps of their own (runLocal), except where every
  // tree must pass the shared queue: the held solutions of -sorted are
  // printed at hand-outs, the -debug trace and an observer see every push.
  const bool localHeaps = workers > 1 && !opts.sorted && !opts.debug && !obs;
  const std::unique_ptr<ProgramTable> prog;  // null: trees wait as they are
  // Spinning pays only while every worker has a processor of its own.
  const int spins = workers <= static_cast<int64_t>(cpuCount()) ? kSpins : 0;
  // How many solutions a worker holds while the lock is busy; none where a
  // worker may ask a coinductive question, which must not come before a
  // solution it found earlier.
  static constexpr size_t kHeld = 32;
  const bool holding = opts.benchmark || gcoindpidmap.empty();
  // Whether solutions are seen as they come: printed to a terminal.
  // Elsewhere they go out in blocks anyway, and a worker holds them even
  // while the lock is free, for at most kHoldFor.
  const bool promptly = opts.output && !opts.benchmark && TerminalIsLive();
  static constexpr std::chrono::microseconds kHoldFor{1000};
  std::unique_ptr<Local[]> locals{new Local[static_cast<size_t>(workers)]};
  std::unique_ptr<ExpandCount[]> expanded;  // one per worker, each written by its own
  alignas(64) CpuSlots cpu;
  // Null when there are slots for every worker: then no worker ever waits
  // for one, and the semaphore's two contended operations a step are saved.
  CpuSlots* const bound = computeSlots(opts) >= workers ? nullptr : &cpu;
  std::vector<BigStackThread> threads;
  // Everything below is the search's state, under mu when several work.
  alignas(64) std::mutex mu;
  std::condition_variable moreTrees;  // trees pushed, or the search over
  std::condition_variable ended;      // the search is over
  PriorityQueue searchqueue;
  PriorityQueue solutionqueue;
  std::vector<int64_t> workerpriorities;
  std::vector<bool> busy;  // which workers hold a tree
  int64_t working = 0;     // how many
  int64_t sleepers = 0;
  // Counts the results handled; a waiting worker looks for a change.
  uint64_t changes = 0;
  int64_t solutionminpriority = 0;
  int64_t solutions = 0;
  bool exit = false;
  int64_t found = 0;          // solutions within maxsubstitutions, for the progress line
  bool exhausted = false;     // the search ended for want of work
  static constexpr int64_t kBytesStep = int64_t(1) << 20;
  // How often a worker compares its front with the others' (isAhead).
  static constexpr uint64_t kBalanceEvery = 4;
  // How often a worker looks for a new allocator heap (adviseHugeHeap).
  static constexpr uint64_t kAdviseEvery = 1024;
  // Read without the lock, each written at its own pace, so each on a line
  // of its own. changes as the waiting workers see it:
  alignas(64) std::atomic<uint64_t> changesSeen{0};
  // Of the trees that wait as they are, in the shared queue and in the
  // workers' own heaps (those in steps, see keepLocal).
  alignas(64) std::atomic<uint64_t> waitingBytes{0};
  alignas(64) std::atomic<int64_t> hungry{0};  // workers waiting for trees, or ahead
  alignas(64) std::atomic<int64_t> sharedBest{kMaxInt64};  // steps of the shared queue's best
  std::atomic<int64_t> sharedLen{0};                       // trees in the shared queue
  // Read at every step, written once or at a continue question.
  alignas(64) std::atomic<bool> over{false};  // the search has ended
  std::atomic<bool> asking{false};            // the continue question waits
  std::atomic<bool> nearBound{false};         // see noteNearBound
  alignas(64) Progress progress;              // last: it reads the counts
};

}  // namespace

void AppendPushTrace(std::string& out, const CoTree& t) {
  // Three lines, each value followed by one blank as the separator.
  out += "added to search queue:  ";
  AppendInt(out, t.Unifications);
  out += "   ";
  AppendPretty(out, t.Query, gpidmap);
  out += '\n';
  AppendPretty(out, t.Tree, gpidmap);
  out += '\n';
}

void AppendQueueLengthTrace(std::string& out, size_t length) {
  out += "search queue length:  ";
  AppendInt(out, static_cast<int64_t>(length));
  out += '\n';
}

void workParallel(CoTree query, const SearchOptions& opts, SearchObserver* obs,
                  const NodeTemplateMap* program) {
  auto s = std::make_shared<Scheduler>(std::move(query), opts, obs, program);
  s->run();
  s->finish();
}

void workParallelDrained(CoTree query, const SearchOptions& opts, SearchObserver* obs,
                         const NodeTemplateMap* program) {
  auto s = std::make_shared<Scheduler>(std::move(query), opts, obs, program);
  s->run();
  s->finishDrained();
}

}  // namespace zelko
