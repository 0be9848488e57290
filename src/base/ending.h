// How a run ends early, the same way in every program: on a signal, out of
// memory or past its memory budget. Each ending removes the files of an
// output still in progress and leaves standard output with whole lines.
#pragma once

#include <cstdint>
#include <string>

namespace zelko {

// Outputs written beside their targets and moved into place once complete.
// Every early end removes those still registered, and once it has begun
// nothing more is moved into place: a target is either as it was or whole.
void AddTemporary(const std::string& path);
// Moves `temp` over `target` and forgets it: 0, or the errno of the failure
// (ECANCELED once the process is ending).
int MoveTemporary(const std::string& temp, const std::string& target);
// Removes `temp` and forgets it.
void DropTemporary(const std::string& temp);
// Removes every registered temporary and refuses later moves.
void RemoveTemporaries();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, which every
// thread started later inherits, and starts the thread that takes them. It
// removes the temporaries, calls `before` (may be null), flushes standard
// output (it holds whole lines only) and ends the process by the same
// signal, so the status stays 128 + its number. Call before any thread
// starts.
void EndOnSignals(void (*before)());

// The new-handler of every thread, and what the memory watch calls: calls
// `before` (may be null), flushes standard output, writes `message` (one
// line, for running out of memory) to standard error and ends with status 1.
// Nothing in it allocates.
void SetOutOfMemory(const char* message, void (*before)());

// Memory the process may really use: the smaller of physical memory and the
// limit of its cgroup (version 2 or 1, the tightest on its path).
uint64_t UsableMemory();

// The budget when none is given: three quarters of UsableMemory, shared
// equally by the processes of one job on a machine (`sharers`, at least 1).
uint64_t DefaultMemoryBudget(int64_t sharers = 1);

// The budget in bytes for `mib` MiB from the command line, 0 for the default.
uint64_t MemoryBudget(int64_t mib, int64_t sharers = 1);

// Watches the resident memory of the process from a thread of its own; at
// `bytes` the run ends as out of memory, with `message` (one line) in place
// of the new-handler's. Call once.
void WatchMemory(uint64_t bytes, std::string message);

}  // namespace zelko
