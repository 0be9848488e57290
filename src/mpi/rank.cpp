#include "mpi/rank.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/number.h"
#include "base/util.h"
#include "cotree/expand.h"
#include "mpi/wire.h"
#include "parser/query.h"
#include "search/answers.h"
#include "search/channel.h"
#include "search/desk.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "search/worker.h"
#include "term/limits.h"

namespace zelko {
namespace {

constexpr int kTag = 17;
// Trees sent at most in answer to one request; a rank that runs out asks
// again, and these suffice to keep its workers busy meanwhile.
constexpr size_t kMaxGift = 32;
// A busy rank asks for better trees when another rank's fewest waiting
// steps are this many below its own.
constexpr int64_t kBehind = 2;
constexpr auto kAskEvery = std::chrono::milliseconds(5);
constexpr auto kFloorEvery = std::chrono::milliseconds(1);


using Clock = std::chrono::steady_clock;


// What one worker of a rank other than 0 writes: its reports wait here
// until the main thread sends them to rank 0, and its question is sent
// with them and answered from there.
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::string pending;   // reports not yet sent
  std::string question;  // set while the worker waits to ask
  bool asking = false;
  std::optional<std::string> answer;
};

thread_local int tSlot = -1;

// A run-time stop met on a rank other than 0 (the endless unrolling, say):
// the rank's main thread sends it to rank 0, which alone prints it, once,
// and ends the run with zelko's status; several ranks, or several workers
// of one, may meet it at once. The task that met it waits for that end.
struct RemoteStop {
  std::mutex mu;
  bool met = false;
  bool sent = false;
  Stop why{};
  std::string message;
  std::atomic<bool> pending{false};
  std::thread::id sender;  // the rank's main thread, which alone calls MPI
  Notifier* wake = nullptr;
};
RemoteStop* gRemoteStop = nullptr;  // never freed: abandoned workers may meet one late
MPI_Comm gStopComm = MPI_COMM_NULL;

struct Outgoing {
  MPI_Request req = MPI_REQUEST_NULL;
  std::vector<uint8_t> buf;
};

class Rank {
 public:
  Rank(MPI_Comm comm, const ProgramTable& prog, IdPool& ids, const SearchOptions& o)
      : comm(comm),
        prog(prog),
        ids(ids),
        opts(o),
        workers(std::max<int64_t>(opts.workers, 1)),
        workerqueue(static_cast<size_t>(workers), &notifier),
        results(static_cast<size_t>(workers), &notifier),
        solutionsin(static_cast<size_t>(workers), &notifier),
        cpu(slotsAllowed()),
        workerSteps(static_cast<size_t>(workers), kNone) {
    // Each worker holds its own copy of the options; the bound of
    // solutions, which the continue question moves, is rank 0's alone.
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    known.resize(static_cast<size_t>(size));
    hungry.assign(static_cast<size_t>(size), false);
    floors.assign(static_cast<size_t>(size), kNone);
    lastAsked.assign(static_cast<size_t>(size), Clock::time_point{});
    // At the start only rank 0 has a tree.
    known[0] = RankState{0, 1, 0};
    sorted = opts.sorted && !opts.benchmark;
  }

  void run(std::optional<CoTree> start) {
    if (rank != 0) {
      routeTerminal();
      routeStops();
    }
    startWorkers();
    if (start) push(PackTree(*start, prog));
    while (!done) {
      bool progress = pollLocal();
      // A question answered there may have ended the search: nothing more
      // is taken in then, not even a question passed on.
      if (rank == 0 && !searching()) break;
      progress |= pollMpi();
      if (done || (rank == 0 && !searching())) break;
      progress |= handOut();
      progress |= share();
      progress |= sendAsks();
      progress |= dutiesWhenIdle();
      progress |= ids.serve();
      progress |= sendStop();
      completeSends();
      if (rank == 0) {
        if (sorted) desk.printHeld(sortedBound());
      }
      if (progress)
        quiet = 0;
      else
        waitForWork();
    }
    finish();
  }

 private:
  // ---- setup ----

  ptrdiff_t slotsAllowed() const {
    int64_t n = opts.threads >= 1 ? opts.threads : cpuCount();
    return static_cast<ptrdiff_t>(std::min<int64_t>(n, CpuSlots::max()));
  }

