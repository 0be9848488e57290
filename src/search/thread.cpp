#include "search/thread.h"

#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "term/limits.h"

namespace zelko {

namespace {

void* start(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

BigStackThread::BigStackThread(std::function<void()> body, size_t stack) {
  auto* arg = new std::function<void()>(std::move(body));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err;
  // Under a cap on the address space (ulimit -v) a few big stacks would use
  // it all: each takes at most a 64th of it, and less if even that fails. A
  // smaller stack still runs everything but the deepest trees, which the
  // stack check then stops with its message.
  struct rlimit as;
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    stack = std::min(stack, std::max(kMinStack, static_cast<size_t>(as.rlim_cur / 64)));
  for (;;) {
    pthread_attr_setstacksize(&attr, stack);
    err = pthread_create(&th, &attr, start, arg);
    if ((err != EAGAIN && err != ENOMEM) || stack / 2 < kMinStack) break;
    stack /= 2;
  }
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // Without its threads the run cannot go on at all.
    delete arg;
    Fatal(Stop::NoThread,
          std::string("zelko: cannot start a thread: ") + std::strerror(err) + "\n");
  }
  running = true;
}

BigStackThread& BigStackThread::operator=(BigStackThread&& o) noexcept {
  assert(!running);
  th = o.th;
  running = o.running;
  o.running = false;
  return *this;
}

BigStackThread::~BigStackThread() { assert(!running); }

void BigStackThread::join() {
  assert(running);
  pthread_join(th, nullptr);
  running = false;
}

void BigStackThread::detach() {
  assert(running);
  pthread_detach(th);
  running = false;
}

void RunOnBigStack(std::function<void()> body, size_t stack) {
  BigStackThread t(std::move(body), stack);
  t.join();
}

}  // namespace zelko
