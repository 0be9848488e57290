// Threads with a large stack. Tree walks recurse to the depth of the tree,
// so the driver's main work and every worker run on one of these. The stack
// is only reserved address space; pages are touched as the walk goes deep.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace zelko {

// Deep enough for the tree depths a run can reach in memory; virtual only.
constexpr size_t kBigStack = size_t{512} << 20;
// The least a thread falls back to when the address space has no room for
// kBigStack: the default of a process's main thread.
constexpr size_t kMinStack = size_t{8} << 20;

// Like std::thread, with a stack of `stack` bytes, or of half that and so
// on down to kMinStack when the address space cannot hold it. Must be
// joined or detached before it is destroyed.
class BigStackThread {
 public:
  BigStackThread() = default;
  explicit BigStackThread(std::function<void()> body, size_t stack = kBigStack);
  BigStackThread(BigStackThread&& o) noexcept : th(o.th), running(o.running) { o.running = false; }
  BigStackThread& operator=(BigStackThread&& o) noexcept;
  BigStackThread(const BigStackThread&) = delete;
  BigStackThread& operator=(const BigStackThread&) = delete;
  ~BigStackThread();

  bool joinable() const { return running; }
  void join();
  // The thread runs on unattended; used for workers abandoned at the end.
  void detach();

 private:
  pthread_t th{};
  bool running = false;
};

// Runs body on a big-stack thread and waits for it to finish.
void RunOnBigStack(std::function<void()> body, size_t stack = kBigStack);

}  // namespace zelko
