#include "search/scheduler.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/number.h"
#include "base/util.h"
#include "cotree/expand.h"
#include "parser/query.h"
#include "search/channel.h"
#include "search/priorityqueue.h"
#include "search/progress.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "search/worker.h"

namespace zelko {

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

// Everything the workers share with the scheduler. Held by every worker
// too, so a worker abandoned at the end never sees it freed.
struct Shared {
  Shared(size_t workers, ptrdiff_t slots)
      : workerqueue(workers, &notifier),
        workeroutqueue(workers, &notifier),
        solutionsinqueue(workers, &notifier),
        cpu(slots),
        expanded(new ExpandCount[workers]) {
    for (size_t i = 0; i < workers; ++i) inputs.push_back(std::make_unique<Channel<CoTree>>(0));
  }

  Notifier notifier;  // first: the channels report to it
  Channel<workerwait> workerqueue;
  Channel<workerdone> workeroutqueue;
  Channel<CoTree> solutionsinqueue;
  std::vector<std::unique_ptr<Channel<CoTree>>> inputs;  // rendezvous, one per worker
  CpuSlots cpu;
  std::unique_ptr<ExpandCount[]> expanded;  // one per worker
};

ptrdiff_t computeSlots(const SearchOptions& opts) {
  int64_t n = opts.threads >= 1 ? opts.threads : cpuCount();
  return static_cast<ptrdiff_t>(std::min<int64_t>(n, CpuSlots::max()));
}

// 0 for an empty list, otherwise the least element.
int64_t minIntSlice(const std::vector<int64_t>& values) {
  if (values.empty()) return 0;
  return *std::min_element(values.begin(), values.end());
}

class Scheduler {
 public:
  Scheduler(CoTree query, const SearchOptions& options, SearchObserver* obs)
      : opts(options),
        workers(std::max<int64_t>(opts.workers, 1)),
        obs(obs),
        shared(std::make_shared<Shared>(static_cast<size_t>(workers), computeSlots(opts))),
        workerpriorities(static_cast<size_t>(workers), 0),
        progress(shared->expanded.get(), static_cast<size_t>(workers)) {
    // Spinning pays while the workers that compute at once have about a
    // processor each; measured, it still pays with one worker per processor
    // plus the scheduler, and stops paying when they outnumber them clearly.
    int64_t busy = std::min<int64_t>(workers, static_cast<int64_t>(computeSlots(opts)));
    gSpins.store(busy <= static_cast<int64_t>(cpuCount()) ? kSpins : 0,
                 std::memory_order_relaxed);
    HeapPush(searchqueue, std::move(query));
    TerminalOpen();
    if (inlineWorker) return;
    for (int64_t i = 0; i < workers; ++i) {
      Channel<CoTree>* in = shared->inputs[i].get();
      std::shared_ptr<Shared> sh = shared;
      // Each worker holds its own copy of the options: it may outlive this.
      threads.emplace_back([sh, i, in, o = opts, obs] {
        Worker(i,
               WorkerQueues{&sh->workerqueue, in, &sh->workeroutqueue, &sh->solutionsinqueue,
                            &sh->expanded[i].n},
               &sh->cpu, o, obs);
      });
      shared->workerqueue.send(workerwait{i, in});
    }
  }

  void loop() {
    if (inlineWorker) {
      loopInline();
      return;
    }
    while ((opts.solutions == 0 || solutions < opts.solutions) && !exit) {
      std::optional<CoTree> solution;
      std::optional<workerdone> done;
      std::optional<workerwait> idle;
      // Fixed priority, so a run with one worker is reproducible: solutions,
      // then results, then idle workers. Idle records stay in the wait when
      // hand-outs are off, so the last one can still trigger the end test.
      WaitAny(shared->notifier, [&] {
        if ((solution = shared->solutionsinqueue.tryRecv())) return true;
        if ((done = shared->workeroutqueue.tryRecv())) return true;
        if (handouts && !held.empty()) {
          idle = held.front();
          held.pop_front();
          return true;
        }
        if (!(idle = shared->workerqueue.tryRecv())) return false;
        // A worker announces itself idle only after sending its result, but
        // that result may have arrived after its queue was tried above: look
        // again, so a worker's result is always taken before its idle record
        // (the record waits at the front of the held ones).
        if ((solution = shared->solutionsinqueue.tryRecv()) ||
            (done = shared->workeroutqueue.tryRecv())) {
          held.push_front(*idle);
          idle.reset();
        }
        return true;
      });
      if (solution) {
        onSolution(std::move(*solution));
        endTest();
      } else if (done) {
        onBatch(std::move(*done));
        endTest();
      } else if (handouts) {
        handOut(*idle);
      } else {
        held.push_back(*idle);
        endTest();
      }
      if (obs && obs->enough()) [[unlikely]]
        exit = true;
      publishProgress();
      // No yield between messages: every task has a thread of its own, so
      // the hint would only cost a system call per message.
    }
  }

