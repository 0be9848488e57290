// Progress of a long search, for a person at a terminal: a status line on
// standard error, refreshed a few times a second once nothing has been
// printed for a second, and erased by the terminal before any other text
// (so transcripts stay clean). Nothing at all when standard error is not a
// terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zelko {

// One worker's count of expansion steps, on a cache line of its own: each
// worker writes only its own.
struct alignas(64) ExpandCount {
  std::atomic<uint64_t> n{0};
};

class Progress {
 public:
  // Starts the refresher when standard error is a terminal (and no test has
  // taken the terminal), unless not shown; counts must outlive it.
  Progress(const ExpandCount* counts, size_t workers, bool shown = true);
  ~Progress() { stop(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool on() const { return active; }
  // The scheduler's side of the line; fewest is -1 when nothing waits.
  void publish(size_t queueLength, int64_t fewest, int64_t found) {
    queue.store(queueLength, std::memory_order_relaxed);
    least.store(fewest, std::memory_order_relaxed);
    solutions.store(found, std::memory_order_relaxed);
  }
  // Ends the refresher; the line, if shown, is left to the terminal to erase.
  void stop();
  uint64_t expanded() const;

 private:
  void run();
  std::string line(double rate) const;

  const ExpandCount* counts;
  size_t workers;
  std::chrono::steady_clock::time_point start;
  std::atomic<size_t> queue{0};
  std::atomic<int64_t> least{-1};
  std::atomic<int64_t> solutions{0};
  std::mutex mu;
  std::condition_variable cv;
  bool ending = false;
  const bool active;
  std::thread refresher;
};

// 1234567 as "1,234,567".
std::string groupDigits(uint64_t v);

}  // namespace zelko
