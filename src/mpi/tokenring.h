// Termination across ranks: counted messages with a token (Safra). The
// token goes round the ring from rank 0, adding each rank's sent-minus-
// received count and turning black at a rank that received anything since
// it last passed it. A white token that comes back to a passive, white
// rank 0 with a total of 0 means every rank is passive and no message is
// in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mpi/outbox.h"
#include "mpi/wire.h"

namespace zelko {

class TokenRing {
 public:
  // header: a message of this kind with the rank's state.
  using Header = std::function<std::vector<uint8_t>(Msg)>;
  TokenRing(int rank, int size, Outbox& out, Header header)
      : rank(rank), size(size), out(out), header(std::move(header)) {}

  // A counted message arrived.
  void received() {
    out.received();
    black = true;
  }
  void token(bool isBlack, int64_t count) {
    haveToken = true;
    tokenBlack = isBlack;
    tokenCount = count;
  }
  // With the rank passive: passes the token on, or on rank 0 starts a wave
  // or ends the search (done). Whether it did anything.
  bool step(bool& done);

 private:
  void send(int dest, bool isBlack, int64_t count);

  const int rank;
  const int size;
  Outbox& out;
  Header header;
  bool black = false;
  bool haveToken = false;
  bool tokenBlack = false;
  int64_t tokenCount = 0;
  bool wave = false;  // rank 0: a token is on its way round
};

}  // namespace zelko
