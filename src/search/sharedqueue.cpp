#include "search/sharedqueue.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "search/channel.h"

namespace zelko {

namespace {
constexpr int kLockTries = 100;
}  // namespace

void LockSoon(std::unique_lock<std::mutex>& lk) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lk.try_lock()) return;
    for (int k = 0; k < 8; ++k) cpuRelax();
  }
  lk.lock();
}

SharedQueue::SharedQueue(bool spin) : spins(spin ? kSpins : 0) {}

void SharedQueue::waitForTrees(std::unique_lock<std::mutex>& lk, const bool& over) {
  uint64_t seen = changes;
  lk.unlock();
  for (int i = 0; i < spins && changesSeen.load(std::memory_order_acquire) == seen; i++) {
    cpuRelax();
    if ((i & 63) == 63) std::this_thread::yield();
  }
  LockSoon(lk);
  if (changes != seen) return;
  ++sleepers;
  moreTrees.wait(lk, [&] { return changes != seen || over; });
  --sleepers;
}

// As many as the hungry are not served here yet, counted anew under the
// lock: those no longer missing stay with the giver.
size_t SharedQueue::give(std::vector<CoTree>& giving, std::unique_lock<std::mutex>& lk) {
  int64_t want = hungry.load(std::memory_order_relaxed) - static_cast<int64_t>(trees.Len());
  size_t given = std::min<size_t>(want > 0 ? static_cast<size_t>(want) : 0, giving.size());
  for (size_t i = 0; i < given; ++i) HeapPush(trees, std::move(giving[i]));
  size_t wake = 0;  // sleepers to wake, after the lock: each wake is a system call
  if (given > 0) {
    noteShared();
    changed();
    wake = std::min(given, static_cast<size_t>(sleepers));
  }
  bool wakeAll = wake > 0 && wake == static_cast<size_t>(sleepers);
  lk.unlock();
  if (wakeAll) moreTrees.notify_all();
  else
    for (size_t i = 0; i < wake; ++i) moreTrees.notify_one();
  return given;
}

}  // namespace zelko
