/*
 * Rank 0 books floors and gifts in its own containers, while other ranks turn the same calls into
 * messages to it.
 */
#include "mpi/sortedfloors.h"

#include <algorithm>

#include "cotree/varint.h"

namespace zelko {

void SortedFloors::notice(uint64_t seq, int64_t fewest) {
  if (rank == 0) {
    gifted(0, seq, fewest);
    return;
  }
  std::vector<uint8_t> b = header(Msg::Notice);
  PutVarint(b, seq);
  PutSigned(b, fewest);
  out.send(0, Msg::Notice, std::move(b));
}

void SortedFloors::arrivedHere(int donor, uint64_t seq, int64_t floor) {
  if (rank == 0) {
    arrived(donor, seq);
    return;
  }
  std::vector<uint8_t> b = header(Msg::Received);
  PutVarint(b, static_cast<uint64_t>(donor));
  PutVarint(b, seq);
  out.send(0, Msg::Received, std::move(b));
  // Only lowered: after a report of 8, a gift at 5 makes it 5, so a later rise to 6 is reported.
  reportedFloor = std::min(reportedFloor, floor);
}

void SortedFloors::gifted(int donor, uint64_t seq, int64_t fewest) {
  auto key = std::make_pair(donor, seq);
  // Donor and receiver are different senders, so the receipt may come first; it then cancels the
  // notice here.
  if (!early.erase(key)) inFlight[key] = fewest;
}

void SortedFloors::arrived(int donor, uint64_t seq) {
  auto key = std::make_pair(donor, seq);
  if (!inFlight.erase(key)) early.insert(key);
}

bool SortedFloors::report(int64_t floor) {
  if (rank == 0) return false;
  Clock::time_point now = Clock::now();
  // A rise within 1 ms is left to a later call; a rise to kNone goes at once.
  if (floor <= reportedFloor || (floor != kNone && now - lastFloor <= kFloorEvery)) return false;
  reportedFloor = floor;
  lastFloor = now;
  out.send(0, Msg::Floor, header(Msg::Floor));
  return true;
}

int64_t SortedFloors::bound(int64_t floor) {
  floors[0] = floor;
  int64_t b = *std::min_element(floors.begin(), floors.end());
  for (const auto& [key, fewest] : inFlight) b = std::min(b, fewest);
  return b;
}

}  // namespace zelko