  void startWorkers() {
    for (int64_t i = 0; i < workers; ++i) {
      // Room for one tree: only an idle worker is given one, so the send
      // never waits, and the main thread does not stand still until the
      // worker wakes to take it (a rendezvous cost two thirds of its time).
      inputs.push_back(std::make_unique<Channel<CoTree>>(1));
      slots.push_back(std::make_unique<Slot>());
    }
    for (int64_t i = 0; i < workers; ++i) {
      Channel<CoTree>* in = inputs[i].get();
      threads.emplace_back([this, i, in] {
        tSlot = static_cast<int>(i);
        Worker(i, WorkerQueues{&workerqueue, in, &results, &solutionsin}, &cpu, workerOpts);
      });
      idle.push_back(workerwait{i, in});
    }
  }

  // Workers of other ranks write into their slots; rank 0 prints.
  void routeTerminal() {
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
          asked.store(true, std::memory_order_release);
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

  void routeStops() {
    gRemoteStop = new RemoteStop;
    gRemoteStop->sender = std::this_thread::get_id();
    gRemoteStop->wake = &notifier;
    gStopComm = comm;
    SetFatalHandler(remoteFatal);
  }

  [[noreturn]] static void remoteFatal(Stop why, const std::string& message) {
    RemoteStop& r = *gRemoteStop;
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

  // On the main thread: the stop goes to rank 0 at once, in order after
  // everything this rank sent before.
  static void sendStopNow() {
    RemoteStop& r = *gRemoteStop;
    std::vector<uint8_t> b;
    {
      std::lock_guard<std::mutex> lock(r.mu);
      if (r.sent) return;
      r.sent = true;
      PutHeader(b, Msg::Error, RankState{});
      PutVarint(b, static_cast<uint64_t>(r.why));
      PutBytes(b, r.message);
    }
    MPI_Send(b.data(), static_cast<int>(b.size()), MPI_BYTE, 0, kTag, gStopComm);
  }

  bool sendStop() {
    if (rank == 0 || !gRemoteStop->pending.exchange(false, std::memory_order_acq_rel)) return false;
    sendStopNow();
    return true;
  }

  // Until a worker sends something, a message may have come, or a while
  // has passed. Spins first: results come in microseconds apart while the
  // workers are busy; after a long quiet spell it sleeps between looks.
  void waitForWork() {
    constexpr int kSpinLooks = 2000;  // each look is about a tenth of a microsecond
    ++quiet;
    if (quiet > 4 * kSpinLooks) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      return;
    }
    uint64_t seen = notifier.generation();
    for (int i = 0; i < kSpinLooks; ++i) {
      if (notifier.generation() != seen || ids.wanted() || asked.load(std::memory_order_acquire))
        return;
      if ((i & 63) == 63) {
        int flag = 0;
        MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, MPI_STATUS_IGNORE);
        if (flag) return;
        std::this_thread::yield();
      }
      cpuRelax();
    }
  }

  // ---- the local queue ----

  static bool later(const PackedTree& a, const PackedTree& b) {
    return a.Unifications > b.Unifications;
  }
  void push(PackedTree p) {
    queue.push_back(std::move(p));
    std::push_heap(queue.begin(), queue.end(), later);
  }
  PackedTree popMin() {
    std::pop_heap(queue.begin(), queue.end(), later);
    PackedTree p = std::move(queue.back());
    queue.pop_back();
    return p;
  }

  RankState state() const {
    RankState s;
    s.lowestWaiting = queue.empty() ? kNone : queue.front().Unifications;
    s.waiting = queue.size();
    s.floor = s.lowestWaiting;
    for (int64_t w : workerSteps) s.floor = std::min(s.floor, w);
    return s;
  }

  bool localIdle() const {
    return queue.empty() && static_cast<int64_t>(idle.size()) == workers &&
           results.size() == 0 && solutionsin.size() == 0 && workerqueue.size() == 0;
  }

  // ---- sending ----

  std::vector<uint8_t> message(Msg m) {
    std::vector<uint8_t> b;
    PutHeader(b, m, state());
    return b;
  }

