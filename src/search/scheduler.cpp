#include "search/scheduler.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "cotree/expand.h"
#include "search/searchstate.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "search/worker.h"
#include "search/workloop.h"

namespace zelko {

namespace {

// The search: one worker runs its steps in the caller's thread. Several
// take trees from the shared queue and give their results back themselves
// under the one lock of the search's state, or, with heaps of their own
// (localHeaps), keep the trees they make there and use the shared queue
// for balance; the caller only starts them and waits for the end. Shared
// with the worker threads, so a worker still busy when the search ends
// never sees it freed.
class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  Scheduler(CoTree query, const SearchOptions& options, SearchObserver* obs,
            const NodeTemplateMap* program)
      : s(std::move(query), options, obs, program) {
    TerminalOpen();
    if (!inlineWorker) TuneAllocatorForWorkers();
  }

  void run() {
    if (inlineWorker) {
      loopInline();
      return;
    }
    // Started without the lock: the first worker takes the start tree while
    // the others are still being made (a thread takes a few hundred
    // microseconds, and a starter that loses its processor meanwhile held
    // every worker up). Workers never touch the list of threads.
    threads.reserve(static_cast<size_t>(s.workers));
    for (int64_t i = 0; i < s.workers; ++i) {
      std::shared_ptr<Scheduler> self = shared_from_this();
      threads.emplace_back([self, i] { RunWorker(self->s, i); });
    }
    std::unique_lock<std::mutex> lk(s.shared.mu);
    s.shared.ended.wait(lk, [this] { return s.term.exit; });
  }

  // Idle workers are stopped; busy ones are left alone.
  void finish() {
    end();
    if (inlineWorker) return;
    std::unique_lock<std::mutex> lk(s.shared.mu);
    for (int64_t i = 0; i < s.workers; ++i) {
      if (s.term.busy[static_cast<size_t>(i)]) threads[static_cast<size_t>(i)].detach();
    }
    lk.unlock();
    for (BigStackThread& t : threads)
      if (t.joinable()) t.join();
  }

  // Waits for the busy workers too, dropping what they still find, so no
  // task outlives the call.
  void finishDrained() {
    end();
    for (BigStackThread& t : threads) t.join();
  }

 private:
  // Standard output is the starting task's from here on: the rest of the
  // held solutions, and on a terminal, when the search ran out of work, a
  // note. The terminal is ended before the lock is taken, so a task blocked
  // in a write cannot hold the end up.
  void end() {
    TerminalEnd();
    s.progress.stop();
    TerminalEraseStatus();
    std::lock_guard<std::mutex> lk(s.shared.mu);
    s.desk.close(s.progress.on() && s.term.exhausted, s.progress.expanded());
  }

  // One worker runs its steps in this thread, with no hand-off to wait
  // for: a hand-out, the worker's work on that tree, then its result, which
  // is the order in which a worker of its own would have them taken (its
  // result before its next tree). After a result the worker is idle, so the
  // end test is whether any tree is left.
  void loopInline() {
    SoleIdTaker ids;
    WorkerState w;
    int64_t loopcounter = 0;
    while (s.searching()) {
      if (s.shared.trees.Len() == 0) {
        s.term.exhausted = true;
        break;
      }
      CoTree m = s.takeBest(0);
      if (s.obs && s.obs->enough()) [[unlikely]]
        break;
      s.waiting.unpack(m);
      WorkResult r = WorkOn(w, std::move(m), loopcounter, nullptr, s.opts, s.obs, &s.expanded[0].n);
      if (s.waiting.packing()) s.waiting.pack(r.batch);
      std::string text = r.solution ? s.desk.line(*r.solution) : std::string();
      s.handle(w, 0, std::move(r), std::move(text));
      if (s.obs && s.obs->enough()) [[unlikely]]
        break;
    }
    s.term.exit = true;
  }

  SearchState s;
  // One worker needs no thread of its own.
  const bool inlineWorker = s.workers == 1;
  std::vector<BigStackThread> threads;
};

}  // namespace

void workParallel(CoTree query, const SearchOptions& opts, SearchObserver* obs,
                  const NodeTemplateMap* program) {
  auto s = std::make_shared<Scheduler>(std::move(query), opts, obs, program);
  s->run();
  s->finish();
}

void workParallelDrained(CoTree query, const SearchOptions& opts, SearchObserver* obs,
                         const NodeTemplateMap* program) {
  auto s = std::make_shared<Scheduler>(std::move(query), opts, obs, program);
  s->run();
  s->finishDrained();
}

}  // namespace zelko
