// Channels: the only way a value crosses from one search task to another.
// A value is moved in by the sender and moved out by the one receiver that
// takes it; the sender keeps nothing. A channel with capacity 0 is a
// rendezvous: a send completes only once a receiver has taken the value.
//
// A task that waits on several channels at once shares a Notifier with
// them: it reads the generation, tries each channel with tryRecv in its own
// order of priority, and if none was ready sleeps until the generation has
// moved. A channel bumps the generation after releasing its own lock, for
// every value it offers and when it closes, so a value that arrives between
// the tries and the sleep is never missed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zelko {

// Before a task sleeps it spins for a moment: a search hands small co-trees
// back and forth every few microseconds, and a sleep and a wake-up cost more
// than that. The spin only rereads state; it never decides anything.
inline constexpr int kSpins = 4000;

// Spinning only pays while every spinning task has a processor of its own;
// the scheduler turns it off when the workers outnumber the processors.
inline std::atomic<int> gSpins{kSpins};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until ready() holds or the spin budget is spent; true if it held.
// A yielding spin gives the processor away every 64 rounds: when the
// spinners outnumber the processors (every processor busy, or other load),
// the task they wait for gets its processor back within microseconds
// instead of a time slice. Measured at 15 workers on 15 processors, the
// permutations of 8 took 0.8 s instead of 2.1 to 2.6 s.
template <class F>
bool spinUntil(F&& ready, bool yielding = false) {
  const int spins = gSpins.load(std::memory_order_relaxed);
  for (int i = 0; i < spins; i++) {
    if (ready()) return true;
    cpuRelax();
    if (yielding && (i & 63) == 63) std::this_thread::yield();
  }
  return false;
}

class Notifier {
 public:
  uint64_t generation() const { return gen.load(std::memory_order_seq_cst); }

  void bump() {
    gen.fetch_add(1, std::memory_order_seq_cst);
    // A sleeper registers before it rechecks the generation under the lock,
    // so either it sees this bump or this sees it and wakes it.
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
      { std::lock_guard<std::mutex> lock(mu); }
      cv.notify_all();
    }
  }

  // A change that wakes no one: a sleeper sees it when it next looks, for
  // news that can wait that long (solutions on their way to rank 0).
  void nudge() { gen.fetch_add(1, std::memory_order_seq_cst); }

  // Returns once the generation differs from seen.
  void waitPast(uint64_t seen) const {
    if (spinUntil([&] { return gen.load(std::memory_order_acquire) != seen; })) return;
    std::unique_lock<std::mutex> lock(mu);
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    cv.wait(lock, [&] { return gen.load(std::memory_order_seq_cst) != seen; });
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }

  // Returns once the generation differs from seen or after timeout,
  // without spinning: for a task that must also look elsewhere now and then.
  template <class Duration>
  void waitPastFor(uint64_t seen, Duration timeout) const {
    std::unique_lock<std::mutex> lock(mu);
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    cv.wait_for(lock, timeout, [&] { return gen.load(std::memory_order_seq_cst) != seen; });
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::atomic<uint64_t> gen{0};
  mutable std::atomic<int> sleepers{0};
};

// Calls tryAll, which tries the channels in priority order and returns
// true once it took something, until it succeeds; sleeps on the notifier
// in between. Every channel tried must report to this notifier.
template <class F>
void WaitAny(const Notifier& n, F&& tryAll) {
  for (;;) {
    uint64_t seen = n.generation();
    if (tryAll()) return;
    n.waitPast(seen);
  }
}

template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity, Notifier* notifier = nullptr)
      : capacity(capacity), notifier(notifier) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Blocks while the channel is full (for a rendezvous: until a receiver
  // has taken the value). False once closed: the value was not delivered.
  bool send(T v) {
    std::unique_lock<std::mutex> lock(mu);
    // A rendezvous channel holds at most one offered value at a time.
    const size_t room = capacity == 0 ? 1 : capacity;
    notFull.wait(lock, [&] { return closed || items.size() < room; });
    if (closed) return false;
    items.push_back(std::move(v));
    held.store(items.size(), std::memory_order_release);
    const uint64_t ticket = ++offered;
    lock.unlock();
    notEmpty.notify_one();
    if (notifier) notifier->bump();
    if (capacity > 0) return true;

    spinUntil([&] { return takenSeen.load(std::memory_order_acquire) >= ticket; });
    lock.lock();
    taken.wait(lock, [&] { return closed || takenCount >= ticket; });
    if (takenCount >= ticket) return true;
    // Closed before anyone took it: withdraw the offer, which is still the
    // one value held, since no other sender could offer meanwhile.
    items.pop_back();
    held.store(items.size(), std::memory_order_release);
    return false;
  }

  // Blocks until a value is there. Empty once closed and drained. Only
  // workers receive this way, and the scheduler they wait for must not
  // starve behind them, so the spin yields.
  std::optional<T> recv() {
    spinUntil([&] { return held.load(std::memory_order_acquire) > 0; }, true);
    std::unique_lock<std::mutex> lock(mu);
    notEmpty.wait(lock, [&] { return closed || !items.empty(); });
    return takeLocked(lock);
  }

  std::optional<T> tryRecv() {
    // An empty channel answers without its lock; a value offered after this
    // look bumps the notifier, so a waiter tries again.
    if (held.load(std::memory_order_acquire) == 0) return std::nullopt;
    std::unique_lock<std::mutex> lock(mu);
    return takeLocked(lock);
  }

  // Values already buffered stay receivable; offers of a rendezvous
  // channel that nobody took are withdrawn and their sends fail.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (closed) return;
      closed = true;
    }
    notFull.notify_all();
    notEmpty.notify_all();
    taken.notify_all();
    if (notifier) notifier->bump();
  }

  // Values held; for a rendezvous channel the offer waiting, if any.
  size_t size() const {
    std::lock_guard<std::mutex> lock(mu);
    return items.size();
  }

 private:
  std::optional<T> takeLocked(std::unique_lock<std::mutex>& lock) {
    // An offer on a closed rendezvous channel is being withdrawn.
    if (items.empty() || (closed && capacity == 0)) return std::nullopt;
    std::optional<T> v(std::move(items.front()));
    items.pop_front();
    held.store(items.size(), std::memory_order_release);
    ++takenCount;
    takenSeen.store(takenCount, std::memory_order_release);
    lock.unlock();
    notFull.notify_one();
    if (capacity == 0) taken.notify_all();
    return v;
  }

  const size_t capacity;
  Notifier* const notifier;
  mutable std::mutex mu;
  std::condition_variable notFull;
  std::condition_variable notEmpty;
  std::condition_variable taken;  // rendezvous senders wait here
  std::deque<T> items;
  uint64_t offered = 0;
  uint64_t takenCount = 0;
  // Mirrors of items.size() and takenCount, read without the lock while a
  // task spins before it sleeps.
  std::atomic<size_t> held{0};
  std::atomic<uint64_t> takenSeen{0};
  bool closed = false;
};

}  // namespace zelko
