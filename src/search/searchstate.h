// The state of one search with its parts, shared by the scheduler and its
// workers: the shared queue and its lock, the end of the search, the
// -sorted floors, the solution desk, the waiting trees' memory and the
// workers' own heaps. What it does under the lock is here; the workers'
// loops are RunWorker's (workloop.cpp) and, with heaps of their own,
// RunLocal's (localrun.cpp). zelko's scheduler and a rank of zelko-mpi
// (a linked search, link.h) run the same loops on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/observer.h"
#include "cotree/template.h"
#include "search/desk.h"
#include "search/floors.h"
#include "search/link.h"
#include "search/localheaps.h"
#include "search/options.h"
#include "search/progress.h"
#include "search/sharedqueue.h"
#include "search/termination.h"
#include "search/waiting.h"
#include "search/worker.h"

namespace zelko {

class SearchState {
 public:
  SearchState(CoTree query, const SearchOptions& options, SearchObserver* obs,
              const NodeTemplateMap* program);
  // A linked search: no tree waits until the outside pushes one; table
  // packs and unpacks the trees, and link outlives the search.
  SearchState(const SearchOptions& options, const ProgramTable& table, SearchLink& link);

  // Every call below but searching() is made with the lock (shared.mu).
  bool searching() const { return desk.searching() && !term.exit; }
  // The best waiting tree of the shared queue, taken for worker id.
  CoTree takeBest(int64_t id);
  CoTree takeShared(int64_t id) {
    CoTree m = takeBest(id);
    shared.noteShared();
    return m;
  }
  // The result of worker id's step; text is a solution's line.
  void handle(WorkerState& w, int64_t id, WorkResult r, std::string text);
  // A solution and its line, made by the worker that found it; with lines,
  // the line is added there for the caller to write.
  void onSolution(CoTree s, std::string text, std::string* lines = nullptr);
  void publishLocalProgress();
  // While the outside pauses a linked search, with the lock held in lk;
  // returns when it resumes or the search is over.
  void waitWhilePaused(std::unique_lock<std::mutex>& lk);

  // What every worker reads at every step comes first, on lines of its own:
  // a line that another worker writes is fetched anew at each read, and at
  // 8 workers the reads of fields sharing a line with the lock or the
  // balance counters were a fifth of perm_8's scheduling time.
  const SearchOptions opts;
  const int64_t workers;
  SearchObserver* const obs;
  SearchLink* const link;  // null but in a linked search
  // Several workers keep heaps of their own (RunLocal), except where every
  // tree must pass the shared queue: the held solutions of -sorted are
  // printed at hand-outs, the -debug trace and an observer see every push.
  const bool localHeaps = workers > 1 && !opts.sorted && !opts.debug && !obs;
  // How many solutions a worker holds while the lock is busy; none where a
  // worker may ask a coinductive question, which must not come before a
  // solution it found earlier.
  static constexpr size_t kHeld = 32;
  const bool holding;
  // Whether solutions are seen as they come: printed to a terminal.
  // Elsewhere they go out in blocks anyway, and a worker holds them even
  // while the lock is free, for at most kHoldFor.
  const bool promptly;
  static constexpr std::chrono::microseconds kHoldFor{1000};
  std::unique_ptr<ExpandCount[]> expanded;  // one per worker, each written by its own
  alignas(64) CpuSlots cpu;
  CpuSlots* const bound;  // CpuBound's: null with a slot for every worker

  SharedQueue shared;
  // Under shared.mu but for term.over and the desk's asking() and
  // nearBound(), which every worker reads at every step without it.
  Termination term;
  WorkerFloors floors GUARDED_BY(shared.mu);
  SolutionDesk desk;
  WaitingTrees waiting;
  LocalHeaps locals;
  alignas(64) Progress progress;  // last: it reads the counts

 private:
  SearchState(const SearchOptions& options, SearchObserver* obs, SearchLink* link,
              const NodeTemplateMap* program, const Query* query, const ProgramTable* table);
  // Takes the trees of batch that go on waiting; those left in it are dropped.
  void onBatch(int64_t id, std::vector<CoTree>& batch);
  void publishProgress();
};

// Works on m and then on the trees of worker id's own heap until that is
// empty or the search is over; lk is the search's lock, not held on entry,
// held on return.
void RunLocal(SearchState& s, WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter,
              std::unique_lock<std::mutex>& lk);

}  // namespace zelko
