// The terminal of a rank other than 0: its workers' text waits in their
// slots until the main thread sends it to rank 0, a question goes with it
// and its answer comes back from there; a run-time stop goes to rank 0 too,
// which alone prints it, once. Only the main thread calls MPI.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mpi/outbox.h"
#include "mpi/tokenring.h"
#include "search/channel.h"

namespace zelko {

class RemoteTerminal {
 public:
  RemoteTerminal(int64_t workers, Outbox& out, TokenRing::Header header);

  // Takes the terminal and the fatal handler of this process; called by the
  // main thread, whose notifier a stop met elsewhere bumps.
  void route(MPI_Comm comm, Notifier& wake);
  // Called by worker slot's thread before it starts.
  static void bind(int slot);

  // The reports of the workers, sent before the results that follow them.
  void flush();
  // Questions waiting: sent with the text before them; whether any was.
  bool sendAsks();
  void answer(uint64_t slot, std::string text);
  // Whether a worker waits to ask (read by the main thread's wait).
  bool asked() const { return askedFlag.load(std::memory_order_acquire); }
  // A run-time stop met by a worker, sent now; whether one was.
  bool sendStop();
  // Text for rank 0's standard output, from the main thread.
  void sendText(std::string text);

 private:
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::string pending;   // reports not yet sent
    std::string question;  // set while the worker waits to ask
    bool asking = false;
    std::optional<std::string> answer;
  };

  Outbox& out;
  TokenRing::Header header;
  std::vector<std::unique_ptr<Slot>> slots;
  std::atomic<bool> askedFlag{false};
  Notifier* wake = nullptr;  // the main thread's
};

}  // namespace zelko
