// The search's lock, and the annotation of what it guards. GUARDED_BY is
// clang's thread-safety attribute there; the lock is a plain std::mutex,
// which libstdc++ does not annotate, so -Wthread-safety cannot check it yet
// (it asks for an annotated mutex and scoped lock; see docs/design.md): the
// annotation says which fields a worker may touch only with the lock held.
#pragma once

#include <mutex>

#if defined(__clang__)
#define GUARDED_BY(x) __attribute__((guarded_by(x)))
#else
#define GUARDED_BY(x)
#endif

namespace zelko {

// Takes the search's lock, trying for a moment before sleeping on it: it is
// held for a microsecond or so at a time, and a sleep with its wake-up
// costs tens (at 8 workers on path_left_rec the workers spent a fifth of
// their time asleep on the lock or waiting to run again after it).
void LockSoon(std::unique_lock<std::mutex>& lk);

}  // namespace zelko
