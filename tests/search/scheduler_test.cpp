#include "search/scheduler.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "cotree/observer.h"
#include "fixture.h"

namespace zelko {
namespace {

const char* kNat = "nat(z). nat(s(X)) :- nat(X).";
const char* kAbc = "p(a). p(b). p(c).";
// Four single steps to a solution with 4 expansions.
const char* kFinite = "p0(f(Y)) :- p1(Y). p1(f(Y)) :- p2(Y). p2(f(Y)) :- p3(Y). p3(z).";
// g(b) is found after 1 step but arrives after g(f(f(f(z)))) with 4: the
// tree without g's candidate has 0 steps and goes first, and its worker
// follows the single chain alone.
const std::string kLate = std::string("g(X) :- p0(X). g(b). ") + kFinite;
// All lists of three bits: a finite search with eight solutions.
const char* kBits = "b(0). b(1). len(nil, z). len(c(X,T), s(N)) :- b(X), len(T, N).";

const std::string Q = "number of requested solutions reached; continue [y/n/number]? ";

class SchedulerTest : public SearchTest {
 protected:
  // The whole text the search wrote, answers shown as "<answer>".
  std::string search(const std::string& program, const std::string& query,
                     std::vector<std::string> answers = {}) {
    Program p(program);
    CoTree start = p.start(query);
    FakeTerminal term(std::move(answers));
    workParallelDrained(std::move(start), opts);
    return term.text();
  }
};

TEST_F(SchedulerTest, OneWorkerRunsAreExact) {
  struct Case {
    const char* name;
    std::string program;
    const char* query;
    int64_t solutions;
    std::vector<std::string> answers;
    std::string expected;
  };
  const Case kCases[] = {
      // Equal counts leave the heap as a, c, b; the search then ends by
      // itself, also when the last idle record comes after the last solution.
      {"exhausted",
       kAbc,
       "p(X)",
       0,
       {},
       "solution: 1 p(a)\n" + Q + "solution: 1 p(c)\n" + Q + "solution: 1 p(b)\n" + Q},
      {"stopped", kAbc, "p(X)", 0, {"n"}, "solution: 1 p(a)\n" + Q + "<n>"},
      {"stopped upper case",
       kAbc,
       "p(X)",
       0,
       {"y", "N"},
       "solution: 1 p(a)\n" + Q + "<y>solution: 1 p(c)\n" + Q + "<N>"},
      {"number answer",
       kNat,
       "nat(X)",
       2,
       {"3", "n"},
       "solution: 1 nat(z)\nsolution: 2 nat(s(z))\n" + Q +
           "<3>solution: 3 nat(s(s(z)))\nsolution: 4 nat(s(s(s(z))))\nsolution: 5 "
           "nat(s(s(s(s(z)))))\n" +
           Q + "<n>"},
      {"yes keeps the bound",
       kNat,
       "nat(X)",
       2,
       {"y", "n"},
       "solution: 1 nat(z)\nsolution: 2 nat(s(z))\n" + Q +
           "<y>solution: 3 nat(s(s(z)))\nsolution: 4 nat(s(s(s(z))))\n" + Q + "<n>"},
      {"zero asks every time",
       kNat,
       "nat(X)",
       1,
       {"0", "", "n"},
       "solution: 1 nat(z)\n" + Q + "<0>solution: 2 nat(s(z))\n" + Q +
           "<>solution: 3 nat(s(s(z)))\n" + Q + "<n>"},
      {"negative answer ends", kNat, "nat(X)", 1, {"-1"}, "solution: 1 nat(z)\n" + Q + "<-1>"},
      {"negative bound does nothing", kNat, "nat(X)", -1, {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    opts.solutions = c.solutions;
    EXPECT_EQ(search(c.program, c.query, c.answers), c.expected);
  }
}

TEST_F(SchedulerTest, HugeNumberAnswerDoesNotWrapRound) {
  opts.solutions = 1;
  // solutions + n would overflow; the bound saturates, so the search goes on
  // (and here ends by itself) instead of stopping at a negative bound.
  std::string out = search(kAbc, "p(X)", {"9223372036854775807"});
  EXPECT_EQ(out,
            "solution: 1 p(a)\n" + Q + "<9223372036854775807>solution: 1 p(c)\nsolution: 1 p(b)\n");
}

TEST_F(SchedulerTest, MaxSubstitutionsDropsBatchesAndSolutions) {
  opts.maxsubstitutions = 2;
  // The batch of 3-step trees is dropped whole: the search ends.
  EXPECT_EQ(search(kNat, "nat(X)"), "solution: 1 nat(z)\n" + Q + "solution: 2 nat(s(z))\n" + Q);
  // A solution with 4 steps is counted, so the question comes, but not printed.
  opts.solutions = 1;
  EXPECT_EQ(search(kFinite, "p0(X)"), Q);
}

TEST_F(SchedulerTest, SortedPrintsInAscendingSteps) {
  opts.solutions = 10;
  EXPECT_EQ(search(kLate, "g(X)"), "solution: 4 g(f(f(f(z))))\nsolution: 1 g(b)\n");
  opts.sorted = true;
  EXPECT_EQ(search(kLate, "g(X)"), "solution: 1 g(b)\nsolution: 4 g(f(f(f(z))))\n");
}

TEST_F(SchedulerTest, BenchmarkPrintsNothingAndStopsAtTheBound) {
  opts.benchmark = true;
  opts.solutions = 2;
  EXPECT_EQ(search(kNat, "nat(X)"), "");
  opts.solutions = 0;
  EXPECT_EQ(search(kAbc, "p(X)"), "");
}

TEST_F(SchedulerTest, DebugTracesEveryPush) {
  opts.debug = true;
  opts.solutions = 10;
  EXPECT_EQ(search("p(a). p(b).", "p(X)"),
            "added to search queue:  1   p(a)\n\np(a)\nsearch queue length:  1\n"
            "added to search queue:  1   p(b)\n\np(b)\nsearch queue length:  2\n"
            "solution: 1 p(a)\nsolution: 1 p(b)\n");
}

TEST_F(SchedulerTest, WorkersBelowOneRunAsOne) {
  opts.workers = 0;
  opts.solutions = 10;
  EXPECT_EQ(search(kAbc, "p(X)"), "solution: 1 p(a)\nsolution: 1 p(c)\nsolution: 1 p(b)\n");
}

// Which threads the steps of a search ran on.
class StepThreads : public SearchObserver {
 public:
  std::set<std::thread::id> ids;
  void chosen(const CoTree&, const OpenNode&) override { ids.insert(std::this_thread::get_id()); }
  void applying(const CoTree&, size_t, const TermMap&) override {}
  void expanded(std::vector<CoTree>&) override {}
  void dropped(const CoTree&, Drop) override {}
  void pushed(const CoTree&, size_t) override {}
  void solution(const CoTree&, bool) override {}
  bool enough() override { return false; }
};

// One worker's steps run in the caller's thread: no hand-off per step, and
// no second thread spinning while it waits for the other.
TEST_F(SchedulerTest, OneWorkerStepsInTheCallersThread) {
  Program p(kBits);
  CoTree start = p.start("len(L, s(s(s(z))))");
  FakeTerminal term;
  opts.solutions = 100;
  StepThreads steps;
  workParallelDrained(std::move(start), opts, &steps);
  EXPECT_EQ(steps.ids, std::set<std::thread::id>{std::this_thread::get_id()});
  std::string text = term.text();
  size_t found = 0;
  for (size_t at = text.find("solution:"); at != std::string::npos; at = text.find("solution:", at + 1))
    ++found;
  EXPECT_EQ(found, 8u);
}

// Trees that wait packed in a long queue come back as they were: the same
// lines, Ids included, as a search that keeps them whole.
TEST_F(SchedulerTest, PackedQueueChangesNothing) {
  opts.solutions = 100000;
  opts.sorted = true;
  // Whole trees only; every tree packed from the start; packing from a
  // budget the queue passes midway, so packed and whole trees wait side by
  // side. The first is the reference.
  struct Case {
    bool templates;
    int64_t packfrom;
  };
  std::string whole;
  for (Case c : {Case{false, 0}, Case{true, 0}, Case{true, int64_t(64) << 10}}) {
    SCOPED_TRACE(c.packfrom);
    opts.packfrom = c.packfrom;
    Program p(kBits);
    CoTree start = p.start("len(L, s(s(s(s(s(s(s(s(s(s(s(s(s(z))))))))))))))");
    FakeTerminal term;
    workParallelDrained(std::move(start), opts, nullptr, c.templates ? &p.compiled.tmap : nullptr);
    if (!c.templates) {
      whole = term.text();
      EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 8192);
    } else {
      EXPECT_EQ(term.text(), whole);
    }
  }
}

// The solution lines of a run, sorted, and how many questions came.
std::pair<std::vector<std::string>, size_t> answerSet(const std::string& text) {
  std::vector<std::string> lines;
  size_t questions = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, Q.size(), Q) == 0) {
      ++questions;
      pos += Q.size();
      continue;
    }
    if (text[pos] == '<') {  // an answer read
      pos = text.find('>', pos) + 1;
      continue;
    }
    size_t end = text.find('\n', pos);
    EXPECT_NE(end, std::string::npos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return {lines, questions};
}

TEST_F(SchedulerTest, ParallelRunsFindTheSameSolutions) {
  const std::string query = "len(L, s(s(s(z))))";
  auto [expected, questions] = answerSet(search(kBits, query));
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(questions, 8u);
  EXPECT_EQ(expected.front(), "solution: 7 len(c(0,c(0,c(0,nil))),s(s(s(z))))");
  opts.workers = 8;
  opts.threads = 0;
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    auto [got, asked] = answerSet(search(kBits, query));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(asked, 8u);
  }
}

// Several workers keep the trees they make in heaps of their own and give
// them to the shared queue only for balance; whatever the settings that
// reach those heaps (the step bound drops batches there, packed trees wait
// there, fewer compute slots than workers), a finite search finds what one
// worker finds.
TEST_F(SchedulerTest, SeveralWorkersFindWhatOneFinds) {
  const char* kPaths =
      "e(a, b). e(b, c). e(c, d). e(a, d). e(d, e). e(b, e). "
      "path(X, Y, s(z)) :- e(X, Y). path(X, Y, s(N)) :- e(X, Z), path(Z, Y, N).";
  struct Case {
    const char* name;
    const char* program;
    const char* query;
    int64_t maxsubstitutions;
    int64_t threads;  // of 8 workers
    bool packed;
  };
  const Case kCases[] = {
      {"plain", kBits, "len(L, s(s(s(s(s(s(z)))))))", 0, 0, false},
      {"paths", kPaths, "path(X, Y, N), path(Y, Z, M)", 0, 0, false},
      {"step bound", kBits, "len(L, N)", 20, 0, false},
      {"packed", kBits, "len(L, s(s(s(s(s(s(z)))))))", 0, 0, true},
      {"two slots", kPaths, "path(a, Y, N), path(Y, Z, M)", 0, 2, false},
  };
  auto run = [&](const Case& c) {
    Program p(c.program);
    CoTree start = p.start(c.query);
    FakeTerminal term;
    workParallelDrained(std::move(start), opts, nullptr, c.packed ? &p.compiled.tmap : nullptr);
    return answerSet(term.text()).first;
  };
  opts.solutions = 1000000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    opts.maxsubstitutions = c.maxsubstitutions;
    opts.packfrom = c.packed ? 0 : int64_t(64) << 20;
    opts.workers = 1;
    opts.threads = 1;
    std::vector<std::string> expected = run(c);
    ASSERT_GT(expected.size(), 5u);
    opts.workers = 8;
    opts.threads = c.threads;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(run(c), expected) << "run " << i;
  }
}

