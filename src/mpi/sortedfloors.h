// -sorted across ranks: rank 0 prints a held solution once no tree with
// fewer steps can exist anywhere. Its bound is the least of every rank's
// last reported floor (the fewest steps it holds or works on) and of the
// trees in flight: a donor other than 0 sends a Notice (the gift's fewest
// steps) to rank 0 before the trees leave, the receiver a Received after it
// queued them, with its lowered floor; a rank reports its floor when it
// rises. Messages of one sender arrive in order, so the bound never passes
// a tree that exists.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mpi/outbox.h"
#include "mpi/tokenring.h"
#include "mpi/wire.h"

namespace zelko {

class SortedFloors {
 public:
  SortedFloors(int rank, int size, Outbox& out, TokenRing::Header header)
      : rank(rank), out(out), header(std::move(header)), floors(static_cast<size_t>(size), kNone) {}

  // Rank 0: what a message of rank src said of its floor.
  void heard(int src, int64_t floor) { floors[static_cast<size_t>(src)] = floor; }
  // Before a gift seq with these fewest steps leaves this rank.
  void notice(uint64_t seq, int64_t fewest);
  // Gift seq of donor has arrived and waits here; floor is this rank's now.
  void arrivedHere(int donor, uint64_t seq, int64_t floor);
  // From the messages: a Notice of donor, a Received of the trees seq of donor.
  void gifted(int donor, uint64_t seq, int64_t fewest);
  void arrived(int donor, uint64_t seq);
  // A rank other than 0 reports its floor when it rose; whether it sent.
  bool report(int64_t floor);
  // Whether the rank has nothing more to say: its floor reported as none.
  bool quiet() const { return rank == 0 || reportedFloor == kNone; }
  // Rank 0: no rank holds, works on or sends a tree with fewer steps.
  int64_t bound(int64_t floor);

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFloorEvery = std::chrono::milliseconds(1);
  const int rank;
  Outbox& out;
  TokenRing::Header header;
  std::vector<int64_t> floors;  // rank 0: each rank's last reported floor
  std::map<std::pair<int, uint64_t>, int64_t> inFlight;
  std::set<std::pair<int, uint64_t>> early;  // receipts ahead of their notice
  int64_t reportedFloor = kNone;
  Clock::time_point lastFloor{};
};

}  // namespace zelko
