// The loop of a worker of several, on a search's state: zelko's scheduler
// runs one per worker thread, and so does a rank of zelko-mpi (linked).
#pragma once

#include <cstdint>

#include "search/searchstate.h"

namespace zelko {

// Worker id takes the best waiting tree and works on it outside the lock,
// until the search ends. With heaps of their own (localHeaps) a worker goes
// on with the trees it makes (RunLocal) and comes back here when it has
// none; the shared queue is then the means of balance. Otherwise it gives
// every result back. Without a link the search ends when no tree waits and
// no worker works; a linked one waits for trees from outside.
void RunWorker(SearchState& s, int64_t id);

}  // namespace zelko