  // One worker runs its steps in this thread, with no hand-off to wait
  // for: a hand-out, the worker's work on that tree, then its result, which
  // is the order in which the threaded form takes the messages of one
  // worker (its result always before its idle record). After a result the
  // worker is idle, so the end test is whether any tree is left.
  void loopInline() {
    int64_t loopcounter = 0;
    while ((opts.solutions == 0 || solutions < opts.solutions) && !exit) {
      if (!handouts) {
        exit = exhausted = true;
        break;
      }
      CoTree m = takeBest(0);
      if (obs && obs->enough()) [[unlikely]]
        break;
      WorkResult r = WorkOn(std::move(m), loopcounter, nullptr, opts, obs, &shared->expanded[0].n);
      if (r.solution) onSolution(std::move(*r.solution));
      else onBatch(workerdone{0, std::move(r.batch)});
      if (searchqueue.Len() == 0 && !exit) exit = exhausted = true;
      if (obs && obs->enough()) [[unlikely]]
        exit = true;
      publishProgress();
    }
  }

  // Idle workers are stopped; busy ones are left alone.
  void finish() {
    end();
    if (inlineWorker) return;
    std::vector<bool> stopped(static_cast<size_t>(workers), false);
    auto stop = [&](const workerwait& w) {
      w.in->close();
      stopped[w.id] = true;
    };
    for (const workerwait& w : held) stop(w);
    held.clear();
    while (std::optional<workerwait> w = shared->workerqueue.tryRecv()) stop(*w);
    for (int64_t i = 0; i < workers; ++i) {
      if (stopped[i])
        threads[i].join();
      else
        threads[i].detach();
    }
  }

  // Waits until every worker has announced itself idle, dropping what the
  // busy ones still send, then stops and joins them all.
  void finishDrained() {
    end();
    if (inlineWorker) return;
    int64_t idle = static_cast<int64_t>(held.size());
    while (idle < workers) {
      WaitAny(shared->notifier, [&] {
        if (shared->solutionsinqueue.tryRecv()) return true;
        if (shared->workeroutqueue.tryRecv()) return true;
        if (shared->workerqueue.tryRecv()) {
          ++idle;
          return true;
        }
        return false;
      });
    }
    for (auto& in : shared->inputs) in->close();
    for (BigStackThread& t : threads) t.join();
  }

 private:
  // Standard output is the scheduler's from here on: the rest of the held
  // solutions, and on a terminal, when the search ran out of work, a note.
  void end() {
    TerminalEnd();
    progress.stop();
    TerminalEraseStatus();
    if (!opts.benchmark) solutionqueue.PrintSolutions(kMaxInt64, opts.output);
    if (progress.on() && exhausted)
      TerminalNote("no more solutions: " + groupDigits(static_cast<uint64_t>(found)) +
                   " found, " + groupDigits(progress.expanded()) +
                   (progress.expanded() == 1 ? " co-tree" : " co-trees") + " expanded\n");
  }

  void onSolution(CoTree s) {
    ++solutions;
    bool kept = opts.maxsubstitutions == 0 || s.Unifications <= opts.maxsubstitutions;
    if (kept) ++found;
    if (obs) [[unlikely]]
      obs->solution(s, kept);
    if (kept) {
      if (opts.sorted || opts.benchmark) {
        // Under benchmark held solutions are never printed: only the step
        // count is kept, and the tree's memory goes back at once.
        if (opts.benchmark) {
          s.Tree = nullptr;
          s.Query = {};
          s.region.reset();
        }
        HeapPush(solutionqueue, std::move(s));
      } else if (opts.output) {
        std::string text;
        AppendSolution(text, s);
        TerminalWrite(text);
      }
    }
    if (opts.benchmark || (opts.solutions != solutions && opts.solutions != 0)) return;
    solutionqueue.PrintSolutions(kMaxInt64, opts.output);
    solutions -= opts.solutions;
    // An answer that ends the search ends the terminal with it, before a
    // busy worker can put one more question.
    auto ends = [this](const std::string& answer) {
      if (answer == "n" || answer == "N") return true;
      std::optional<int64_t> bound = answeredBound(answer);
      return bound && *bound != 0 && solutions >= *bound;
    };
    std::string answer =
        TerminalAsk("number of requested solutions reached; continue [y/n/number]? ", ends);
    if (answer == "n" || answer == "N") {
      exit = true;
    } else if (std::optional<int64_t> bound = answeredBound(answer)) {
      opts.solutions = *bound;
    }
  }

