// The solution desk: everything a search tells the person at the terminal.
// It counts the solutions against the bound, prints each at once or holds
// it (-sorted prints in ascending steps), asks the continue question and
// ends the terminal with the answer that ends the search, passes on the
// questions and text of tasks that cannot reach the terminal themselves,
// and writes the search's last lines. The threaded search and every rank 0
// of zelko-mpi share it, so both keep the same rules.
//
// Not locked: one task at a time calls it (the scheduler under its lock, a
// rank from its main thread). Only asking() and nearBound() are read by
// others without that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "search/options.h"
#include "search/terminal.h"

namespace zelko {

class SolutionDesk {
 public:
  // margin: how many solutions the finders may hold uncounted (nearBound).
  SolutionDesk(const SearchOptions& opts, int64_t margin);

  // Whether the search goes on: the bound is not reached, nobody stopped it.
  bool searching() const { return (bound == 0 || solutions < bound) && !stopped; }
  void stop() { stopped = true; }

  // Whether a solution with these steps counts (within -maxsubstitutions).
  bool kept(int64_t steps) const { return maxsteps == 0 || steps <= maxsteps; }
  // The line a solution is printed with, made by its finder outside any
  // lock; empty when it is not printed.
  std::string line(const CoTree& s) const;

  // Takes a solution found; dropped once the search is over. Its line is
  // written at once, or appended to lines for the caller to write, or held
  // (-sorted). At the bound the lines and the held solutions go out and the
  // continue question is asked.
  void take(int64_t steps, std::string line, std::string* lines = nullptr);

  // -sorted: prints the held solutions of at most max steps.
  void printHeld(int64_t max);

  // A question of a task that cannot ask it itself, or text it writes:
  // neither goes out once the search is over (the answer is empty then).
  std::string relay(std::string_view question, Answers takes);
  void relayText(std::string_view text);

  // The end: the held solutions, and with note (a terminal, the search out
  // of work) the count of what was found and expanded.
  void close(bool note, uint64_t expanded);

  // Called with true before the continue question, false once it is
  // answered: zelko-mpi's rank 0 stops the other ranks meanwhile.
  void onQuestion(std::function<void(bool asking)> f) { questionHook = std::move(f); }

  int64_t found() const { return foundCount; }
  // While the continue question waits for its answer.
  bool asking() const { return askingNow.load(std::memory_order_relaxed); }
  // Whether the solutions all finders may hold would reach the bound.
  bool nearBound() const { return near.load(std::memory_order_relaxed); }

 private:
  struct Held {
    int64_t Unifications;
    std::string line;
  };
  void ask();
  void noteNearBound();

  const int64_t maxsteps;
  const bool output;
  const bool benchmark;
  const bool sorted;
  const int64_t margin;
  int64_t bound;          // ask after this many solutions; 0: never
  int64_t solutions = 0;  // counted against the bound, since the last question
  int64_t foundCount = 0;  // within maxsteps, for the progress line
  bool stopped = false;
  std::vector<Held> held;  // a heap, fewest steps in front
  std::function<void(bool)> questionHook;
  // Read by every worker at every step, written at a question: on a line
  // apart from the counts, which change at every solution.
  alignas(64) std::atomic<bool> askingNow{false};
  std::atomic<bool> near{false};
};

// The -debug trace of a tree pushed on a search queue: its steps and query,
// then the tree; the third line is the queue's length after the push.
void AppendPushTrace(std::string& out, const CoTree& t);
void AppendQueueLengthTrace(std::string& out, size_t length);

}  // namespace zelko
