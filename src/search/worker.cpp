#include "search/worker.h"

#include <algorithm>
#include <utility>

#include "base/util.h"
#include "cotree/expand.h"
#include "parser/query.h"
#include "search/terminal.h"
#include "term/unify.h"

namespace zelko {

namespace {

// Holds a compute slot while in scope; pause() gives it up around a wait.
class Compute {
 public:
  explicit Compute(CpuSlots* cpu) : cpu(cpu) { resume(); }
  ~Compute() { pause(); }
  Compute(const Compute&) = delete;
  Compute& operator=(const Compute&) = delete;
  void pause() {
    if (cpu && held) cpu->release();
    held = false;
  }
  void resume() {
    if (cpu && !held) cpu->acquire();
    held = true;
  }

 private:
  CpuSlots* cpu;
  bool held = false;
};

// Ground-root and changed-root reports of one step, all of the first kind
// before all of the second.
void appendReports(StepContext& step, std::string& out, const std::vector<CoTree>& newCotrees,
                   Query current, const SearchOptions& opts) {
  if (opts.showgroundroot) {
    for (const CoTree& e : newCotrees) {
      bool ground = true;
      bool subsumes = true;
      for (size_t i = 0; i < e.Query.size(); ++i) {
        if (!isGround(e.Query[i])) {
          ground = false;
          break;
        }
        if (!Subsumes(step, e.Query[i], current[i])) subsumes = false;
      }
      if (ground && !subsumes) {
        out += "ground tree root: ";
        AppendPretty(out, e.Query, gpidmap);
        out += '\n';
      }
    }
  }
  if (opts.showrootsubst) {
    for (const CoTree& e : newCotrees) {
      bool subsumes = true;
      // Every goal is tested, also after the first failure: each test takes
      // variable Ids, and later Ids must not depend on where it stopped.
      for (size_t i = 0; i < e.Query.size(); ++i)
        if (!Subsumes(step, e.Query[i], current[i])) subsumes = false;
      if (!subsumes) {
        out += "root with new substitution: ";
        AppendPretty(out, e.Query, gpidmap);
        out += '\n';
      }
    }
  }
}

}  // namespace

void RecycleBatch(WorkerState& w, std::vector<CoTree>&& batch) {
  batch.clear();
  if (batch.capacity() > w.spareBatch.capacity()) w.spareBatch = std::move(batch);
}

std::string coinductiveQuestion(StepContext& step, const OrNode* open, const OrNode* root) {
  std::string q = "expand coinductive node ";
  AppendPretty(q, open->Head, gpidmap);
  q += " in ";
  AppendPretty(q, root, gpidmap);
  q += " with each substitution from list [";
  bool first = true;
  for (const TermMap& m : SubstitutionsList(step, open)) {
    if (!first) q += ' ';
    first = false;
    AppendTermMap(q, m);
  }
  q += "] [y/n]?\n";
  return q;
}

ptrdiff_t CpuSlotsAllowed(const SearchOptions& opts) {
  int64_t n = opts.threads >= 1 ? opts.threads : cpuCount();
  return static_cast<ptrdiff_t>(std::min<int64_t>(n, CpuSlots::max()));
}

CpuSlots* CpuBound(CpuSlots& slots, const SearchOptions& opts, int64_t workers) {
  return CpuSlotsAllowed(opts) >= workers ? nullptr : &slots;
}

WorkResult WorkOn(WorkerState& w, CoTree current, int64_t& loopcounter, CpuSlots* cpu,
                  const SearchOptions& opts, SearchObserver* obs, std::atomic<uint64_t>* expanded) {
  Compute compute(cpu);
  StepContext& step = w.step;
  // This step's successors, and those that can still be solved: the
  // worker's vectors, so that a step allocates no list of its own.
  std::vector<CoTree>& newCotrees = w.successors;
  std::vector<CoTree> cotrees = std::move(w.spareBatch);
  for (;;) {
    const TreeFacts& facts = current.facts;
    if (facts.known ? facts.solved : isSolved(current.Tree, &step.holdStack)) {
      RecycleBatch(w, std::move(cotrees));
      return {std::move(current), {}};
    }
    OpenNode open = facts.known ? facts.open : findOpen(current.Tree, 0, &step.openStack);
    if (open.ropennode && open.rcoinductive && !opts.benchmark) {
      std::string question = coinductiveQuestion(step, open.ropennode, current.Tree);
      compute.pause();
      std::string answer = TerminalAsk(question, Answers::YesNo);
      compute.resume();
      if (answer == "n" || answer == "N") open.ropennode->Open.clear();
    }
    if (obs) [[unlikely]]
      obs->chosen(current, open);
    // The source tree comes back as the last successor, so its query stays
    // valid for the reports.
    Query query = current.Query;
    // Trees that cannot be solved are dropped unseen unless something
    // below looks at every successor.
    expansions(step, std::move(current), open.ropennode, obs, newCotrees,
               !obs && !opts.showgroundroot && !opts.showrootsubst);
    // Only this worker writes its count.
    if (expanded) expanded->store(expanded->load(std::memory_order_relaxed) + 1,
                                  std::memory_order_relaxed);
    if (obs && !newCotrees.empty()) [[unlikely]]
      obs->expanded(newCotrees);
    if (opts.showgroundroot || opts.showrootsubst) {
      std::string reports;
      appendReports(step, reports, newCotrees, query, opts);
      if (!reports.empty()) TerminalWrite(reports);
    }
    cotrees.clear();
    for (CoTree& e : newCotrees) {
      if (e.facts.known || e.facts.solvableKnown ? e.facts.solvable
                                                 : canBeSolved(e.Tree, &step.holdStack))
        cotrees.push_back(std::move(e));
      else if (obs) [[unlikely]]
        obs->dropped(e, SearchObserver::Drop::Unsolvable);
    }
    newCotrees.clear();
    // Nothing of this step's throwaway copies is referenced any more.
    step.region.reset();

    if (cotrees.size() == 1) {
      if (loopcounter < kMaxLoop) {
        current = std::move(cotrees.front());
        ++loopcounter;
        continue;
      }
      loopcounter = 0;
    }
    for (CoTree& e : cotrees) e.MaxId = IdMark();
    return {std::nullopt, std::move(cotrees)};
  }
}

void Worker(int64_t id, WorkerQueues q, CpuSlots* cpu, const SearchOptions& opts,
            SearchObserver* obs) {
  int64_t loopcounter = 0;
  WorkerState w;
  UseIdBlocks(opts.workers > 1);
  while (std::optional<CoTree> received = q.in->recv()) {
    CoTree current = std::move(*received);
    received.reset();
    IdsAbove(current.MaxId);
    WorkResult r = WorkOn(w, std::move(current), loopcounter, cpu, opts, obs, q.expanded);
    if (r.solution) q.solutions->send(std::move(*r.solution));
    else q.out->send(workerdone{id, std::move(r.batch)});
    q.workerqueue->send(workerwait{id, q.in});
  }
}

}  // namespace zelko
