#include "mpi/rankworkers.h"

namespace zelko {

void RankWorkers::start(void (*bind)(int slot), const ProgramTable& prog) {
  search = new LinkedSearch(opts, prog, notifier);
  search->start(bind);
}

RankState RankWorkers::state() const {
  LinkedSearch::Standing s = search->standing();
  return RankState{s.lowestWaiting, s.waiting, s.floor};
}

}  // namespace zelko
