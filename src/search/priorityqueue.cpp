/*
 * Pushes and pops whole trees by the header's sift rules, and empties held solutions in ascending
 * order by popping until a count passes max.
 */
#include "search/priorityqueue.h"

#include <cassert>

#include "cotree/expand.h"
#include "search/terminal.h"

namespace zelko {

void HeapPush(PriorityQueue& q, CoTree x) { HeapPushOf(q.items, std::move(x)); }

CoTree HeapPop(PriorityQueue& q) {
  assert(q.Len() > 0);
  return HeapPopOf(q.items);
}

void PriorityQueue::AppendSolutions(std::string& out, int64_t max, bool output) {
  while (Len() > 0) {
    CoTree s = HeapPop(*this);
    if (s.Unifications > max) {
      // The least one left is past max, so the rest are too.
      HeapPush(*this, std::move(s));
      return;
    }
    if (output) AppendSolution(out, s);
  }
}

void PriorityQueue::PrintSolutions(int64_t max, bool output) {
  std::string out;
  AppendSolutions(out, max, output);
  if (!out.empty()) TerminalWrite(out);
}

}  // namespace zelko
