// -sorted: the floor of the search, the fewest steps of any tree a worker
// holds. No solution with fewer steps can come any more, so the held
// solutions up to it are printed. With the search's lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelko {

class WorkerFloors {
 public:
  explicit WorkerFloors(int64_t workers) : steps(static_cast<size_t>(workers), 0) {}

  // Worker id takes a tree with these steps; returns the floor.
  int64_t take(int64_t id, int64_t s) {
    steps[static_cast<size_t>(id)] = s;
    least = *std::min_element(steps.begin(), steps.end());
    return least;
  }
  // Worker id's result is back: it holds nothing (the floor moves at the
  // next take).
  void done(int64_t id) { steps[static_cast<size_t>(id)] = std::numeric_limits<int64_t>::max(); }
  // The fewest steps of the trees the busy workers hold, now.
  int64_t held(const std::vector<bool>& busy) const {
    int64_t h = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < steps.size(); ++i)
      if (busy[i]) h = std::min(h, steps[i]);
    return h;
  }

 private:
  std::vector<int64_t> steps;
  int64_t least = 0;
};

}  // namespace zelko
