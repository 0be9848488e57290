// A worker's work on one tree (WorkOn): a solution, or the batch of its
// successors that can still be solved, the steps working in the worker's
// own WorkerState. The threaded search's worker loop (workloop.cpp, zelko's
// and zelko-mpi's ranks') calls it as it takes trees. Worker() is the same
// work behind channels: it takes one co-tree at a time from its own
// rendezvous channel, sends back a solution or a batch, then announces
// itself idle; every tree received leads to exactly one message on the
// solutions or results channel, always before the idle record, which an
// end test relies on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/observer.h"
#include "search/channel.h"
#include "search/options.h"

namespace zelko {

// Bounds how many workers compute at the same moment. A worker holds a
// slot for its computing only, never while it waits on a channel or on the
// terminal. A lock and a condition rather than std::counting_semaphore,
// whose libstdc++ 12 form can miss a wake-up and leave a worker asleep
// with slots free: the whole search then hung at -threads below -workers.
class CpuSlots {
 public:
  explicit CpuSlots(ptrdiff_t n) : free_(n) {}
  static constexpr ptrdiff_t max() { return std::numeric_limits<ptrdiff_t>::max(); }
  void acquire() {
    std::unique_lock<std::mutex> lk(mu_);
    freed_.wait(lk, [this] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  ptrdiff_t free_;
};

// How many workers may compute at once: -threads, below 1 one per processor.
ptrdiff_t CpuSlotsAllowed(const SearchOptions& opts);

// The slots workers must take (WorkOn's cpu), or null when there is one for
// every worker: no worker then ever waits, and the lock a tree is saved.
CpuSlots* CpuBound(CpuSlots& slots, const SearchOptions& opts, int64_t workers);

struct workerwait {
  int64_t id;
  Channel<CoTree>* in;
};

struct workerdone {
  int64_t id;
  std::vector<CoTree> cotrees;
};

struct WorkerQueues {
  Channel<workerwait>* workerqueue;
  Channel<CoTree>* in;
  Channel<workerdone>* out;
  Channel<CoTree>* solutions;
  // This worker's count of expansion steps, for the progress line; may be null.
  std::atomic<uint64_t>* expanded = nullptr;
};

// The longest run of single surviving successors a worker follows alone
// before it hands one back, so the scheduler keeps its best-first order.
constexpr int64_t kMaxLoop = 10;

// What one tree handed to a worker comes to: a solution, or the batch of
// successors that can still be solved (possibly empty).
struct WorkResult {
  std::optional<CoTree> solution;
  std::vector<CoTree> batch;
};

// What a worker keeps from one tree to the next: the context its steps
// work in, and the storage of its lists of successors, so that a step
// allocates no list. One per worker, made where the worker takes its
// trees and used by that worker's thread alone.
struct WorkerState {
  StepContext step;
  // The storage of the last batch handed back, and of a step's successors
  // before those that cannot be solved are dropped.
  std::vector<CoTree> spareBatch;
  std::vector<CoTree> successors;
};

// Works on one handed-out tree as worker w does, going on alone with a
// single survivor while loopcounter (the worker's own, kept across trees)
// allows. cpu may be null: no bound. obs may be null. expanded, if not null,
// counts the expansion steps.
WorkResult WorkOn(WorkerState& w, CoTree current, int64_t& loopcounter, CpuSlots* cpu,
                  const SearchOptions& opts, SearchObserver* obs,
                  std::atomic<uint64_t>* expanded = nullptr);

// Drops the trees left in a batch that WorkOn returned and keeps its
// storage for w's next batch.
void RecycleBatch(WorkerState& w, std::vector<CoTree>&& batch);

// Returns when q.in is closed. cpu may be null: no bound. obs may be null.
void Worker(int64_t id, WorkerQueues q, CpuSlots* cpu, const SearchOptions& opts,
            SearchObserver* obs = nullptr);

// The question asked before a coinductive goal is expanded; its
// substitutions take Ids, as the expansion's own do.
std::string coinductiveQuestion(StepContext& step, const OrNode* open, const OrNode* root);

}  // namespace zelko
