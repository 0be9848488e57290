// Work between ranks. An idle rank tells every other rank once that it is
// hungry; a rank with more trees than it can start on sends half its queue
// (at most kMaxGift trees), the fewest steps first, to a rank that asked.
// A busy rank whose fewest waiting steps lie kBehind or more above another
// rank's (known from the headers every message carries) asks that rank
// too, at most every kAskEvery. Trees move whole, so none is lost or
// doubled.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpi/outbox.h"
#include "mpi/rankqueue.h"
#include "mpi/sortedfloors.h"
#include "mpi/tokenring.h"
#include "mpi/wire.h"

namespace zelko {

class Stealing {
 public:
  Stealing(int rank, int size, Outbox& out, TokenRing::Header header);

  // What a message of rank src said of it; a Hungry of src; trees arrived.
  void heard(int src, const RankState& s) { known[static_cast<size_t>(src)] = s; }
  void hungryAt(int src) { hungry[static_cast<size_t>(src)] = true; }
  void gotTrees() { toldAll = false; }

  // Gifts to the ranks that asked, while the queue has more than the idle
  // workers start on; floors, if not null, hear of each gift first (-sorted).
  bool share(RankQueue& queue, bool anyIdle, SortedFloors* floors);
  // Asks for trees: every rank once when idle, the best one when behind.
  bool ask(bool idle, const RankQueue& queue);
  // Every other rank knows this one is idle.
  bool idleTold() const { return toldAll; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxGift = 32;
  static constexpr int64_t kBehind = 2;
  static constexpr auto kAskEvery = std::chrono::milliseconds(5);

  const int rank;
  const int size;
  Outbox& out;
  TokenRing::Header header;
  std::vector<RankState> known;  // each rank as its last message told
  std::vector<bool> hungry;      // ranks that asked for trees
  std::vector<Clock::time_point> lastAsked;
  bool toldAll = false;
  int giftTurn = 0;
  uint64_t giftSeq = 0;
};

}  // namespace zelko
