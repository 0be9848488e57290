// Limits that stop a run cleanly instead of crashing it, and the one way a
// lower layer gives up: a report of why and what, which the driver turns
// into an exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelko {

// What a lower layer cannot go on from: met deep inside a walk or on a
// worker thread, where there is no caller to hand a result back to. The
// layer says which it was and why; what that means for the process (its
// exit status) is the driver's choice.
enum class Stop {
  CyclicTerm,        // a binding made a term that contains itself
  EndlessUnrolling,  // an unrolling leads back to its own goal for ever
  TreeTooLarge,      // a co-tree grew past the bound of its memory
  TooDeep,           // a walk would overflow what is left of the stack
  NoThread,          // a thread the run needs could not be started
  OutputLost,        // a write to standard output failed
};

// The driver installs the handler (print, flush, exit); the default writes
// the message to stderr and exits with a failure status. Never returns.
using FatalHandler = void (*)(Stop why, const std::string& message);
void SetFatalHandler(FatalHandler h);
[[noreturn]] void Fatal(Stop why, const std::string& message);

// Recursive tree walks run on threads with large stacks; this backstop
// stops the run before a walk could overflow what is left of the stack.
// Cheap: one comparison against a thread-local bound.
void StackCheck();

namespace detail {
// 0 until the thread first asks; then the lowest address a walk may reach.
extern constinit thread_local uintptr_t tStackLimit;
uintptr_t StackLimit();
}  // namespace detail

// Every level of an unrolling or a tree copy asks: inline, without the
// call and the thread-local initialisation check.
inline bool StackLow() {
  char probe;
  uintptr_t limit = detail::tStackLimit;
  if (limit == 0) [[unlikely]]
    limit = detail::StackLimit();
  return reinterpret_cast<uintptr_t>(&probe) < limit;
}

}  // namespace zelko
