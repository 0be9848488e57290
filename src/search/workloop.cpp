#include "search/workloop.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/memory.h"
#include "cotree/expand.h"
#include "search/terminal.h"
#include "search/worker.h"

namespace zelko {

namespace {

// One step of worker id on m, its result given back; returns with the lock
// held, false if the search ended meanwhile (the result is dropped).
bool stepShared(SearchState& s, WorkerState& w, int64_t id, CoTree m, int64_t& loopcounter,
                bool pack, std::unique_lock<std::mutex>& lk) {
  // Unpacked first: a tree from another rank brings its mark packed.
  s.waiting.unpack(m);
  IdsAbove(m.MaxId);
  WorkResult r = WorkOn(w, std::move(m), loopcounter, s.bound, s.opts, s.obs, &s.expanded[id].n);
  if (pack) s.waiting.pack(r.batch);
  std::string text = r.solution ? s.desk.line(*r.solution) : std::string();
  LockSoon(lk);
  if (!s.searching()) return false;
  s.handle(w, id, std::move(r), std::move(text));
  if (s.obs && s.obs->enough()) [[unlikely]]
    s.term.exit = true;
  return true;
}

// After a tree of a linked search: its outside sees the rank idle, and
// while it watches, trees to give. Woken without the lock.
void tellLink(SearchState& s, std::unique_lock<std::mutex>& lk) {
  size_t waiting = s.shared.trees.Len();
  bool idle = s.term.working == 0 && waiting == 0;
  if (!idle && !(waiting >= 2 && s.link->watching.load(std::memory_order_relaxed))) return;
  lk.unlock();
  s.link->notifier.bump();
  lk.lock();
}

}  // namespace

void RunWorker(SearchState& s, int64_t id) {
  UseIdBlocks(s.workers > 1);
  AdviseHugeHeap();
  WorkerState w;
  int64_t loopcounter = 0;
  SharedQueue& shared = s.shared;
  std::unique_lock<std::mutex> lk(shared.mu);
  while (s.searching()) {
    if (shared.trees.Len() == 0 || s.term.paused.load(std::memory_order_relaxed)) {
      if (s.term.working == 0 && !s.link) {
        s.term.exhausted = true;
        break;
      }
      shared.hungry.fetch_add(1, std::memory_order_relaxed);
      shared.waitForTrees(lk, s.term.exit);
      shared.hungry.fetch_sub(1, std::memory_order_relaxed);
      continue;
    }
    CoTree m = s.takeShared(id);
    s.term.start(id);
    bool pack = s.waiting.packing();
    lk.unlock();
    bool handled = true;
    if (s.localHeaps) RunLocal(s, w, id, std::move(m), loopcounter, lk);
    else handled = stepShared(s, w, id, std::move(m), loopcounter, pack, lk);
    s.term.stop(id);
    if (!handled) break;
    if (s.link) [[unlikely]]
      tellLink(s, lk);
    // A linked search out of work goes on: its sleepers wait for trees.
    if (shared.sleepers > 0 && (shared.trees.Len() > 0 || (s.term.working == 0 && !s.link) ||
                                !s.searching()))
      shared.moreTrees.notify_all();
  }
  // Whoever ends the search, nothing more is asked or written but by the
  // task that started it.
  s.term.end();
  if (!s.link) TerminalEnd();
  shared.moreTrees.notify_all();
  shared.ended.notify_all();
  lk.unlock();
  // The trees left in its own heap go back to the allocator here, each
  // worker its own and all at once, while the starter finishes the end:
  // left to the search's destructor, one thread freed them all after the
  // end (a tenth of bits_stream's time at 8 workers).
  if (s.localHeaps) s.locals.release(id);
}

}  // namespace zelko