  void send(int dest, Msg m, std::vector<uint8_t> buf) {
    if (Counted(m)) ++counter;
    auto o = std::make_unique<Outgoing>();
    o->buf = std::move(buf);
    MPI_Isend(o->buf.data(), static_cast<int>(o->buf.size()), MPI_BYTE, dest, kTag, comm, &o->req);
    sends.push_back(std::move(o));
  }

  void completeSends() {
    for (size_t i = 0; i < sends.size();) {
      int flag = 0;
      MPI_Test(&sends[i]->req, &flag, MPI_STATUS_IGNORE);
      if (flag) {
        sends[i] = std::move(sends.back());
        sends.pop_back();
      } else {
        ++i;
      }
    }
  }

  void sendText(std::string_view text) {
    if (text.empty()) return;
    if (rank == 0) {
      desk.relayText(text);
      return;
    }
    std::vector<uint8_t> b = message(Msg::Text);
    PutBytes(b, text);
    send(0, Msg::Text, std::move(b));
  }

  // Reports of the workers go out before the results that follow them.
  void flushSlots() {
    if (rank == 0) return;
    for (auto& s : slots) {
      std::string text;
      {
        std::lock_guard<std::mutex> lock(s->mu);
        text.swap(s->pending);
      }
      sendText(text);
    }
  }

  bool sendAsks() {
    if (rank == 0 || !asked.exchange(false, std::memory_order_acq_rel)) return false;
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
      std::vector<uint8_t> b = message(Msg::Ask);
      PutVarint(b, i);
      PutBytes(b, text);
      send(0, Msg::Ask, std::move(b));
      any = true;
    }
    return any;
  }

  // ---- local workers ----

  bool pollLocal() {
    // Idle records first: a worker sends its result before its idle
    // record, so every result of these workers is in its channel now.
    std::vector<workerwait> arrived;
    while (std::optional<workerwait> w = workerqueue.tryRecv()) arrived.push_back(*w);
    bool any = !arrived.empty();
    for (;;) {
      if (std::optional<CoTree> s = solutionsin.tryRecv()) {
        flushSlots();
        onLocalSolution(std::move(*s));
      } else if (std::optional<workerdone> d = results.tryRecv()) {
        flushSlots();
        onBatch(std::move(*d));
      } else {
        break;
      }
      any = true;
      if (rank == 0 && !searching()) return true;
    }
    for (const workerwait& w : arrived) {
      workerSteps[static_cast<size_t>(w.id)] = kNone;
      idle.push_back(w);
    }
    return any;
  }

  void onLocalSolution(CoTree s) {
    std::string text = desk.line(s);
    if (rank == 0) {
      desk.take(s.Unifications, std::move(text));
      return;
    }
    std::vector<uint8_t> b = message(Msg::Solution);
    PutSigned(b, s.Unifications);
    PutBytes(b, text);
    send(0, Msg::Solution, std::move(b));
  }

  void onBatch(workerdone d) {
    if (opts.maxsubstitutions != 0 &&
        (d.cotrees.empty() || d.cotrees.front().Unifications > opts.maxsubstitutions))
      return;
    for (CoTree& n : d.cotrees) {
      std::string trace;
      if (opts.debug) AppendPushTrace(trace, n);
      // A tree no waiting one comes before goes straight to an idle
      // worker, unpacked.
      bool direct = !idle.empty() && (queue.empty() || n.Unifications <= queue.front().Unifications);
      if (direct) {
        giveTo(std::move(n));
      } else {
        push(PackTree(n, prog));
      }
      if (opts.debug) {
        AppendQueueLengthTrace(trace, queue.size());
        sendText(trace);
      }
    }
  }

  void giveTo(CoTree t) {
    workerwait w = idle.back();
    idle.pop_back();
    workerSteps[static_cast<size_t>(w.id)] = t.Unifications;
    w.in->send(std::move(t));  // its input is empty: the worker is idle
  }

  bool handOut() {
    bool any = false;
    while (!idle.empty() && !queue.empty()) {
      giveTo(UnpackTree(popMin(), prog));
      any = true;
    }
    return any;
  }

  // ---- work between ranks ----

