// A search that runs inside a larger one (a rank of zelko-mpi): the same
// workers, queue and heaps as zelko's, with the few differences the outside
// needs. Running out of work does not end it: its workers sleep until trees
// come in from outside or the outside closes it. Its solutions and -debug
// text are not printed but left here, in the order they happened, for the
// outside's thread to take when it next looks (notifier: the first solution
// is a nudge, text wakes it). It is woken when the last busy worker is done
// and nothing waits, and, while it watches, when two or more trees wait in
// the shared queue for it to give away. Null in SearchState for zelko, whose paths are unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "search/channel.h"

namespace zelko {

struct SearchLink {
  explicit SearchLink(Notifier& notifier) : notifier(notifier) {}

  // What the workers leave for the outside.
  struct Event {
    bool solution;
    int64_t steps;
    std::string text;  // the solution's line, or -debug text
  };

  // With the search's lock. The outside takes every event at once, when
  // it next looks: solutions can wait for that; text is shown at once.
  void put(Event e) {
    bool first = events.empty();
    bool text = !e.solution;
    events.push_back(std::move(e));
    if (text) notifier.bump();
    else if (first) notifier.nudge();
  }

  Notifier& notifier;
  std::vector<Event> events;  // under the search's lock
  // The outside waits for trees to give: the workers with heaps of their
  // own keep some in the shared queue for it (counted in shared.hungry).
  std::atomic<bool> watching{false};
};

}  // namespace zelko
