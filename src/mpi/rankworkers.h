// A rank's workers and the queue they share, as zelko's threads share
// theirs: each worker takes the best waiting tree under the queue's lock
// and works on it outside the lock. With several workers (but -sorted and
// -debug, which see every tree pass the shared queue) each keeps the trees
// it makes in a heap of its own, takes from the shared queue when that has
// a better one, and gives half its heap to it when a worker or the main
// thread waits for trees; otherwise it puts its successors back itself. No
// tree passes through the main thread. The main thread only adds the trees
// that arrive from other ranks, takes the best ones when it gives some
// away, and takes what the workers leave for it (solutions, -debug text).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cotree/cotree.h"
#include "mpi/rankqueue.h"
#include "mpi/wire.h"
#include "search/channel.h"
#include "search/desk.h"
#include "search/options.h"
#include "search/thread.h"
#include "search/worker.h"

namespace zelko {

class RankWorkers {
 public:
  RankWorkers(const SearchOptions& opts, Notifier& notifier);

  // Starts the workers; bind runs first in each worker's thread. desk
  // makes the solutions' lines (only line() is called, by the workers);
  // prog packs and unpacks.
  void start(void (*bind)(int slot), const SolutionDesk* desk, const ProgramTable* prog);

  // What a worker leaves for the main thread, in the order it happened.
  struct Event {
    bool solution;
    int64_t steps;
    std::string text;  // the solution's line, or -debug text
  };
  std::vector<Event> takeEvents();

  void push(CoTree t);
  // The n best trees of the shared queue, for another rank.
  std::vector<CoTree> takeBest(size_t n);
  RankState state() const;
  // Workers without a tree.
  int64_t idleCount() const;
  // No tree waits, none is worked on, nothing is left to take.
  bool allIdle() const;
  // While paused no worker starts a tree.
  void pause(bool on);
  // While watching (ranks wait for a gift), the workers keep trees in the
  // shared queue (kForRanks), and one that leaves two or more there wakes
  // the main thread.
  void watch(bool on) { watching.store(on, std::memory_order_relaxed); }
  // Waiting workers end; busy ones are abandoned with the process.
  void close();

 private:
  void work(int64_t id);
  // Works on m and then on its own heap until that is empty; lk is held
  // on entry and on return.
  void runLocal(WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter, int64_t& delta,
                std::unique_lock<std::mutex>& lk);
  void noteShared();  // with mu
  // Past the packing threshold a worker packs the trees it makes; it
  // unpacks a packed one it takes. delta is its count not yet added.
  void waitAs(std::vector<CoTree>& batch, int64_t& delta);
  void unpack(CoTree& t, int64_t& delta);
  void flushBytes(int64_t& delta);
  static constexpr int64_t kBytesStep = int64_t(1) << 20;
  // While ranks wait for a gift, the workers keep this many trees in the
  // shared queue for the main thread to give: with two kept there the
  // other rank of a perm_9 run at 2 ranks ran dry 700 times.
  static constexpr uint64_t kForRanks = 64;
  struct alignas(64) Local {
    std::atomic<uint64_t> len{0};
    std::atomic<int64_t> best{kNone};
  };

  const SearchOptions opts;  // each worker's, which may outlive the rank
  const int64_t workers;
  Notifier& notifier;
  const SolutionDesk* desk = nullptr;
  const ProgramTable* prog = nullptr;
  const bool packs;  // not under -debug, whose trace shows each tree
  alignas(64) std::atomic<int64_t> bytes{0};  // of the trees waiting unpacked
  CpuSlots cpu;
  CpuSlots* const bound;  // CpuBound's: null with a slot for every worker
  std::vector<BigStackThread> threads;
  mutable std::mutex mu;
  std::condition_variable moreTrees;
  RankQueue queue;              // guarded by mu, as is all below
  std::vector<int64_t> steps;   // steps of the tree each worker holds
  std::vector<Event> events;
  int64_t working = 0;
  int64_t sleepers = 0;
  bool paused = false;
  bool closed = false;
  std::atomic<bool> watching{false};
  const bool localHeaps;
  std::vector<Local> locals;
  // Read by the workers without the lock.
  alignas(64) std::atomic<int64_t> sharedBest{kNone};
  std::atomic<uint64_t> sharedLen{0};
  std::atomic<int64_t> hungry{0};  // sleepers, as the workers see them
  std::atomic<bool> stopNow{false};  // paused or closed
};

}  // namespace zelko