  // Sends trees with the fewest steps to ranks that asked, while this rank
  // has more than it can start on.
  bool share() {
    bool any = false;
    for (int k = 1; k < size; ++k) {
      int peer = (rank + k + giftTurn) % size;
      if (peer == rank || !hungry[static_cast<size_t>(peer)]) continue;
      bool surplus = queue.size() >= 2 || (queue.size() == 1 && idle.empty());
      if (!surplus) break;
      hungry[static_cast<size_t>(peer)] = false;
      size_t n = std::clamp<size_t>(queue.size() / 2, 1, kMaxGift);
      std::vector<PackedTree> gift;
      for (size_t i = 0; i < n; ++i) gift.push_back(popMin());
      uint64_t seq = ++giftSeq;
      if (sorted) noticeGift(peer, seq, gift.front().Unifications);
      std::vector<uint8_t> b = message(Msg::Trees);
      PutVarint(b, seq);
      PutVarint(b, gift.size());
      for (const PackedTree& p : gift) PutBytes(b, std::string_view(reinterpret_cast<const char*>(p.data.get()), p.size));
      send(peer, Msg::Trees, std::move(b));
      any = true;
    }
    ++giftTurn;
    return any;
  }

  // Under -sorted rank 0 must know of trees in flight: the notice goes to
  // it before the trees leave, the receipt after they arrive.
  void noticeGift(int peer, uint64_t seq, int64_t fewest) {
    (void)peer;
    if (rank == 0) {
      gifted(0, seq, fewest);
      return;
    }
    std::vector<uint8_t> b = message(Msg::Notice);
    PutVarint(b, seq);
    PutSigned(b, fewest);
    send(0, Msg::Notice, std::move(b));
  }

  void gifted(int donor, uint64_t seq, int64_t fewest) {
    auto key = std::make_pair(donor, seq);
    if (!early.erase(key)) inFlight[key] = fewest;
  }
  void arrived(int donor, uint64_t seq) {
    auto key = std::make_pair(donor, seq);
    if (!inFlight.erase(key)) early.insert(key);
  }

  bool dutiesWhenIdle() {
    if (size == 1) return false;
    bool any = false;
    Clock::time_point now = Clock::now();
    if (localIdle()) {
      if (!askedAll) {
        for (int p = 0; p < size; ++p)
          if (p != rank) send(p, Msg::Hungry, message(Msg::Hungry));
        askedAll = true;
        any = true;
      }
    } else if (!queue.empty()) {
      // Behind the others: ask the rank with the fewest waiting steps for
      // some of its trees.
      int64_t mine = queue.front().Unifications;
      int best = -1;
      for (int p = 0; p < size; ++p) {
        const RankState& s = known[static_cast<size_t>(p)];
        if (p == rank || s.waiting < 2 || s.lowestWaiting + kBehind > mine) continue;
        if (best < 0 || s.lowestWaiting < known[static_cast<size_t>(best)].lowestWaiting) best = p;
      }
      if (best >= 0 && now - lastAsked[static_cast<size_t>(best)] > kAskEvery) {
        lastAsked[static_cast<size_t>(best)] = now;
        send(best, Msg::Hungry, message(Msg::Hungry));
        any = true;
      }
    }
    if (sorted && rank != 0) {
      int64_t f = state().floor;
      if (f > reportedFloor && (f == kNone || now - lastFloor > kFloorEvery)) {
        reportedFloor = f;
        lastFloor = now;
        send(0, Msg::Floor, message(Msg::Floor));
        any = true;
      }
    }
    any |= termination();
    return any;
  }

  // Passive: nothing to do and nothing more to say until a message comes.
  bool passive() const {
    return localIdle() && askedAll && (!sorted || rank == 0 || reportedFloor == kNone);
  }

  // Counted messages with a token (Safra): the token goes round the ring
  // from rank 0, adding each rank's sent-minus-received count and turning
  // black at a rank that received anything since it last passed it. A
  // white token that comes back to a passive, white rank 0 with a total
  // of 0 means every rank is passive and no message is in flight.
  bool termination() {
    if (!passive()) return false;
    if (rank == 0) {
      if (wave && !haveToken) return false;
      if (haveToken) {
        haveToken = false;
        wave = false;
        if (!tokenBlack && !black && tokenCount + counter == 0) {
          done = true;
          return true;
        }
      }
      black = false;
      wave = true;
      sendToken(1, false, 0);
      return true;
    }
    if (!haveToken) return false;
    haveToken = false;
    sendToken((rank + 1) % size, tokenBlack || black, tokenCount + counter);
    black = false;
    return true;
  }

