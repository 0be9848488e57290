#include "search/linked.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cotree/serial.h"
#include "fixture.h"
#include "search/scheduler.h"

namespace zelko {
namespace {

// All lists of bits of a length: finite, or without end when the length
// is left open.
const char* kBits = "b(0). b(1). len(nil, z). len(c(X,T), s(N)) :- b(X), len(T, N).";
const char* kPaths =
    "e(a, b). e(b, c). e(c, d). e(a, d). e(d, e). e(b, e). "
    "path(X, Y, s(z)) :- e(X, Y). path(X, Y, s(N)) :- e(X, Z), path(Z, Y, N).";

void noEnter(int) {}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
    end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A tree as it arrives from another process: packed, its mark in the
// packed bytes only.
CoTree arrived(CoTree t, const ProgramTable& table) {
  if (t.packed) return t;
  PackedTree p = PackTree(t, table);
  CoTree w;
  w.Unifications = p.Unifications;
  w.packed = std::move(p.data);
  w.packedSize = p.size;
  return w;
}

class LinkedSearchTest : public SearchTest {
 protected:
  LinkedSearchTest() { opts.solutions = 1000000; }

  // zelko's own answers with one worker, sorted.
  std::vector<std::string> zelkoAnswers(Program& p, const std::string& query) {
    SearchOptions one = opts;
    one.workers = 1;
    one.threads = 1;
    one.debug = false;  // the trace's lines are no answers
    FakeTerminal term;
    workParallelDrained(p.start(query), one);
    return sortedLines(term.text());
  }

  // Two linked searches run as two ranks do, the first with the start
  // tree: an idle one is given the other's best trees, packed, until both
  // are idle at once (no tree is ever in flight). The solutions' lines,
  // sorted.
  std::vector<std::string> acrossTwo(LinkedSearch& a, LinkedSearch& b, Notifier& wake,
                                     CoTree start, const ProgramTable& table) {
    std::string found;
    auto take = [&](LinkedSearch& s) {
      for (const SearchLink::Event& e : s.takeEvents())
        if (e.solution) found += e.text;
    };
    auto give = [&](LinkedSearch& from, LinkedSearch& to) {
      bool idle = to.allIdle();
      from.watch(idle ? 4096 : 0);
      if (!idle) return false;
      std::vector<CoTree> gift = from.takeBest(4);
      for (CoTree& t : gift) to.push(arrived(std::move(t), table));
      return !gift.empty();
    };
    a.push(std::move(start));
    for (;;) {
      uint64_t seen = wake.generation();
      take(a);
      take(b);
      bool moved = give(a, b) || give(b, a);
      if (!moved && a.allIdle() && b.allIdle()) break;
      if (!moved) wake.waitPastFor(seen, std::chrono::milliseconds(1));
    }
    a.watch(0);
    b.watch(0);
    return sortedLines(found);
  }
};

// Whatever part of the core a setting reaches (the shared queue alone, own
// heaps, packing, the step bound, the trace), linked searches that pass
// trees between them find what zelko finds; out of work they wait, and
// take more.
TEST_F(LinkedSearchTest, FindsWhatZelkoFindsAndWaitsOutOfWork) {
  struct Case {
    const char* name;
    const char* program;
    const char* query;
    int64_t workers;
    bool sorted;
    bool debug;
    bool packed;
    int64_t maxsubstitutions;
  };
  const Case kCases[] = {
      {"one worker", kBits, "len(L, s(s(s(s(s(z))))))", 1, false, false, false, 0},
      {"own heaps", kPaths, "path(X, Y, N), path(Y, Z, M)", 4, false, false, false, 0},
      {"packed", kBits, "len(L, s(s(s(s(s(s(z)))))))", 4, false, false, true, 0},
      {"sorted", kPaths, "path(a, Y, N), path(Y, Z, M)", 2, true, false, false, 0},
      {"debug", kBits, "len(L, s(s(s(z))))", 2, false, true, false, 0},
      {"step bound", kBits, "len(L, N)", 3, false, false, false, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    opts.sorted = c.sorted;
    opts.debug = c.debug;
    opts.maxsubstitutions = c.maxsubstitutions;
    opts.packfrom = c.packed ? 0 : int64_t(64) << 20;
    Program p(c.program);
    std::vector<std::string> expected = zelkoAnswers(p, c.query);
    ASSERT_GT(expected.size(), 5u);
    opts.workers = c.workers;
    opts.threads = 0;
    Query goals = p.goals(c.query);
    ProgramTable table(p.tmap(), goals);
    Notifier wake;
    LinkedSearch a(opts, table, wake);
    LinkedSearch b(opts, table, wake);
    a.start(noEnter);
    b.start(noEnter);
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(acrossTwo(a, b, wake, NewStartCoTree(goals, p.tmap()), table), expected)
          << "run " << run;
      EXPECT_EQ(a.idleCount(), c.workers);
      EXPECT_EQ(b.idleCount(), c.workers);
    }
    a.closeJoined();
    b.closeJoined();
  }
}

// While paused no worker starts a tree: one pushed then stays where it is,
// as the standing tells, and a search without end finds nothing more until
// it resumes.
TEST_F(LinkedSearchTest, PauseHoldsEveryWorker) {
  for (int64_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    opts.workers = workers;
    opts.threads = 0;
    Program p(kBits);
    Query goals = p.goals("len(L, N)");
    ProgramTable table(p.tmap(), goals);
    Notifier wake;
    LinkedSearch s(opts, table, wake);
    s.start(noEnter);
    s.pause(true);
    s.push(NewStartCoTree(goals, p.tmap()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LinkedSearch::Standing st = s.standing();
    EXPECT_EQ(st.waiting, 1u);
    EXPECT_EQ(st.lowestWaiting, 0);
    EXPECT_EQ(st.floor, 0);
    EXPECT_FALSE(s.allIdle());
    EXPECT_EQ(s.idleCount(), workers);

    auto solutions = [&] {
      size_t n = 0;
      for (const SearchLink::Event& e : s.takeEvents()) n += e.solution;
      return n;
    };
    s.pause(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.pause(true);
    EXPECT_GT(solutions(), 0u);
    // The steps under way when it paused end and hand over what they found.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    solutions();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(solutions(), 0u);
    s.pause(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(solutions(), 0u);
    s.closeJoined();
  }
}

}  // namespace
}  // namespace zelko
