#include "mpi/stealing.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cotree/varint.h"

namespace zelko {

Stealing::Stealing(int rank, int size, Outbox& out, TokenRing::Header header,
                   const ProgramTable& prog)
    : rank(rank),
      size(size),
      out(out),
      prog(prog),
      header(std::move(header)),
      known(static_cast<size_t>(size)),
      hungry(static_cast<size_t>(size), false),
      lastAsked(static_cast<size_t>(size), Clock::time_point{}),
      lastGift(static_cast<size_t>(size), Clock::time_point{}),
      askedAt(static_cast<size_t>(size), Clock::time_point{}),
      cap(static_cast<size_t>(size), kFirstCap),
      news(static_cast<size_t>(size), false),
      draw(static_cast<unsigned>(rank) + 1) {
  // At the start only rank 0 has a tree.
  known[0] = RankState{0, 1, 0};
}

void Stealing::hungryAt(int src) {
  size_t p = static_cast<size_t>(src);
  if (!hungry[p]) askedAt[p] = Clock::now();
  hungry[p] = true;
  if (lastGift[p] == Clock::time_point{}) return;
  Clock::duration since = Clock::now() - lastGift[p];
  if (since < kSoonAgain) cap[p] = std::min(2 * cap[p], kMaxCap);
  else if (since > kLongAfter) cap[p] = std::max(cap[p] / 2, kFirstCap);
}

bool Stealing::share(RankWorkers& pool, SortedFloors* floors) {
  bool any = false;
  if (!anyHungry()) return false;
  RankState mine = pool.state();
  int64_t idle = pool.idleCount();
  for (int k = 1; k < size; ++k) {
    int peer = (rank + k + giftTurn) % size;
    if (peer == rank || !hungry[static_cast<size_t>(peer)]) continue;
    bool surplus = mine.waiting >= 2 || (mine.waiting == 1 && idle == 0);
    if (!surplus) break;
    size_t n = std::clamp<size_t>(mine.waiting / 2, 1, cap[static_cast<size_t>(peer)]);
    if (pool.sharedCount() < n && Clock::now() - askedAt[static_cast<size_t>(peer)] < kGather)
      continue;
    std::vector<PackedTree> gift;
    for (CoTree& t : pool.takeBest(n)) gift.push_back(AsPacked(std::move(t), prog));
    // The trees may all be in the workers' own heaps: the request stays
    // until they put some in the shared queue (watch).
    if (gift.empty()) break;
    hungry[static_cast<size_t>(peer)] = false;
    lastGift[static_cast<size_t>(peer)] = Clock::now();
    mine.waiting -= gift.size();
    uint64_t seq = ++giftSeq;
    if (floors) floors->notice(seq, gift.front().Unifications);
    std::vector<uint8_t> b = header(Msg::Trees);
    PutVarint(b, seq);
    PutVarint(b, gift.size());
    for (const PackedTree& p : gift)
      PutBytes(b, std::string_view(reinterpret_cast<const char*>(p.data.get()), p.size));
    out.send(peer, Msg::Trees, std::move(b));
    any = true;
  }
  ++giftTurn;
  return any;
}

// Of two ranks drawn among those known with at least this many trees
// waiting, the one with the fewer waiting steps; -1 for none.
int Stealing::best(uint64_t atLeast) {
  std::vector<int>& c = candidates;
  c.clear();
  for (int p = 0; p < size; ++p)
    if (p != rank && known[static_cast<size_t>(p)].waiting >= atLeast) c.push_back(p);
  if (c.empty()) return -1;
  int a = c[draw() % c.size()];
  int b = c[draw() % c.size()];
  return known[static_cast<size_t>(b)].lowestWaiting < known[static_cast<size_t>(a)].lowestWaiting ? b
                                                                                                  : a;
}

void Stealing::askOf(int p, Clock::time_point now) {
  lastAsked[static_cast<size_t>(p)] = now;
  news[static_cast<size_t>(p)] = false;
  out.send(p, Msg::Hungry, header(Msg::Hungry));
}

bool Stealing::ask(bool idle, const RankState& mine) {
  Clock::time_point now = Clock::now();
  if (idle && !toldAll) {
    ++spells;
    int next = (rank + 1) % size;
    int prev = (rank + size - 1) % size;
    askOf(next, now);
    if (prev != next) askOf(prev, now);
    int v = best(1);
    if (v >= 0 && v != next && v != prev) askOf(v, now);
    idleAsks += (prev != next ? 2 : 1) + (v >= 0 && v != next && v != prev ? 1 : 0);
    toldAll = true;
    return true;
  }
  int v = -1;
  if (idle) {
    // Only on news: once every rank is idle no message tells of trees, and
    // the asking stops, so termination can see every rank passive.
    v = best(2);
    if (v >= 0 && !news[static_cast<size_t>(v)]) v = -1;
  } else if (mine.waiting > 0) {
    // Behind the others: ask the rank with the fewest waiting steps for
    // some of its trees.
    v = best(2);
    if (v >= 0 && known[static_cast<size_t>(v)].lowestWaiting + kBehind > mine.lowestWaiting) v = -1;
  }
  if (v < 0 || now - lastAsked[static_cast<size_t>(v)] <= kAskEvery) return false;
  if (idle) ++idleAsks;
  askOf(v, now);
  return true;
}

}  // namespace zelko
