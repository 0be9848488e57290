// A rank's workers: zelko's threaded search run linked (search/linked.h),
// fed with the trees that arrive from other ranks, its best trees taken
// when the rank gives some away, its solutions and -debug text taken by the
// main thread. No tree passes through the main thread but those that move
// between ranks. This is the rank's view of it, in the terms of the wire
// (RankState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/serial.h"
#include "mpi/packed.h"
#include "mpi/wire.h"
#include "search/channel.h"
#include "search/linked.h"
#include "search/options.h"

namespace zelko {

class RankWorkers {
 public:
  RankWorkers(const SearchOptions& opts, Notifier& notifier) : opts(opts), notifier(notifier) {}

  // Starts the workers; bind runs first in each worker's thread; prog
  // packs and unpacks.
  void start(void (*bind)(int slot), const ProgramTable& prog);

  using Event = SearchLink::Event;
  std::vector<Event> takeEvents() { return search->takeEvents(); }

  void push(CoTree t) { search->push(std::move(t)); }
  // The n best trees of the shared queue, for another rank.
  std::vector<CoTree> takeBest(size_t n) { return search->takeBest(n); }
  RankState state() const;
  // Workers without a tree.
  int64_t idleCount() const { return search->idleCount(); }
  // Trees ready to be given: in the shared queue.
  size_t sharedCount() const { return search->sharedCount(); }
  // No tree waits, none is worked on, nothing is left to take.
  bool allIdle() const { return search->allIdle(); }
  // While paused no worker starts a tree.
  void pause(bool on) { search->pause(on); }
  bool paused() const { return search->paused(); }
  // While ranks wait for a gift, the workers keep this many trees in the
  // shared queue (0: none wait), and one that leaves two or more there
  // wakes the main thread.
  void watch(int64_t trees) { search->watch(trees); }
  // Waiting workers end; busy ones are abandoned with the process.
  void close() { search->close(); }

 private:
  const SearchOptions opts;
  Notifier& notifier;
  // Never freed: abandoned workers may still use it.
  LinkedSearch* search = nullptr;
};

}  // namespace zelko
