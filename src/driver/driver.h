// The run of one job: the program, the guardedness check, the query and its
// search, with every exit status decided on the way. zelko runs it as it
// is; a program that spreads the search over processes hooks in where the
// query is ready and runs the search itself.
#pragma once

#include <functional>
#include <string>

#include "cotree/cotree.h"
#include "search/options.h"
#include "term/limits.h"

namespace zelko {

struct DriverHooks {
  // The program is compiled and checked and the query converted (or there
  // is no query): the program text, and the Id counter as it stood before
  // the query's conversion, so that another process compiling the same
  // text can convert the query with the same Ids.
  std::function<void(const std::string& text, Id beforeQuery)> ready;
  // Runs the search of the start tree in place of workParallel.
  std::function<void(CoTree start, const NodeTemplateMap& tmap)> search;
  // Processes of the job on this machine, which share its memory.
  int64_t sharers = 1;
  // Whether standard output's being a terminal means a person reads it (an
  // MPI rank's is a pseudo-terminal of mpirun's, whatever mpirun's is).
  bool stdoutSeen = true;
};

// What the driver does when a layer below stops the run: the message on
// standard error, the stopped run's exit status.
[[noreturn]] void DriverStop(Stop why, const std::string& message);

// Watches the process's memory against -maxmemory (config), or by default a
// share of the machine's among `sharers` processes: at the budget the run
// ends as out of memory.
void WatchBudget(int64_t sharers);

// The search's share of the command line (config).
SearchOptions searchOptions();

// What a process does first, before its settings and before any thread:
// the out-of-memory handler and the signals' ending, the heap keeps freed
// blocks, and standard input is not taken for a library's descriptor.
void StartProcess();

// Reads config (filled by parseFlags); returns the exit status of a run
// that ends normally, and ends the process itself on every error.
int RunDriver(const DriverHooks& hooks = {});

}  // namespace zelko
