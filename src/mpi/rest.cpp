/*
 * Picks how long the main thread sleeps before it looks again.
 */
#include "mpi/rest.h"

#include <algorithm>

namespace zelko {

void Rest::wait(bool wanted, bool idle, bool paused) {
  if (wanted) return;
  uint64_t seen = notifier.generation();
  if (paused) {
    notifier.waitPastFor(seen, kPausedLook);
    return;
  }
  if (!idle) {
    notifier.waitPastFor(seen, kBusyLook);
    return;
  }
  notifier.waitPastFor(seen, sleep);
  // Idle waits run 50, 100, 200, 400, 800, then 1000 microseconds.
  sleep = std::min(2 * sleep, kLongestSleep);
}

}  // namespace zelko
