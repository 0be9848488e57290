#include "search/priorityqueue.h"

#include <cassert>

#include "cotree/expand.h"
#include "search/terminal.h"

namespace zelko {

namespace {

void siftUp(PriorityQueue& q, size_t j) {
  while (j != 0) {
    size_t parent = (j - 1) / 2;
    if (!q.Less(j, parent)) break;
    q.Swap(parent, j);
    j = parent;
  }
}

void siftDown(PriorityQueue& q, size_t i, size_t n) {
  for (;;) {
    size_t l = 2 * i + 1;
    if (l >= n) return;
    size_t c = l;
    // On equal counts the right child is taken.
    if (size_t r = l + 1; r < n && !q.Less(l, r)) c = r;
    if (!q.Less(c, i)) return;
    q.Swap(i, c);
    i = c;
  }
}

}  // namespace

void HeapPush(PriorityQueue& q, CoTree x) {
  q.Push(std::move(x));
  siftUp(q, q.Len() - 1);
}

CoTree HeapPop(PriorityQueue& q) {
  assert(q.Len() > 0);
  size_t n = q.Len() - 1;
  q.Swap(0, n);
  siftDown(q, 0, n);
  return q.Pop();
}

void PriorityQueue::AppendSolutions(std::string& out, int64_t max, bool output) {
  while (Len() > 0) {
    CoTree s = HeapPop(*this);
    if (s.Unifications > max) {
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
