#include "mpi/rankworkers.h"

#include <algorithm>
#include <utility>

#include "base/util.h"

namespace zelko {

RankWorkers::RankWorkers(const SearchOptions& o, Notifier& notifier)
    : opts(o),
      workers(std::max<int64_t>(opts.workers, 1)),
      workerqueue(static_cast<size_t>(workers), &notifier),
      results(static_cast<size_t>(workers), &notifier),
      solutions(static_cast<size_t>(workers), &notifier),
      cpu(CpuSlotsAllowed(opts)),
      steps(static_cast<size_t>(workers), kNone) {}

void RankWorkers::start(void (*bind)(int slot)) {
  // Room for one tree: only an idle worker is given one, so the send never
  // waits, and the main thread does not stand still until the worker wakes
  // to take it (a rendezvous cost two thirds of its time).
  for (int64_t i = 0; i < workers; ++i) inputs.push_back(std::make_unique<Channel<CoTree>>(1));
  for (int64_t i = 0; i < workers; ++i) {
    Channel<CoTree>* in = inputs[static_cast<size_t>(i)].get();
    threads.emplace_back([this, i, in, bind] {
      bind(static_cast<int>(i));
      Worker(i, WorkerQueues{&workerqueue, in, &results, &solutions}, &cpu, opts);
    });
    idle.push_back(workerwait{i, in});
  }
}

std::vector<workerwait> RankWorkers::takeIdleRecords() {
  std::vector<workerwait> arrived;
  while (std::optional<workerwait> w = workerqueue.tryRecv()) arrived.push_back(*w);
  return arrived;
}

void RankWorkers::nowIdle(const std::vector<workerwait>& arrived) {
  for (const workerwait& w : arrived) {
    steps[static_cast<size_t>(w.id)] = kNone;
    idle.push_back(w);
  }
}

void RankWorkers::give(CoTree t) {
  workerwait w = idle.back();
  idle.pop_back();
  steps[static_cast<size_t>(w.id)] = t.Unifications;
  w.in->send(std::move(t));
}

bool RankWorkers::allIdle() const {
  return static_cast<int64_t>(idle.size()) == workers && results.size() == 0 &&
         solutions.size() == 0 && workerqueue.size() == 0;
}

int64_t RankWorkers::floor() const { return *std::min_element(steps.begin(), steps.end()); }

void RankWorkers::close() {
  for (const workerwait& w : idle) w.in->close();
  while (std::optional<workerwait> w = workerqueue.tryRecv()) w->in->close();
  for (BigStackThread& t : threads) t.detach();
}

}  // namespace zelko
