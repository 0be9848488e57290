#include "mpi/rest.h"

#include <algorithm>
#include <thread>

#include "mpi/outbox.h"

namespace zelko {

void Rest::wait(bool wanted) {
  ++quiet;
  if (wanted) return;
  uint64_t seen = notifier.generation();
  if (quiet > kSpinsBeforeSleep) {
    notifier.waitPastFor(seen, sleep);
    sleep = std::min(2 * sleep, kLongestSleep);
    return;
  }
  for (int i = 0; i < kSpinLooks; ++i) {
    if (notifier.generation() != seen) return;
    if ((i & 63) == 63) {
      int flag = 0;
      MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, MPI_STATUS_IGNORE);
      if (flag) return;
      std::this_thread::yield();
    }
    cpuRelax();
  }
}

}  // namespace zelko
