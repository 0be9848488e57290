// When a search with several workers is over: the user or the observer
// ended it, or no tree waits in the shared queue and no worker holds a tree
// or a heap that is not empty (working counts those); a linked search
// (link.h) only when its outside closes it. With the search's lock, but for
// over and paused, which every worker reads at every step.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace zelko {

struct Termination {
  explicit Termination(int64_t workers) : busy(static_cast<size_t>(workers), false) {}

  void start(int64_t id) {
    busy[static_cast<size_t>(id)] = true;
    ++working;
  }
  void stop(int64_t id) {
    busy[static_cast<size_t>(id)] = false;
    --working;
  }
  // Ends the search, as every worker sees it.
  void end() {
    exit = true;
    over.store(true, std::memory_order_relaxed);
  }

  std::vector<bool> busy;  // which workers hold a tree
  int64_t working = 0;     // how many
  bool exit = false;       // the search is over
  bool exhausted = false;  // it ended for want of work
  alignas(64) std::atomic<bool> over{false};
  // A linked search's outside holds every worker before its next tree
  // (the continue question, asked by another task); written with the lock.
  std::atomic<bool> paused{false};
};

}  // namespace zelko
