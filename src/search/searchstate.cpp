/*
 * Builds the state of a search and carries out the steps that move trees and solutions through it.
 * A tree pushed on the shared queue is first added to the waiting bytes; takeBest pops the least
 * count, takes it off again and notes the worker's floor. The result of working on it comes back
 * through handle, which passes a solution to the link or the desk and a batch to onBatch, then
 * recycles the batch and publishes progress.
 */
#include "search/searchstate.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/util.h"
#include "search/terminal.h"

namespace zelko {

// The delegated constructor reads query.Query before this body moves the tree into the queue; its
// size is likewise taken before the move.
SearchState::SearchState(CoTree query, const SearchOptions& options, SearchObserver* obs,
                         const NodeTemplateMap* program)
    : SearchState(options, obs, nullptr, program, &query.Query, nullptr) {
  waiting.add(static_cast<int64_t>(WaitingTrees::bytesOf(query)));
  HeapPush(shared.trees, std::move(query));
}

SearchState::SearchState(const SearchOptions& options, const ProgramTable& table,
                         SearchLink& link)
    : SearchState(options, nullptr, &link, nullptr, nullptr, &table) {}

// Members are built in the order the class declares them, and later ones use earlier ones: bound
// uses cpu, locals uses shared and waiting, progress uses expanded. Keep that order when moving a
// field. The query is dereferenced only when table is null, so one of the two must be given.
SearchState::SearchState(const SearchOptions& options, SearchObserver* obs, SearchLink* link,
                         const NodeTemplateMap* program, const Query* query,
                         const ProgramTable* table)
    : opts(options),
      workers(std::max<int64_t>(opts.workers, 1)),
      obs(obs),
      link(link),
      holding(opts.benchmark || gcoindpidmap.empty()),
      promptly(opts.output && !opts.benchmark && TerminalIsLive()),
      expanded(new ExpandCount[static_cast<size_t>(workers)]),
      cpu(CpuSlotsAllowed(opts)),
      bound(CpuBound(cpu, opts, workers)),
      // Spinning pays only while every worker has a processor of its own.
      shared(workers <= static_cast<int64_t>(cpuCount())),
      term(workers),
      floors(workers),
      desk(opts, static_cast<int64_t>(kHeld) * workers),
      // The debug trace and an observer read every pushed tree.
      waiting(table ? WaitingTrees(*table, opts.debug ? std::numeric_limits<int64_t>::max()
                                                       : opts.packfrom)
                    : WaitingTrees(!opts.debug && !obs ? program : nullptr, *query, opts.packfrom)),
      locals(workers, shared, waiting, opts.maxsubstitutions),
      // The outside of a linked search shows its own.
      progress(expanded.get(), static_cast<size_t>(workers), !link) {}

// The shared queue must not be empty.
CoTree SearchState::takeBest(int64_t id) {
  CoTree m = HeapPop(shared.trees);
  waiting.remove(m);
  int64_t floor = floors.take(id, m.Unifications);
  // Printed before the worker holds the tree: from then on it may ask
  // about it, and with one worker the order of lines must not depend on
  // which thread reaches the terminal first.
  if (opts.sorted && !opts.benchmark) desk.printHeld(floor);
  return m;
}

void SearchState::handle(WorkerState& w, int64_t id, WorkResult r, std::string text) {
  if (r.solution) onSolution(std::move(*r.solution), std::move(text));
  else onBatch(id, r.batch);
  RecycleBatch(w, std::move(r.batch));
  shared.changed();
  publishProgress();
}

void SearchState::onSolution(CoTree s, std::string text, std::string* lines) {
  if (link) [[unlikely]] {
    link->put(SearchLink::Event{true, s.Unifications, std::move(text)});
    return;
  }
  if (obs) [[unlikely]]
    obs->solution(s, desk.kept(s.Unifications));
  desk.take(s.Unifications, std::move(text), lines);
}

void SearchState::onBatch(int64_t id, std::vector<CoTree>& batch) {
  floors.done(id);
  // The first tree decides for the whole batch: with a bound of 10, a front count of 11 drops
  // every tree, while 10 lets all of them in. An empty batch has no front to read and ends here
  // too.
  if (opts.maxsubstitutions != 0 &&
      (batch.empty() || batch.front().Unifications > opts.maxsubstitutions)) {
    if (obs) [[unlikely]]
      for (const CoTree& n : batch) obs->dropped(n, SearchObserver::Drop::PastBound);
    return;
  }
  PriorityQueue& queue = shared.trees;
  for (CoTree& n : batch) {
    std::string trace;
    if (opts.debug) AppendPushTrace(trace, n);
    if (obs) [[unlikely]]
      obs->pushed(n, queue.Len() + 1);
    waiting.add(static_cast<int64_t>(WaitingTrees::bytesOf(n)));
    HeapPush(queue, std::move(n));
    if (opts.debug) {
      AppendQueueLengthTrace(trace, queue.Len());
      if (link) link->put(SearchLink::Event{false, 0, std::move(trace)});
      else TerminalWrite(trace);
    }
  }
}

void SearchState::waitWhilePaused(std::unique_lock<std::mutex>& lk) {
  // The pause is tested again after every wake-up, so waking for another reason does not end it;
  // term.exit does, even while still paused.
  while (term.paused.load(std::memory_order_relaxed) && !term.exit)
    shared.waitForTrees(lk, term.exit);
}

void SearchState::publishProgress() {
  if (!progress.on()) [[likely]]
    return;
  const PriorityQueue& queue = shared.trees;
  // The heap keeps its least count at index 0; an empty queue has no such record and gives -1.
  progress.publish(queue.Len(), queue.Len() ? queue.items[0].Unifications : -1, desk.found());
}

void SearchState::publishLocalProgress() {
  const PriorityQueue& queue = shared.trees;
  progress.publish(queue.Len() + locals.waitingCount(),
                   queue.Len() ? queue.items[0].Unifications : -1, desk.found());
}

}  // namespace zelko
