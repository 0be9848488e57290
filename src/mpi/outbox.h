// The messages a rank sends, each on its way until MPI has it (Isend), and
// the count termination needs: counted messages sent minus received; and
// the one message a rank has received.
#pragma once

#include <mpi.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mpi/wire.h"

namespace zelko {

constexpr int kTag = 17;  // every message: one tag keeps each pair's order

class Outbox {
 public:
  explicit Outbox(MPI_Comm comm) : comm(comm) {}

  void send(int dest, Msg m, std::vector<uint8_t> buf);
  // Forgets the sends MPI has completed.
  void complete();
  bool empty() const { return sends.empty(); }
  // A counted message arrived.
  void received() { --counter; }
  int64_t count() const { return counter; }
  // Messages sent of each kind, for bench/mpi.
  uint64_t sent(Msg m) const { return sentBy[static_cast<size_t>(m) % sentBy.size()]; }

 private:
  struct Outgoing {
    MPI_Request req = MPI_REQUEST_NULL;
    std::vector<uint8_t> buf;
  };
  MPI_Comm comm;
  std::vector<std::unique_ptr<Outgoing>> sends;
  int64_t counter = 0;
  std::array<uint64_t, 16> sentBy{};
};

class Inbox {
 public:
  explicit Inbox(MPI_Comm comm) : comm(comm) {}
  // The next message into data; its sender, or -1 when none is there.
  int receive();
  bool is(Msg m) const { return !data.empty() && data[0] == static_cast<uint8_t>(m); }
  std::vector<uint8_t> data;

 private:
  MPI_Comm comm;
};

}  // namespace zelko
