// Ids for a search spread over the ranks of an MPI job: one counter, held
// in a one-sided window on rank 0 and advanced by fetch-and-add, from which
// each rank takes large ranges; its worker threads cut their blocks of
// kIdBlockSize from the range at hand. A fresh range lies above every Id
// handed out anywhere before it, so a worker that must go above a tree's
// mark waits for one when the range at hand does not reach far enough.
// Only the rank's main thread calls MPI.
#pragma once

#include <mpi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "search/channel.h"
#include "term/id.h"

namespace zelko {

class IdPool {
 public:
  // Collective. Rank 0 starts the counter at `start`, the last Id it
  // handed out before the search.
  IdPool(MPI_Comm comm, Id start);
  ~IdPool();
  IdPool(const IdPool&) = delete;
  IdPool& operator=(const IdPool&) = delete;

  // The block source of worker threads (gIdBlockSource): the first of n
  // Ids above `above`. Blocks while the main thread fetches a range.
  Id take(Id above, Id n);
  // Main thread: fetches a range when the one at hand runs low or a worker
  // waits. Returns whether it fetched.
  bool serve();
  // Whether serve() has work: a range runs low or a worker waits.
  bool wanted() const { return low.load(std::memory_order_acquire); }
  // The main thread's notifier, bumped when serve() gets work: a resting
  // main thread sleeps on it.
  void wakeOnNeed(Notifier* n) { wake = n; }
  // Collective; the pool must not be used afterwards.
  void close();

 private:
  static constexpr Id kRange = kIdBlockSize * 256;
  void needRange();  // with mu held
  MPI_Comm comm;
  MPI_Win win = MPI_WIN_NULL;
  int64_t* counter = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  Id lo = 0;  // the range at hand: [lo, hi)
  Id hi = 0;
  std::atomic<bool> low{true};
  Notifier* wake = nullptr;
};

}  // namespace zelko
