// How a rank's main thread waits when nothing happened: until a worker
// sends something, a message may have come, or a while has passed. It
// spins first, as results come microseconds apart while the workers are
// busy. After a few milliseconds of quiet it sleeps on its workers'
// notifier, which a result, a question or a stop wakes at once, and looks
// at MPI after each sleep, whose length doubles up to kLongestSleep. Open
// MPI's blocking probe polls a whole core (3 CPU-seconds in 3 s, measured),
// so the thread does not wait there.
#pragma once

#include <mpi.h>

#include <chrono>

#include "search/channel.h"

namespace zelko {

class Rest {
 public:
  Rest(MPI_Comm comm, Notifier& notifier) : comm(comm), notifier(notifier) {}
  // Something happened: the next wait spins again.
  void busy() {
    quiet = 0;
    sleep = kFirstSleep;
  }
  // wanted: something waits for the main thread already.
  void wait(bool wanted);

 private:
  static constexpr int kSpinLooks = 2000;       // each look about a tenth of a microsecond
  static constexpr int kSpinsBeforeSleep = 16;  // a few milliseconds of spinning
  static constexpr std::chrono::microseconds kFirstSleep{100};
  static constexpr std::chrono::microseconds kLongestSleep{4000};
  MPI_Comm comm;
  Notifier& notifier;
  int quiet = 0;
  std::chrono::microseconds sleep = kFirstSleep;
};

}  // namespace zelko
