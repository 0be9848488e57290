// Limits that stop a run cleanly instead of crashing it, and the one way a
// lower layer gives up: a fatal report that the driver turns into an exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelko {

// The driver installs the handler (print, flush, exit with status); the
// default writes to stderr and exits. Never returns.
using FatalHandler = void (*)(const std::string& message, int status);
void SetFatalHandler(FatalHandler h);
[[noreturn]] void Fatal(const std::string& message, int status);

// Recursive tree walks run on threads with large stacks; this backstop
// stops the run before a walk could overflow what is left of the stack.
// Cheap: one comparison against a thread-local bound.
void StackCheck();
bool StackLow();

}  // namespace zelko
