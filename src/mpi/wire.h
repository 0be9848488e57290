// The messages between ranks. Every message is one byte of kind, then the
// sender's state (its fewest waiting steps, how many trees wait, and the
// fewest steps it holds or works on), then the kind's fields; all numbers
// are varints. Every message goes with one tag, so messages from one rank
// to another arrive in the order sent.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "cotree/varint.h"

namespace zelko {

constexpr int64_t kNone = std::numeric_limits<int64_t>::max();  // no tree

enum class Msg : uint8_t {
  Hungry = 1,    // send me trees
  Trees,         // seq, count, then each packed tree with its length
  Notice,        // to rank 0: trees seq with fewest steps min left for a rank
  Received,      // to rank 0: the trees seq of rank donor arrived here
  Floor,         // to rank 0: the sender's state alone
  Solution,      // to rank 0: a count, then each solution's steps and line
  Text,          // to rank 0: text for standard output
  Ask,           // to rank 0: worker slot, a question; answered by Answer
  Answer,        // slot, the answer line
  Token,         // termination: colour, message count (not counted itself)
  Stop,          // from rank 0: the search is over (not counted)
  Error,         // to rank 0: the kind of a run-time stop, its message (not counted)
  Pause,         // from rank 0: the continue question waits; start no tree
  Resume,        // from rank 0: it is answered
};

// Whether a message counts for termination: everything but the token, the
// stop and an error, which ends the run.
inline bool Counted(Msg m) { return m != Msg::Token && m != Msg::Stop && m != Msg::Error; }

struct RankState {
  int64_t lowestWaiting = kNone;
  uint64_t waiting = 0;
  int64_t floor = kNone;  // fewest steps held or worked on
};

inline void PutHeader(std::vector<uint8_t>& out, Msg m, const RankState& s) {
  out.push_back(static_cast<uint8_t>(m));
  PutSigned(out, s.lowestWaiting);
  PutVarint(out, s.waiting);
  PutSigned(out, s.floor);
}

struct Header {
  Msg kind{};
  RankState state;
};

inline Header GetHeader(VarintReader& in) {
  Header h;
  if (in.left() == 0) {
    in.bad = true;
    return h;
  }
  h.kind = static_cast<Msg>(*in.p++);
  h.state.lowestWaiting = in.getSigned();
  h.state.waiting = in.get();
  h.state.floor = in.getSigned();
  return h;
}

}  // namespace zelko
