/*
 * Serves blocks of Ids to worker threads from a local range, refilled from a counter shared by the
 * ranks. take cuts from the range under mu and raises low when it runs short. serve sees low,
 * advances the counter and wakes the waiting workers.
 */
#include "mpi/ids.h"

#include <algorithm>

namespace zelko {

IdPool::IdPool(MPI_Comm c, Id start) : comm(c) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  MPI_Win_allocate(rank == 0 ? sizeof(int64_t) : 0, sizeof(int64_t), MPI_INFO_NULL, comm, &counter,
                   &win);
  if (rank == 0) *counter = start;
  // Without the barrier another rank could fetch before the start value is stored.
  MPI_Barrier(comm);
  MPI_Win_lock_all(0, win);
}

IdPool::~IdPool() { close(); }

void IdPool::close() {
  if (win == MPI_WIN_NULL) return;
  MPI_Win_unlock_all(win);
  MPI_Win_free(&win);
}

void IdPool::needRange() {
  if (low.exchange(true, std::memory_order_acq_rel)) return;
  if (wake) wake->bump();
}

Id IdPool::take(Id above, Id n) {
  std::unique_lock<std::mutex> lock(mu);
  for (;;) {
    if (lo <= above) lo = above + 1;
    if (hi - lo >= n) {
      Id first = lo;
      lo += n;
      if (hi - lo < kRange / 4) needRange();
      return first;
    }
    needRange();
    cv.wait(lock, [&] { return hi - std::max(lo, above + 1) >= n; });
  }
}

bool IdPool::serve() {
  if (!low.load(std::memory_order_acquire)) return false;
  int64_t add = kRange;
  int64_t old = 0;
  MPI_Fetch_and_op(&add, &old, MPI_INT64_T, 0, 0, MPI_SUM, win);
  MPI_Win_flush(0, win);
  {
    std::lock_guard<std::mutex> lock(mu);
    // The new range lies above everything, the rest of the old one too.
    lo = old + 1;
    hi = old + 1 + kRange;
    // Cleared under mu, where take raises it, so no later request is lost.
    low.store(false, std::memory_order_release);
  }
  cv.notify_all();
  return true;
}

}  // namespace zelko
