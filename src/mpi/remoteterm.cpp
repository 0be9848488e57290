#include "mpi/remoteterm.h"

#include <unistd.h>

#include <thread>
#include <utility>

#include "cotree/varint.h"
#include "search/terminal.h"
#include "term/limits.h"

namespace zelko {

namespace {

thread_local int tSlot = -1;

// A run-time stop met on this rank (the endless unrolling, say): the
// rank's main thread sends it to rank 0, which alone prints it, once, and
// ends the run with zelko's status; several ranks, or several workers of
// one, may meet it at once. The task that met it waits for that end.
struct RemoteStop {
  std::mutex mu;
  bool met = false;
  bool sent = false;
  Stop why{};
  std::string message;
  std::atomic<bool> pending{false};
  std::thread::id sender;  // the rank's main thread, which alone calls MPI
  Notifier* wake = nullptr;
  MPI_Comm comm = MPI_COMM_NULL;
};
RemoteStop* gStop = nullptr;  // never freed: abandoned workers may meet one late

// On the main thread: the stop goes to rank 0 at once, in order after
// everything this rank sent before.
void sendStopNow() {
  RemoteStop& r = *gStop;
  std::vector<uint8_t> b;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.sent) return;
    r.sent = true;
    PutHeader(b, Msg::Error, RankState{});
    PutVarint(b, static_cast<uint64_t>(r.why));
    PutBytes(b, r.message);
  }
  MPI_Send(b.data(), static_cast<int>(b.size()), MPI_BYTE, 0, kTag, r.comm);
}

[[noreturn]] void remoteFatal(Stop why, const std::string& message) {
  RemoteStop& r = *gStop;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.met) {
      r.met = true;
      r.why = why;
      r.message = message;
    }
  }
  if (std::this_thread::get_id() == r.sender) {
    sendStopNow();
  } else {
    r.pending.store(true, std::memory_order_release);
    r.wake->bump();
  }
  // Rank 0 ends the job; until then this task stands still.
  for (;;) pause();
}

}  // namespace

RemoteTerminal::RemoteTerminal(int64_t workers, Outbox& out, TokenRing::Header header)
    : out(out), header(std::move(header)) {
  for (int64_t i = 0; i < workers; ++i) slots.push_back(std::make_unique<Slot>());
}

void RemoteTerminal::bind(int slot) { tSlot = slot; }

void RemoteTerminal::route(MPI_Comm comm, Notifier& wake) {
  gStop = new RemoteStop;
  gStop->sender = std::this_thread::get_id();
  gStop->wake = &wake;
  gStop->comm = comm;
  this->wake = &wake;
  SetFatalHandler(remoteFatal);
  SetTerminal(
      [this](std::string_view text) {
        if (tSlot < 0) return;
        Slot& s = *slots[static_cast<size_t>(tSlot)];
        std::lock_guard<std::mutex> lock(s.mu);
        s.pending += text;
      },
      [this](std::string& line) {
        if (tSlot < 0) return false;
        Slot& s = *slots[static_cast<size_t>(tSlot)];
        std::unique_lock<std::mutex> lock(s.mu);
        s.asking = true;
        askedFlag.store(true, std::memory_order_release);
        this->wake->bump();
        s.cv.wait(lock, [&] { return s.answer.has_value(); });
        line = std::move(*s.answer);
        s.answer.reset();
        return true;
      },
      false,
      // The reading of a question's answer follows at once, under the
      // terminal lock.
      [this](std::string_view question) {
        if (tSlot < 0) return;
        Slot& s = *slots[static_cast<size_t>(tSlot)];
        std::lock_guard<std::mutex> lock(s.mu);
        s.question = std::string(question);
      });
}

void RemoteTerminal::sendText(std::string text) {
  if (text.empty()) return;
  std::vector<uint8_t> b = header(Msg::Text);
  PutBytes(b, text);
  out.send(0, Msg::Text, std::move(b));
}

void RemoteTerminal::flush() {
  for (auto& s : slots) {
    std::string text;
    {
      std::lock_guard<std::mutex> lock(s->mu);
      text.swap(s->pending);
    }
    sendText(std::move(text));
  }
}

bool RemoteTerminal::sendAsks() {
  if (!askedFlag.exchange(false, std::memory_order_acq_rel)) return false;
  bool any = false;
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& s = *slots[i];
    std::string text;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      if (!s.asking) continue;
      s.asking = false;
      text = s.pending + s.question;
      s.pending.clear();
      s.question.clear();
    }
    std::vector<uint8_t> b = header(Msg::Ask);
    PutVarint(b, i);
    PutBytes(b, text);
    out.send(0, Msg::Ask, std::move(b));
    any = true;
  }
  return any;
}

void RemoteTerminal::answer(uint64_t slot, std::string text) {
  if (slot >= slots.size()) return;
  Slot& s = *slots[slot];
  std::lock_guard<std::mutex> lock(s.mu);
  s.answer = std::move(text);
  s.cv.notify_all();
}

bool RemoteTerminal::sendStop() {
  if (!gStop || !gStop->pending.exchange(false, std::memory_order_acq_rel)) return false;
  sendStopNow();
  return true;
}

}  // namespace zelko
