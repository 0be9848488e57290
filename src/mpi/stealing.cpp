#include "mpi/stealing.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cotree/varint.h"

namespace zelko {

Stealing::Stealing(int rank, int size, Outbox& out, TokenRing::Header header)
    : rank(rank),
      size(size),
      out(out),
      header(std::move(header)),
      known(static_cast<size_t>(size)),
      hungry(static_cast<size_t>(size), false),
      lastAsked(static_cast<size_t>(size), Clock::time_point{}) {
  // At the start only rank 0 has a tree.
  known[0] = RankState{0, 1, 0};
}

bool Stealing::share(RankQueue& queue, bool anyIdle, SortedFloors* floors) {
  bool any = false;
  for (int k = 1; k < size; ++k) {
    int peer = (rank + k + giftTurn) % size;
    if (peer == rank || !hungry[static_cast<size_t>(peer)]) continue;
    bool surplus = queue.size() >= 2 || (queue.size() == 1 && !anyIdle);
    if (!surplus) break;
    hungry[static_cast<size_t>(peer)] = false;
    size_t n = std::clamp<size_t>(queue.size() / 2, 1, kMaxGift);
    std::vector<PackedTree> gift;
    for (size_t i = 0; i < n; ++i) gift.push_back(queue.pop());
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

bool Stealing::ask(bool idle, const RankQueue& queue) {
  if (idle) {
    if (toldAll) return false;
    for (int p = 0; p < size; ++p)
      if (p != rank) out.send(p, Msg::Hungry, header(Msg::Hungry));
    toldAll = true;
    return true;
  }
  if (queue.empty()) return false;
  // Behind the others: ask the rank with the fewest waiting steps for some
  // of its trees.
  int64_t mine = queue.lowest();
  int best = -1;
  for (int p = 0; p < size; ++p) {
    const RankState& s = known[static_cast<size_t>(p)];
    if (p == rank || s.waiting < 2 || s.lowestWaiting + kBehind > mine) continue;
    if (best < 0 || s.lowestWaiting < known[static_cast<size_t>(best)].lowestWaiting) best = p;
  }
  Clock::time_point now = Clock::now();
  if (best < 0 || now - lastAsked[static_cast<size_t>(best)] <= kAskEvery) return false;
  lastAsked[static_cast<size_t>(best)] = now;
  out.send(best, Msg::Hungry, header(Msg::Hungry));
  return true;
}

}  // namespace zelko
