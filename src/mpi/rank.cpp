#include "mpi/rank.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cotree/serial.h"
#include "mpi/outbox.h"
#include "mpi/rankworkers.h"
#include "mpi/remoteterm.h"
#include "mpi/rest.h"
#include "mpi/sortedfloors.h"
#include "mpi/stealing.h"
#include "mpi/tokenring.h"
#include "mpi/wire.h"
#include "search/channel.h"
#include "search/desk.h"
#include "term/limits.h"

namespace zelko {
namespace {

int rankOf(MPI_Comm c) {
  int r = 0;
  MPI_Comm_rank(c, &r);
  return r;
}
int sizeOf(MPI_Comm c) {
  int n = 1;
  MPI_Comm_size(c, &n);
  return n;
}

std::string_view asText(std::span<const uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// With ZELKO_MPI_COUNTS set (bench/mpi), one line of a rank's messages on
// standard error.
void ReportCounts(int rank, const Outbox& out, const Stealing& steal) {
  if (!std::getenv("ZELKO_MPI_COUNTS")) return;
  auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::fprintf(stderr,
               "counts rank %d hungry %llu trees %llu other %llu treesin %llu spells %llu "
               "idleasks %llu\n",
               rank, n(out.sent(Msg::Hungry)), n(out.sent(Msg::Trees)),
               n(out.sent(Msg::Token) + out.sent(Msg::Solution) + out.sent(Msg::Text) +
                 out.sent(Msg::Floor)),
               n(steal.treesIn), n(steal.spells), n(steal.idleAsks));
}

// The main thread of a rank: it alone calls MPI, and no tree passes
// through it but those that move between ranks. Its workers share their
// queue (RankWorkers); it answers other ranks' requests for trees, asks
// for trees when idle or behind, and on rank 0 keeps the solution desk.
class Rank {
 public:
  Rank(MPI_Comm comm, const ProgramTable& prog, IdPool& ids, const SearchOptions& o)
      : comm(comm),
        prog(prog),
        ids(ids),
        opts(o),
        rank(rankOf(comm)),
        size(sizeOf(comm)),
        out(comm),
        inbox(comm),
        header([this](Msg m) { return message(m); }),
        ring(rank, size, out, header),
        floors(rank, size, out, header),
        remote(std::max<int64_t>(opts.workers, 1), out, header),
        pool(opts, notifier),
        steal(rank, size, out, header, prog),
        sorted(opts.sorted && !opts.benchmark) {}

  void run(std::optional<CoTree> start) {
    if (rank != 0) remote.route(comm, notifier);
    ids.wakeOnNeed(&notifier);
    // While the continue question waits, no rank starts a tree: the run
    // stands still, as zelko's workers wait at the question.
    if (rank == 0 && size > 1)
      desk.onQuestion([this](bool asking) {
        pool.pause(asking);
        for (int p = 1; p < size; ++p)
          out.send(p, asking ? Msg::Pause : Msg::Resume, message(asking ? Msg::Pause : Msg::Resume));
        out.complete();
      });
    pool.start(RemoteTerminal::bind, prog);
    if (start) pool.push(std::move(*start));
    while (!done) {
      bool progress = pollLocal();
      // A question answered there may have ended the search: nothing more
      // is taken in then, not even a question passed on.
      if (rank == 0 && !desk.searching()) break;
      progress |= pollMpi();
      if (done || (rank == 0 && !desk.searching())) break;
      pool.watch(static_cast<int64_t>(steal.keep()));
      progress |= steal.share(pool, sorted ? &floors : nullptr);
      if (rank != 0) {
        progress |= remote.sendAsks();
        progress |= remote.sendStop();
      }
      progress |= dutiesWhenIdle();
      progress |= ids.serve();
      out.complete();
      if (rank == 0 && sorted) desk.printHeld(floors.bound(state().floor));
      if (progress)
        rest.busy();
      else
        rest.wait(ids.wanted() || remote.asked(), localIdle(), pool.paused());
    }
    finish();
  }

 private:
  RankState state() const {
    RankState s = pool.state();
    s.floor = std::min(s.floor, unsent);
    return s;
  }

  std::vector<uint8_t> message(Msg m) const {
    std::vector<uint8_t> b;
    PutHeader(b, m, state());
    return b;
  }

  // ---- local workers ----

  bool pollLocal() {
    std::vector<RankWorkers::Event> events = pool.takeEvents();
    // Until they are sent, these solutions hold the floor down (-sorted).
    for (const RankWorkers::Event& e : events)
      if (e.solution) unsent = std::min(unsent, e.steps);
    if (!events.empty() && rank != 0) remote.flush();
    // Elsewhere than on rank 0 the solutions that follow each other go in
    // one message (perm_9 finds hundreds of thousands).
    size_t from = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      RankWorkers::Event& e = events[i];
      if (e.solution) {
        if (rank == 0) desk.take(e.steps, std::move(e.text));
        if (rank == 0 && !desk.searching()) break;
        continue;
      }
      if (rank != 0) sendSolutions(std::span(events).subspan(from, i - from));
      from = i + 1;
      writeText(std::move(e.text));
    }
    if (rank != 0) sendSolutions(std::span(events).subspan(from));
    unsent = kNone;
    return !events.empty();
  }

  void sendSolutions(std::span<const RankWorkers::Event> found) {
    if (found.empty()) return;
    std::vector<uint8_t> b = message(Msg::Solution);
    PutVarint(b, found.size());
    for (const RankWorkers::Event& e : found) {
      PutSigned(b, e.steps);
      PutBytes(b, e.text);
    }
    out.send(0, Msg::Solution, std::move(b));
  }

  void writeText(std::string text) {
    if (rank == 0) desk.relayText(text);
    else remote.sendText(std::move(text));
  }

  bool localIdle() const { return pool.allIdle(); }

  bool dutiesWhenIdle() {
    if (size == 1) return false;
    bool any = steal.ask(localIdle(), state());
    if (sorted) any |= floors.report(state().floor);
    // Passive: nothing to do and nothing more to say until a message comes.
    if (localIdle() && steal.idleTold() && (!sorted || floors.quiet())) any |= ring.step(done);
    return any;
  }

  // ---- receiving ----

  bool pollMpi() {
    bool any = false;
    for (int i = 0; i < 64; ++i) {
      int src = inbox.receive();
      if (src < 0) break;
      handle(src, inbox.data);
      any = true;
      if (done || (rank == 0 && !desk.searching())) break;
    }
    return any;
  }

  void handle(int src, std::span<const uint8_t> msg) {
    VarintReader in(msg);
    Header h = GetHeader(in);
    steal.heard(src, h.state);
    if (rank == 0) floors.heard(src, h.state.floor);
    if (Counted(h.kind)) ring.received();
    switch (h.kind) {
      case Msg::Hungry:
        steal.hungryAt(src);
        break;
      case Msg::Trees: {
        uint64_t seq = in.get();
        uint64_t n = in.count();
        for (uint64_t i = 0; i < n && !in.bad; ++i)
          pool.push(AsWaiting(PackedFromBytes(in.bytes())));
        steal.gotTrees();
        steal.treesIn += n;
        if (sorted) floors.arrivedHere(src, seq, state().floor);
        break;
      }
      case Msg::Notice: {
        uint64_t seq = in.get();
        floors.gifted(src, seq, in.getSigned());
        break;
      }
      case Msg::Received: {
        int donor = static_cast<int>(in.get());
        floors.arrived(donor, in.get());
        break;
      }
      case Msg::Floor:
        break;
      case Msg::Solution:
        for (uint64_t n = in.count(); n > 0 && !in.bad && desk.searching(); --n) {
          int64_t steps = in.getSigned();
          desk.take(steps, std::string(asText(in.bytes())));
        }
        break;
      case Msg::Text:
        desk.relayText(asText(in.bytes()));
        break;
      case Msg::Ask: {
        uint64_t slot = in.get();
        // Only the workers' coinductive questions come from other ranks.
        std::string answer = desk.relay(asText(in.bytes()), Answers::YesNo);
        std::vector<uint8_t> b = message(Msg::Answer);
        PutVarint(b, slot);
        PutBytes(b, answer);
        out.send(src, Msg::Answer, std::move(b));
        break;
      }
      case Msg::Answer: {
        uint64_t slot = in.get();
        remote.answer(slot, std::string(asText(in.bytes())));
        break;
      }
      case Msg::Token: {
        bool isBlack = in.get() != 0;
        ring.token(isBlack, in.getSigned());
        break;
      }
      case Msg::Stop:
        done = true;
        break;
      case Msg::Pause:
      case Msg::Resume:
        pool.pause(h.kind == Msg::Pause);
        break;
      case Msg::Error: {
        Stop why = static_cast<Stop>(in.get());
        Fatal(why, std::string(asText(in.bytes())));
      }
    }
  }

  // ---- the end ----

  void finish() {
    ReportCounts(rank, out, steal);
    if (rank == 0) {
      desk.close(false, 0);
      std::fflush(stdout);
      for (int p = 1; p < size; ++p) out.send(p, Msg::Stop, message(Msg::Stop));
    }
    pool.close();
    // Whatever still arrives is dropped but a run-time stop; every send
    // must complete before the ranks leave together.
    auto drain = [&] {
      for (int src; (src = inbox.receive()) >= 0;)
        if (rank == 0 && inbox.is(Msg::Error)) handle(src, inbox.data);
      if (rank != 0) remote.sendStop();
    };
    while (!out.empty()) {
      drain();
      out.complete();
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
  const SearchOptions opts;
  const int rank;
  const int size;
  Notifier notifier;  // before the workers' channels, which report to it
  Outbox out;
  Inbox inbox;
  TokenRing::Header header;
  TokenRing ring;
  SortedFloors floors;
  RemoteTerminal remote;
  RankWorkers pool;
  Stealing steal;
  const bool sorted;
  bool done = false;
  int64_t unsent = kNone;  // the fewest steps of solutions taken, not yet sent
  Rest rest{notifier};
  SolutionDesk desk{opts, 0};  // rank 0's alone
};

}  // namespace

void RunRankSearch(MPI_Comm comm, const ProgramTable& prog, IdPool& ids, const SearchOptions& opts,
                   std::optional<CoTree> start) {
  // Never freed: workers abandoned at the end may still refer to it.
  Rank* r = new Rank(comm, prog, ids, opts);
  r->run(std::move(start));
}

}  // namespace zelko
