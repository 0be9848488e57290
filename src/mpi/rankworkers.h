// A rank's workers (the search layer's Worker) and their channels: the
// main thread gives an idle worker one tree at a time and takes back its
// solution or batch, then its idle record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cotree/cotree.h"
#include "mpi/wire.h"
#include "search/channel.h"
#include "search/options.h"
#include "search/thread.h"
#include "search/worker.h"

namespace zelko {

class RankWorkers {
 public:
  RankWorkers(const SearchOptions& opts, Notifier& notifier);

  // Starts the workers; bind runs first in each worker's thread.
  void start(void (*bind)(int slot));

  // Idle records first: a worker sends its result before its idle record,
  // so every result of the workers taken here is in its channel now.
  std::vector<workerwait> takeIdleRecords();
  void nowIdle(const std::vector<workerwait>& arrived);
  std::optional<CoTree> solution() { return solutions.tryRecv(); }
  std::optional<workerdone> result() { return results.tryRecv(); }

  bool anyIdle() const { return !idle.empty(); }
  // Gives t to an idle worker: its input is empty, so the send never waits.
  void give(CoTree t);
  // Nothing held, nothing in the channels.
  bool allIdle() const;
  // The fewest steps a worker works on.
  int64_t floor() const;
  // Idle workers end; busy ones are abandoned with the process.
  void close();

 private:
  const SearchOptions opts;  // each worker's, which may outlive the rank
  const int64_t workers;
  Channel<workerwait> workerqueue;
  Channel<workerdone> results;
  Channel<CoTree> solutions;
  std::vector<std::unique_ptr<Channel<CoTree>>> inputs;
  CpuSlots cpu;
  std::vector<BigStackThread> threads;
  std::vector<workerwait> idle;
  std::vector<int64_t> steps;  // steps of the tree each worker holds
};

}  // namespace zelko