  void sendToken(int dest, bool isBlack, int64_t count) {
    std::vector<uint8_t> b = message(Msg::Token);
    PutVarint(b, isBlack ? 1 : 0);
    PutSigned(b, count);
    send(dest, Msg::Token, std::move(b));
  }

  // ---- receiving ----

  // The next message into inbox; its sender, or -1 when none is there.
  int receive() {
    int flag = 0;
    MPI_Status st;
    MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, &st);
    if (!flag) return -1;
    int n = 0;
    MPI_Get_count(&st, MPI_BYTE, &n);
    inbox.resize(static_cast<size_t>(n));
    MPI_Recv(inbox.data(), n, MPI_BYTE, st.MPI_SOURCE, kTag, comm, MPI_STATUS_IGNORE);
    return st.MPI_SOURCE;
  }

  bool pollMpi() {
    bool any = false;
    for (int i = 0; i < 64; ++i) {
      int src = receive();
      if (src < 0) break;
      handle(src, inbox);
      any = true;
      if (done || (rank == 0 && !searching())) break;
    }
    return any;
  }

  void handle(int src, std::span<const uint8_t> msg) {
    VarintReader in(msg);
    Header h = GetHeader(in);
    known[static_cast<size_t>(src)] = h.state;
    if (rank == 0) floors[static_cast<size_t>(src)] = h.state.floor;
    if (Counted(h.kind)) {
      --counter;
      black = true;
    }
    switch (h.kind) {
      case Msg::Hungry:
        hungry[static_cast<size_t>(src)] = true;
        break;
      case Msg::Trees: {
        uint64_t seq = in.get();
        uint64_t n = in.count();
        for (uint64_t i = 0; i < n && !in.bad; ++i) push(PackedFromBytes(in.bytes()));
        askedAll = false;
        if (sorted) {
          if (rank == 0) {
            arrived(src, seq);
          } else {
            std::vector<uint8_t> b = message(Msg::Received);
            PutVarint(b, static_cast<uint64_t>(src));
            PutVarint(b, seq);
            send(0, Msg::Received, std::move(b));
            reportedFloor = std::min(reportedFloor, state().floor);
          }
        }
        break;
      }
      case Msg::Notice: {
        uint64_t seq = in.get();
        gifted(src, seq, in.getSigned());
        break;
      }
      case Msg::Received: {
        int donor = static_cast<int>(in.get());
        arrived(donor, in.get());
        break;
      }
      case Msg::Floor:
        break;
      case Msg::Solution: {
        int64_t steps = in.getSigned();
        std::span<const uint8_t> text = in.bytes();
        desk.take(steps, std::string(text.begin(), text.end()));
        break;
      }
      case Msg::Text: {
        std::span<const uint8_t> text = in.bytes();
        desk.relayText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        break;
      }
      case Msg::Ask: {
        uint64_t slot = in.get();
        std::span<const uint8_t> q = in.bytes();
        // Only the workers' coinductive questions come from other ranks.
        std::string answer = desk.relay(
            std::string_view(reinterpret_cast<const char*>(q.data()), q.size()), Answers::YesNo);
        std::vector<uint8_t> b = message(Msg::Answer);
        PutVarint(b, slot);
        PutBytes(b, answer);
        send(src, Msg::Answer, std::move(b));
        break;
      }
      case Msg::Answer: {
        uint64_t slot = in.get();
        std::span<const uint8_t> a = in.bytes();
        if (slot < slots.size()) {
          Slot& s = *slots[slot];
          std::lock_guard<std::mutex> lock(s.mu);
          s.answer = std::string(a.begin(), a.end());
          s.cv.notify_all();
        }
        break;
      }
      case Msg::Token:
        haveToken = true;
        tokenBlack = in.get() != 0;
        tokenCount = in.getSigned();
        break;
      case Msg::Stop:
        done = true;
        break;
      case Msg::Error: {
        Stop why = static_cast<Stop>(in.get());
        std::span<const uint8_t> text = in.bytes();
        Fatal(why, std::string(text.begin(), text.end()));
      }
    }
  }

  // ---- rank 0: solutions, questions, the end ----

  bool searching() const { return desk.searching(); }

  // No rank holds, works on or sends a tree with fewer steps.
  int64_t sortedBound() {
    floors[0] = state().floor;
    int64_t b = *std::min_element(floors.begin(), floors.end());
    for (const auto& [key, fewest] : inFlight) b = std::min(b, fewest);
    return b;
  }

  // ---- the end ----

  void finish() {
    if (rank == 0) {
      desk.close(false, 0);
      std::fflush(stdout);
      for (int p = 1; p < size; ++p) send(p, Msg::Stop, message(Msg::Stop));
    }
    // Idle workers end; busy ones are abandoned with the process.
    for (const workerwait& w : idle) w.in->close();
    while (std::optional<workerwait> w = workerqueue.tryRecv()) w->in->close();
    for (BigStackThread& t : threads) t.detach();
    // Whatever still arrives is dropped; every send must complete before
    // the ranks leave together.
    auto drain = [&] {
      for (int src; (src = receive()) >= 0;) {
        if (rank == 0 && !inbox.empty() && inbox[0] == static_cast<uint8_t>(Msg::Error))
          handle(src, inbox);
      }
      if (rank != 0) sendStop();
    };
    while (!sends.empty()) {
      drain();
      completeSends();
      std::this_thread::yield();
    }
    MPI_Request barrier;
    MPI_Ibarrier(comm, &barrier);
    for (int flag = 0; !flag;) {
      drain();
      MPI_Test(&barrier, &flag, MPI_STATUS_IGNORE);
      if (!flag) std::this_thread::yield();
    }
    drain();
  }

  MPI_Comm comm;
  const ProgramTable& prog;
  IdPool& ids;
  SearchOptions opts;
  const SearchOptions workerOpts = opts;
  int rank = 0;
  int size = 1;
  const int64_t workers;

  Notifier notifier;  // before the channels, which report to it
  Channel<workerwait> workerqueue;
  Channel<workerdone> results;
  Channel<CoTree> solutionsin;
  std::vector<std::unique_ptr<Channel<CoTree>>> inputs;
  std::vector<std::unique_ptr<Slot>> slots;
  CpuSlots cpu;
  std::vector<BigStackThread> threads;
  std::vector<workerwait> idle;
  std::vector<int64_t> workerSteps;  // steps of the tree each worker holds

  std::vector<PackedTree> queue;  // a heap, fewest steps in front
  std::vector<RankState> known;   // each rank as its last message told
  std::vector<bool> hungry;       // ranks that asked for trees
  std::vector<Clock::time_point> lastAsked;
  bool askedAll = false;          // every other rank knows this one is idle
  int giftTurn = 0;
  uint64_t giftSeq = 0;

  std::vector<std::unique_ptr<Outgoing>> sends;
  std::vector<uint8_t> inbox;

  // termination
  int64_t counter = 0;  // counted messages sent minus received
  bool black = false;
  bool haveToken = false;
  bool tokenBlack = false;
  int64_t tokenCount = 0;
  bool wave = false;  // rank 0: a token is on its way round
  bool done = false;

  // -sorted
  bool sorted = false;
  std::vector<int64_t> floors;  // rank 0: each rank's last reported floor
  std::map<std::pair<int, uint64_t>, int64_t> inFlight;
  std::set<std::pair<int, uint64_t>> early;  // receipts ahead of their notice
  int64_t reportedFloor = kNone;
  Clock::time_point lastFloor{};

  SolutionDesk desk{opts, 0};  // rank 0's alone

  int quiet = 0;
  std::atomic<bool> asked{false};  // a worker waits to ask rank 0
};

}  // namespace

void RunRankSearch(MPI_Comm comm, const ProgramTable& prog, IdPool& ids, const SearchOptions& opts,
                   std::optional<CoTree> start) {
  // Never freed: workers abandoned at the end may still refer to it.
  Rank* r = new Rank(comm, prog, ids, opts);
  r->run(std::move(start));
}

}  // namespace zelko
