/*
 * Passes the token round the ring, and rank 0 judges each wave when it returns.
 */
#include "mpi/tokenring.h"

#include "cotree/varint.h"

namespace zelko {

bool TokenRing::step(bool& done) {
  if (rank == 0) {
    if (wave && !haveToken) return false;
    if (haveToken) {
      haveToken = false;
      wave = false;
      // Rank 0's own count joins here: 3 from the ring and -3 make 0.
      if (!tokenBlack && !black && tokenCount + out.count() == 0) {
        done = true;
        return true;
      }
    }
    black = false;
    wave = true;
    send(1, false, 0);
    return true;
  }
  if (!haveToken) return false;
  haveToken = false;
  send((rank + 1) % size, tokenBlack || black, tokenCount + out.count());
  // Cleared only once the token has taken the colour.
  black = false;
  return true;
}

void TokenRing::send(int dest, bool isBlack, int64_t count) {
  std::vector<uint8_t> b = header(Msg::Token);
  PutVarint(b, isBlack ? 1 : 0);
  PutSigned(b, count);
  out.send(dest, Msg::Token, std::move(b));
}

}  // namespace zelko
