/*
 * Runs a worker pool for an outside thread that feeds trees in and collects trees and events.
 * Trees enter the shared queue through push and leave through takeBest, both keeping the count of
 * waiting bytes in step. Solutions and text gather in link.events until takeEvents empties it.
 * Pausing and ending set a state under the lock, then wake the sleepers.
 */
#include "search/linked.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/memory.h"
#include "search/workloop.h"

namespace zelko {

LinkedSearch::LinkedSearch(const SearchOptions& opts, const ProgramTable& table,
                           Notifier& notifier)
    : link(notifier), s(opts, table, link) {}

void LinkedSearch::start(void (*enter)(int slot)) {
  if (s.workers > 1) TuneAllocatorForWorkers();
  threads.reserve(static_cast<size_t>(s.workers));
  for (int64_t i = 0; i < s.workers; ++i) {
    threads.emplace_back([this, i, enter] {
      enter(static_cast<int>(i));
      RunWorker(s, i);
    });
  }
}

void LinkedSearch::push(CoTree t) {
  std::unique_lock<std::mutex> lk(s.shared.mu);
  // Counted before the move below, which leaves t without its contents.
  s.waiting.add(static_cast<int64_t>(WaitingTrees::bytesOf(t)));
  HeapPush(s.shared.trees, std::move(t));
  s.shared.noteShared();
  s.shared.changed();
  // Read under the lock, but the notify follows the unlock, so the woken worker need not wait for
  // this thread to release it.
  bool wake = s.shared.sleepers > 0;
  lk.unlock();
  if (wake) s.shared.moreTrees.notify_one();
}

std::vector<CoTree> LinkedSearch::takeBest(size_t n) {
  std::vector<CoTree> best;
  std::lock_guard<std::mutex> lk(s.shared.mu);
  PriorityQueue& trees = s.shared.trees;
  while (best.size() < n && trees.Len() > 0) {
    best.push_back(HeapPop(trees));
    s.waiting.remove(best.back());
  }
  s.shared.noteShared();
  return best;
}

std::vector<SearchLink::Event> LinkedSearch::takeEvents() {
  std::lock_guard<std::mutex> lk(s.shared.mu);
  // Leaves the list empty, so the next solution put there counts as the first again and nudges the
  // notifier.
  return std::exchange(link.events, {});
}

LinkedSearch::Standing LinkedSearch::standing() {
  std::lock_guard<std::mutex> lk(s.shared.mu);
  const PriorityQueue& trees = s.shared.trees;
  Standing st{trees.Len() ? trees.items[0].Unifications : SharedQueue::kNoTree, trees.Len(),
              s.floors.held(s.term.busy)};
  // The workers' own heaps, as they last told: a worker's front is the
  // tree it works on, at most the best of the rest of its heap.
  if (s.localHeaps) {
    for (int64_t i = 0; i < s.workers; ++i) {
      const LocalHeap& h = s.locals[i];
      int64_t front = h.front.load(std::memory_order_relaxed);
      size_t len = h.len.load(std::memory_order_relaxed);
      st.floor = std::min(st.floor, front);
      // A lower bound: a worker on a tree of 7 steps whose next best has 9 reports 7.
      if (len > 0) st.lowestWaiting = std::min(st.lowestWaiting, front);
      st.waiting += len;
    }
  }
  st.floor = std::min(st.floor, st.lowestWaiting);
  // A solution not yet taken is below the floor too: -sorted prints none
  // with more steps before it.
  for (const SearchLink::Event& e : link.events)
    if (e.solution) st.floor = std::min(st.floor, e.steps);
  return st;
}

int64_t LinkedSearch::idleCount() {
  std::lock_guard<std::mutex> lk(s.shared.mu);
  return s.workers - s.term.working;
}

bool LinkedSearch::allIdle() {
  std::lock_guard<std::mutex> lk(s.shared.mu);
  return s.shared.trees.Len() == 0 && s.term.working == 0 && link.events.empty();
}

void LinkedSearch::pause(bool on) {
  std::unique_lock<std::mutex> lk(s.shared.mu);
  s.term.paused.store(on, std::memory_order_relaxed);
  // Pausing wakes no one; only resuming gives sleepers something to do.
  if (on) return;
  s.shared.changed();
  lk.unlock();
  s.shared.moreTrees.notify_all();
}

void LinkedSearch::watch(int64_t trees) {
  if (trees == watched) return;
  link.watching.store(trees > 0, std::memory_order_relaxed);
  // Only the difference is added, as hungry workers share this counter: going from 2 to 5 adds 3,
  // and 0 then takes the 5 back.
  s.shared.hungry.fetch_add(trees - watched, std::memory_order_relaxed);
  watched = trees;
}

void LinkedSearch::end() {
  {
    std::lock_guard<std::mutex> lk(s.shared.mu);
    s.term.end();
    s.shared.changed();
  }
  s.shared.moreTrees.notify_all();
}

void LinkedSearch::close() {
  end();
  // Detached workers may still be using s and link, so this object must outlive them.
  for (BigStackThread& t : threads) t.detach();
}

void LinkedSearch::closeJoined() {
  end();
  for (BigStackThread& t : threads) t.join();
}

}  // namespace zelko
