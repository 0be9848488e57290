// A linked search (link.h) and the calls its outside makes, each under the
// search's lock: the same SearchState, worker loop and heaps as zelko's
// threaded search, fed with trees from outside, its trees taken out to be
// given away, its solutions and -debug text left for the outside to take.
// Its busy workers are abandoned with the process when it is closed, so it
// is never freed but in tests (closeJoined).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/serial.h"
#include "search/channel.h"
#include "search/link.h"
#include "search/options.h"
#include "search/searchstate.h"
#include "search/thread.h"

namespace zelko {

class LinkedSearch {
 public:
  // notifier wakes the outside's thread (see link.h); table packs and
  // unpacks, and outlives the search.
  LinkedSearch(const SearchOptions& opts, const ProgramTable& table, Notifier& notifier);

  // Starts the workers; enter runs first in each worker's thread, with its
  // index.
  void start(void (*enter)(int slot));

  // A tree from outside, packed or not.
  void push(CoTree t);
  // The n best trees of the shared queue, to go elsewhere.
  std::vector<CoTree> takeBest(size_t n);
  std::vector<SearchLink::Event> takeEvents();

  struct Standing {
    int64_t lowestWaiting;  // SharedQueue::kNoTree when none waits
    uint64_t waiting;       // in the shared queue and the workers' own heaps
    // The fewest steps of any tree held, waiting or worked on, and of any
    // solution not yet taken: none with fewer can come from here.
    int64_t floor;
  };
  Standing standing();
  // Workers without a tree.
  int64_t idleCount();
  // Trees in the shared queue, as the workers last saw it.
  size_t sharedCount() const {
    return static_cast<size_t>(s.shared.sharedLen.load(std::memory_order_relaxed));
  }
  // No tree waits, none is worked on, nothing is left to take.
  bool allIdle();
  // While paused no worker starts a tree.
  void pause(bool on);
  bool paused() const { return s.term.paused.load(std::memory_order_relaxed); }
  // While the outside wants trees to give away (trees > 0, 0 when it no
  // longer does), the workers with heaps of their own keep that many in the
  // shared queue for it, as for that many hungry workers, however good the
  // best there is.
  void watch(int64_t trees);
  // Waiting workers end; busy ones are abandoned.
  void close();
  // Waits for every worker, busy ones too, so the search may be freed: for
  // tests, which run many in one process.
  void closeJoined();

 private:
  void end();

  SearchLink link;
  SearchState s;
  int64_t watched = 0;  // the outside's own: only it calls watch
  std::vector<BigStackThread> threads;
};

}  // namespace zelko
