// The threaded search: one best-first search over co-trees on the number
// of expansion steps, expanded by opts.workers workers (one worker runs in
// the caller's thread). Several workers share one queue under one lock;
// unless every tree must pass it (-sorted, -debug, an observer), each also
// keeps the trees it makes in a heap of its own and uses the shared queue
// for balance. The parts and their state are in searchstate.h; the
// solutions, questions and lines the user sees are the desk's (desk.h).
#pragma once

#include <cstddef>
#include <string>

#include "cotree/cotree.h"
#include "cotree/observer.h"
#include "search/options.h"

namespace zelko {

// Runs the search of the start tree until the user stops it, a bound is
// reached or no work is left; prints what is left to print and returns.
// Workers still busy at the end are abandoned, so the caller ends the
// process without running global destructors. A workers setting below 1 is
// taken as 1. obs, if any, sees the search's events and may end it. With
// the program's templates (program), trees that wait in a long queue are
// held in their packed form, a fraction of their working size; the query
// is then the one the start tree was built from.
void workParallel(CoTree query, const SearchOptions& opts, SearchObserver* obs = nullptr,
                  const NodeTemplateMap* program = nullptr);

// The same search, but at the end it also waits for the busy workers,
// dropping whatever they still find, and joins every worker, so no task
// outlives the call. For tests, which run many searches in one process.
void workParallelDrained(CoTree query, const SearchOptions& opts, SearchObserver* obs = nullptr,
                         const NodeTemplateMap* program = nullptr);

}  // namespace zelko
