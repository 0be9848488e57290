// One rank's part of a search spread over the ranks of an MPI job. Each
// rank keeps its own best-first queue of packed co-trees and runs
// opts.workers workers on it; ranks short of work ask the others, which
// send their trees with the fewest steps. Rank 0 prints every solution and
// asks every question, for the others too, and decides when the search is
// over: when the user says so, at the benchmark bound, or when a
// termination wave finds every rank idle and no message in flight.
#pragma once

#include <mpi.h>

#include <optional>

#include "cotree/serial.h"
#include "mpi/ids.h"
#include "search/options.h"

namespace zelko {

// Returns when the search is over on every rank; rank 0 passes the start
// tree. Busy workers are abandoned, as by workParallel.
void RunRankSearch(MPI_Comm comm, const ProgramTable& prog, IdPool& ids, const SearchOptions& opts,
                   std::optional<CoTree> start);

}  // namespace zelko
