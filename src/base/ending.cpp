// Early endings. The signal and memory threads are started with small
// stacks of their own and before any other thread, so every later thread
// inherits the blocked signals; nothing they do on the way out allocates.
#include "base/ending.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

#include "base/number.h"
#include "base/util.h"

namespace zelko {
namespace {

// ---- temporaries ----

// One profile and one page at most; a few more cost nothing.
constexpr int kMaxTemporaries = 4;
constexpr size_t kMaxPath = 4096;

struct Temporaries {
  std::mutex mu;
  char paths[kMaxTemporaries][kMaxPath] = {};
  bool ending = false;
};

// Made before main, never on first use: the out-of-memory handler may be
// the first to ask. Never destroyed by the exits, which skip destructors.
constinit Temporaries gTemporaries;

Temporaries& temporaries() { return gTemporaries; }

void forgetLocked(Temporaries& t, const std::string& path) {
  for (char* p : t.paths)
    if (path == p) p[0] = '\0';
}

// ---- out of memory ----

const char* gOomMessage = "out of memory\n";
void (*gOomBefore)() = nullptr;
std::string* gBudgetMessage = nullptr;

[[noreturn]] void endOutOfMemory(const char* message) {
  static std::atomic<bool> reporting{false};
  if (reporting.exchange(true)) {
    for (;;) ::pause();  // the first thread to fail ends the process
  }
  RemoveTemporaries();
  if (gOomBefore) gOomBefore();
  std::fflush(stdout);
  ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  exitProcess(1);
}

void outOfMemory() { endOutOfMemory(gOomMessage); }

// ---- signals ----

void (*gSignalBefore)() = nullptr;
sigset_t gTaken;

// Long enough for a flush into a file or a pipe that is read; a pipe that
// is not read would hold the end for ever.
constexpr time_t kFlushSeconds = 2;

void* takeSignals(void*) {
  int sig = 0;
  while (sigwait(&gTaken, &sig) != 0) {
  }
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // The same signal, from now on taken by this thread alone and by default,
  // ends the process if the flush below does not return in time.
  struct sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = sig;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0) {
    struct itimerspec when{};
    when.it_value.tv_sec = kFlushSeconds;
    timer_settime(timer, 0, &when, nullptr);
  }
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  RemoveTemporaries();
  if (gSignalBefore) gSignalBefore();
  // Held to the end: a write of another thread is either whole or not begun.
  flockfile(stdout);
  fflush_unlocked(stdout);
  std::fflush(stderr);
  raise(sig);
  std::_Exit(128 + sig);  // not reached: the signal's default ends the process
}

// A thread that needs little stack: under an address-space cap the
// default 8 MiB could be what is missing. False if it cannot start.
bool startSmall(void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 256 << 10);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  bool ok = pthread_create(&t, &attr, body, arg) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

// ---- memory ----

// A limit file holds a number of bytes, or "max" (version 2) or a huge
// number (version 1) for none.
uint64_t readLimit(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  int64_t v = 0;
  if (!(in >> word) || !ParseDecimalInt64(word, v) || v <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

// The tightest limit on the way from the process's cgroup to the root.
uint64_t cgroupLimit() {
  std::ifstream in("/proc/self/cgroup");
  uint64_t least = UINT64_MAX;
  for (std::string line; std::getline(in, line);) {
    size_t a = line.find(':');
    size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    std::string root, file;
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      root = "/sys/fs/cgroup", file = "/memory.max";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      root = "/sys/fs/cgroup/memory", file = "/memory.limit_in_bytes";
    } else {
      continue;
    }
    for (;;) {
      least = std::min(least, readLimit(root + path + file));
      if (path.empty() || path == "/") break;
      path.erase(path.rfind('/'));
    }
  }
  return least;
}

// Resident memory has been seen to grow by up to about 1 GiB a second (the
// enumerations at 15 workers); the watch looks again before the headroom
// could be used up at twice that, and at least every 100 ms.
constexpr uint64_t kFastestGrowthPerMs = 2 << 20;
constexpr int64_t kLongestWaitMs = 100;

struct Watch {
  uint64_t budget;
  int statm;
};

void* watchMemory(void* arg) {
  Watch w = *static_cast<Watch*>(arg);
  delete static_cast<Watch*>(arg);
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (;;) {
    char buf[128];
    ssize_t n = ::pread(w.statm, buf, sizeof buf - 1, 0);
    if (n <= 0) return nullptr;  // nothing to measure: no budget
    buf[n] = '\0';
    // The second field: resident pages.
    char* p = std::strchr(buf, ' ');
    uint64_t rss = p ? std::strtoull(p + 1, nullptr, 10) * page : 0;
    if (rss >= w.budget) endOutOfMemory(gBudgetMessage->c_str());
    int64_t waitMs = static_cast<int64_t>((w.budget - rss) / kFastestGrowthPerMs);
    struct timespec ts{};
    ts.tv_nsec = std::clamp<int64_t>(waitMs, 1, kLongestWaitMs) * 1000000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace

void AddTemporary(const std::string& path) {
  Temporaries& t = temporaries();
  std::lock_guard<std::mutex> lock(t.mu);
  if (path.size() >= kMaxPath) return;
  for (char* p : t.paths)
    if (p[0] == '\0') {
      std::memcpy(p, path.c_str(), path.size() + 1);
      return;
    }
}

int MoveTemporary(const std::string& temp, const std::string& target) {
  Temporaries& t = temporaries();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.ending) return ECANCELED;
  int err = ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (err == 0) forgetLocked(t, temp);
  return err;
}

void DropTemporary(const std::string& temp) {
  Temporaries& t = temporaries();
  std::lock_guard<std::mutex> lock(t.mu);
  ::unlink(temp.c_str());
  forgetLocked(t, temp);
}

void RemoveTemporaries() {
  Temporaries& t = temporaries();
  std::lock_guard<std::mutex> lock(t.mu);
  t.ending = true;
  for (char* p : t.paths)
    if (p[0] != '\0') {
      ::unlink(p);
      p[0] = '\0';
    }
}

void EndOnSignals(void (*before)()) {
  gSignalBefore = before;
  sigemptyset(&gTaken);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored by whoever started the process (nohup, a job in the
    // background of a script) stays ignored.
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&gTaken, sig);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &gTaken, &previous);
  // Without the thread the signals keep their default.
  if (!startSmall(takeSignals, nullptr)) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SetOutOfMemory(const char* message, void (*before)()) {
  gOomMessage = message;
  gOomBefore = before;
  std::set_new_handler(outOfMemory);
}

uint64_t UsableMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  uint64_t physical = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size)
                                            : UINT64_MAX;
  return std::min(physical, cgroupLimit());
}

uint64_t DefaultMemoryBudget(int64_t sharers) {
  return UsableMemory() / 4 * 3 / static_cast<uint64_t>(std::max<int64_t>(sharers, 1));
}

uint64_t MemoryBudget(int64_t mib, int64_t sharers) {
  // Past this many MiB the bytes would not fit; no machine has that much.
  constexpr int64_t kMaxMiB = INT64_MAX >> 20;
  if (mib <= 0) return DefaultMemoryBudget(sharers);
  return static_cast<uint64_t>(std::min(mib, kMaxMiB)) << 20;
}

void WatchMemory(uint64_t bytes, std::string message) {
  int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) return;
  gBudgetMessage = new std::string(std::move(message));
  Watch* w = new Watch{bytes, statm};
  if (!startSmall(watchMemory, w)) {
    delete w;
    ::close(statm);
  }
}

}  // namespace zelko