  // The new bound on solutions for a number answered, or none.
  std::optional<int64_t> answeredBound(const std::string& answer) const {
    int64_t n = 0;
    if (!ParseDecimalInt64(answer, n)) return std::nullopt;
    // A huge answer means "no bound in practice"; wrapping round to a
    // negative bound would end the search instead.
    // solutions is 0 or more here, so only a positive n can overflow.
    int64_t bound;
    if (__builtin_add_overflow(solutions, n, &bound)) bound = kMaxInt64;
    return bound;
  }

  void onBatch(workerdone d) {
    workerpriorities[d.id] = kMaxInt64;
    if (opts.maxsubstitutions != 0 &&
        (d.cotrees.empty() || d.cotrees.front().Unifications > opts.maxsubstitutions)) {
      if (obs) [[unlikely]]
        for (const CoTree& n : d.cotrees) obs->dropped(n, SearchObserver::Drop::PastBound);
      return;
    }
    for (CoTree& n : d.cotrees) {
      std::string trace;
      if (opts.debug) AppendPushTrace(trace, n);
      if (obs) [[unlikely]]
        obs->pushed(n, searchqueue.Len() + 1);
      HeapPush(searchqueue, std::move(n));
      if (opts.debug) {
        AppendQueueLengthTrace(trace, searchqueue.Len());
        TerminalWrite(trace);
      }
    }
    if (searchqueue.Len() > 0) handouts = true;
  }

  void publishProgress() {
    if (!progress.on()) [[likely]]
      return;
    progress.publish(searchqueue.Len(), searchqueue.Len() ? searchqueue.items[0].Unifications : -1,
                     found);
  }

  // The best waiting tree, taken for worker id.
  CoTree takeBest(int64_t id) {
    CoTree m = HeapPop(searchqueue);
    workerpriorities[id] = m.Unifications;
    solutionminpriority = minIntSlice(workerpriorities);
    // Printed before the worker holds the tree: from then on it may ask
    // about it, and with one worker the order of lines must not depend on
    // which thread reaches the terminal first.
    if (opts.sorted && !opts.benchmark)
      solutionqueue.PrintSolutions(solutionminpriority, opts.output);
    if (searchqueue.Len() == 0) handouts = false;
    return m;
  }

  void handOut(const workerwait& w) {
    // The worker is waiting in its receive, so this completes at once.
    w.in->send(takeBest(w.id));
  }

  // Every worker idle and nothing in flight or waiting: the search is over.
  // A worker sends its result before its idle record, so a full count of
  // idle records with empty result queues means no work is in progress.
  void endTest() {
    if (static_cast<int64_t>(shared->workerqueue.size() + held.size()) == workers &&
        shared->workeroutqueue.size() == 0 && shared->solutionsinqueue.size() == 0 &&
        searchqueue.Len() == 0 && !exit)
      exit = exhausted = true;
  }

  SearchOptions opts;
  const int64_t workers;
  // One worker needs no thread of its own.
  const bool inlineWorker = workers == 1;
  SearchObserver* const obs;
  std::shared_ptr<Shared> shared;
  std::vector<BigStackThread> threads;
  PriorityQueue searchqueue;
  PriorityQueue solutionqueue;
  // Whether idle workers are handed work; on exactly while searchqueue is
  // non-empty.
  bool handouts = true;
  // Idle records taken while hand-outs were off, in arrival order.
  std::deque<workerwait> held;
  std::vector<int64_t> workerpriorities;
  int64_t solutionminpriority = 0;
  int64_t solutions = 0;
  bool exit = false;
  int64_t found = 0;       // solutions within maxsubstitutions, for the progress line
  bool exhausted = false;  // the search ended for want of work
  Progress progress;       // last: it reads the shared counts
};

}  // namespace

void AppendPushTrace(std::string& out, const CoTree& t) {
  // Three lines, each value followed by one blank as the separator.
  out += "added to search queue:  ";
  AppendInt(out, t.Unifications);
  out += "   ";
  AppendPretty(out, t.Query, gpidmap);
  out += '\n';
  AppendPretty(out, t.Tree, gpidmap);
  out += '\n';
}

void AppendQueueLengthTrace(std::string& out, size_t length) {
  out += "search queue length:  ";
  AppendInt(out, static_cast<int64_t>(length));
  out += '\n';
}

void workParallel(CoTree query, const SearchOptions& opts, SearchObserver* obs) {
  Scheduler s(std::move(query), opts, obs);
  s.loop();
  s.finish();
}

void workParallelDrained(CoTree query, const SearchOptions& opts, SearchObserver* obs) {
  Scheduler s(std::move(query), opts, obs);
  s.loop();
  s.finishDrained();
}

}  // namespace zelko