// With several workers each continue question comes after exactly the
// requested number of solutions since the one before, however the workers
// hold and hand over their solutions, and nothing follows the answer that
// ends the search.
TEST_F(SchedulerTest, SeveralWorkersAskAfterExactlyTheRequestedSolutions) {
  // Every list of bits: solutions without end, found by all workers at once.
  const char* kLists = "b(0). b(1). l(nil). l(c(X, T)) :- b(X), l(T).";
  struct Case {
    int64_t solutions;
    std::vector<std::string> answers;  // the last one ends the search
    std::vector<size_t> lines;         // solutions printed before each question
  };
  const Case kCases[] = {
      {5, {"n"}, {5}},
      {5, {"3", "n"}, {5, 3}},
      {40, {"y", "-1"}, {40, 40}},  // more than a worker holds at once
      {0, {"y", "y", "n"}, {1, 1, 1}},
  };
  opts.workers = 8;
  opts.threads = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE("solutions " + std::to_string(c.solutions));
    opts.solutions = c.solutions;
    for (int run = 0; run < 10; ++run) {
      std::string out = search(kLists, "l(L)", c.answers);
      std::vector<size_t> counted;
      size_t from = 0;
      for (size_t q; (q = out.find(Q, from)) != std::string::npos; from = q + Q.size()) {
        std::string part = out.substr(from, q - from);
        size_t n = 0;
        for (size_t at = 0; (at = part.find("solution: ", at)) != std::string::npos; ++at) ++n;
        counted.push_back(n);
      }
      EXPECT_EQ(counted, c.lines) << "run " << run;
      EXPECT_EQ(out.substr(from), "<" + c.answers.back() + ">") << "run " << run;
    }
  }
}

