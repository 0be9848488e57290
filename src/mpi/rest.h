// How a rank's main thread waits when nothing happened: on its workers'
// notifier, which an idle rank, a question, a need of Ids or a stop wakes
// at once (solutions only nudge it: they wait for its next look), until a
// while has passed, then it looks at MPI. It never spins: Open MPI's
// messages wake no one, so a blocking probe polls a whole core (3
// CPU-seconds in 3 s, measured), and a thread that spun after every event
// took a fifth of perm_9's CPU at 4 ranks. While its workers are busy it
// looks every kBusyLook, so another rank's request for trees waits that
// long at most; while idle it looks soon after asking, as a gift usually
// follows within a few hundred microseconds, then ever more rarely, up to
// kLongestSleep (each hop of the token that ends a search waits for one
// look); while the continue question waits for the user, every
// kPausedLook (the resume then reaches a rank that much later).
#pragma once

#include <mpi.h>

#include <chrono>

#include "search/channel.h"

namespace zelko {

class Rest {
 public:
  explicit Rest(Notifier& notifier) : notifier(notifier) {}
  // Something happened: an idle wait starts short again.
  void busy() { sleep = kFirstSleep; }
  // wanted: something waits for the main thread already; idle: the rank's
  // workers have nothing to do; paused: they may start nothing.
  void wait(bool wanted, bool idle, bool paused);

 private:
  static constexpr std::chrono::microseconds kBusyLook{200};
  static constexpr std::chrono::microseconds kFirstSleep{50};
  static constexpr std::chrono::microseconds kLongestSleep{1000};
  static constexpr std::chrono::microseconds kPausedLook{25000};
  Notifier& notifier;
  std::chrono::microseconds sleep = kFirstSleep;
};

}  // namespace zelko
