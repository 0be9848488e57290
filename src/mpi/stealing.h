// Work between ranks. A rank that runs out of trees asks a fixed few: its
// two lifelines (the ranks beside it on the ring) and one victim: of two
// ranks drawn at random among those whose last message told of trees
// waiting, the one with the fewer waiting steps (many idle ranks that all
// asked the one best rank waited on each other); then, while idle, only a
// rank that a newer message shows with trees to spare. A rank asked keeps
// the request until it has more trees than it can start on, then sends
// half its queue, the fewest steps first, at most the asker's cap: one
// that starts at kFirstCap and doubles, up to kMaxCap, each time the asker
// comes back within kSoonAgain of its last gift (it ran through it), and
// halves back when it comes only after kLongAfter. So work reaches an
// idle rank through its lifelines as it spreads, and an idle spell costs
// a few messages however many ranks there are. A busy rank whose fewest
// waiting steps lie kBehind or more above another rank's asks that rank
// too, at most every kAskEvery. Trees move whole, so none is lost or
// doubled.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "cotree/serial.h"
#include "mpi/outbox.h"
#include "mpi/rankworkers.h"
#include "mpi/sortedfloors.h"
#include "mpi/tokenring.h"
#include "mpi/wire.h"

namespace zelko {

class Stealing {
 public:
  // prog packs the trees given away.
  Stealing(int rank, int size, Outbox& out, TokenRing::Header header, const ProgramTable& prog);

  // What a message of rank src said of it; a Hungry of src; trees arrived.
  void heard(int src, const RankState& s) {
    known[static_cast<size_t>(src)] = s;
    news[static_cast<size_t>(src)] = true;
  }
  void hungryAt(int src);
  void gotTrees() { toldAll = false; }

  // Gifts to the ranks that asked, while the queue has more than the idle
  // workers start on, packed here; floors, if not null, hear of each gift
  // first (-sorted).
  bool share(RankWorkers& pool, SortedFloors* floors);
  // Asks for trees: the lifelines and a victim when idle, the best one
  // when behind.
  bool ask(bool idle, const RankState& mine);
  // Some rank waits for a gift.
  bool anyHungry() const { return std::find(hungry.begin(), hungry.end(), true) != hungry.end(); }
  // The trees the workers keep ready in the shared queue meanwhile: the
  // largest gift (with 64 the other rank of perm_9 at 2 ranks x 4 ran dry
  // 800 times, given 46 trees a time); 0 when no rank waits.
  size_t keep() const { return anyHungry() ? kMaxCap : 0; }
  // The ranks that can give this one trees know it is idle.
  bool idleTold() const { return toldAll; }

  // Counts for bench/mpi: trees received, the idle spells and the
  // requests sent while idle.
  uint64_t treesIn = 0;
  uint64_t spells = 0;
  uint64_t idleAsks = 0;

 private:
  using Clock = std::chrono::steady_clock;
  // 32 kept a rank of perm_9 idle: the trees that wait in a fair search
  // are near its end, each a few microseconds of work. A gift is packed
  // by the main thread, a few microseconds a tree: the largest holds it
  // some milliseconds.
  static constexpr size_t kFirstCap = 256;
  static constexpr size_t kMaxCap = 4096;
  static constexpr auto kSoonAgain = std::chrono::milliseconds(5);
  static constexpr auto kLongAfter = std::chrono::milliseconds(50);
  // How long a request waits for the workers to gather its gift in the
  // shared queue (a step of theirs, microseconds) before it takes what is
  // there: taken at once, the gift was the tree or two that happened to
  // wait there, and the asker was back within microseconds (bits at 2
  // ranks x 4: 15 gifts of 1 to 3 trees in 7 ms, with 110,000 waiting).
  static constexpr auto kGather = std::chrono::milliseconds(1);
  static constexpr int64_t kBehind = 2;
  static constexpr auto kAskEvery = std::chrono::milliseconds(5);

  const int rank;
  const int size;
  Outbox& out;
  const ProgramTable& prog;
  TokenRing::Header header;
  std::vector<RankState> known;  // each rank as its last message told
  std::vector<bool> hungry;      // ranks that asked for trees
  std::vector<Clock::time_point> lastAsked;
  std::vector<Clock::time_point> lastGift;  // to each rank
  std::vector<Clock::time_point> askedAt;   // each waiting rank's request
  std::vector<size_t> cap;                  // of a gift to each rank
  std::vector<bool> news;  // a message came since this rank last asked it
  int best(uint64_t atLeast);
  std::minstd_rand draw;
  std::vector<int> candidates;
  void askOf(int p, Clock::time_point now);
  bool toldAll = false;
  int giftTurn = 0;
  uint64_t giftSeq = 0;
};

}  // namespace zelko