// While the continue question waits for its answer, no worker goes on
// computing: after its first solution the search grows without end and
// finds nothing more, so workers with trees of their own would burn their cores until
// the answer came.
TEST_F(SchedulerTest, NoWorkerComputesWhileTheQuestionWaits) {
  opts.workers = 8;
  opts.threads = 0;
  opts.solutions = 1;
  std::string deep = "z";
  for (int i = 0; i < 30; ++i) deep = "s(" + deep + ")";
  // Lists of 30 bits are far beyond reach; the solution takes a few steps,
  // by which time the other branch has spread over the workers.
  Program p(std::string(kBits) + kFinite + " deep(" + deep +
            "). g(X) :- p0(X). g(L) :- len(L, N), deep(N).");
  CoTree start = p.start("g(X)");
  auto cpuSeconds = [] {
    struct rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  double used = -1;
  SetTerminal([](std::string_view) {},
              [&](std::string& line) {
                // Some time for the workers to reach the lock; then measure.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                double before = cpuSeconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                used = cpuSeconds() - before;
                line = "n";
                return true;
              });
  workParallelDrained(std::move(start), opts);
  SetTerminal(nullptr, nullptr);
  EXPECT_GE(used, 0);
  EXPECT_LT(used, 0.1) << "CPU seconds used while the question waited 0.4 s";
}

TEST_F(SchedulerTest, ParallelStopLeavesNoTaskBehind) {
  opts.workers = 8;
  opts.threads = 3;
  for (int run = 0; run < 20; ++run) {
    std::string out = search(kNat, "nat(X)", {"y", "y", "n"});
    auto [lines, asked] = answerSet(out);
    EXPECT_EQ(asked, 3u);
    EXPECT_EQ(lines.size(), 3u);
  }
}

// Once the continue question is answered n (or a number that ends the
// bound), nothing more is asked or written, though busy workers still reach
// their coinductive questions.
TEST_F(SchedulerTest, NothingIsAskedAfterTheSearchEnds) {
  const char* kStreams =
      ":- coinductive(bits/1). bit(0). bit(1). bits(nil). bits(cons(B, T)) :- bit(B), bits(T).";
  opts.workers = 16;
  opts.threads = 0;
  for (int run = 0; run < 40; ++run) {
    const std::string stopAnswer = run % 2 ? "-5" : "n";
    SCOPED_TRACE(stopAnswer + " in run " + std::to_string(run));
    Program p(kStreams);
    CoTree start = p.start("bits(X), bits(Y)");
    std::vector<std::string> writes;
    size_t stop = 0;  // index of the write the n answered
    SetTerminal([&](std::string_view t) { writes.emplace_back(t); },
                [&](std::string& line) {
                  line = writes.back() == Q ? stopAnswer : "y";
                  if (line == stopAnswer && stop == 0) stop = writes.size();
                  return true;
                });
    workParallelDrained(std::move(start), opts);
    SetTerminal(nullptr, nullptr);
    ASSERT_NE(stop, 0u);
    EXPECT_EQ(writes.size(), stop) << "after the n: " << writes[stop].substr(0, 80);
  }
}

}  // namespace
}  // namespace zelko
