#include "search/worker.h"

#include <atomic>
#include <memory>
#include <thread>
#include <optional>
#include <variant>

#include "fixture.h"
#include "search/thread.h"

namespace zelko {
namespace {

const char* kNat = "nat(z). nat(s(X)) :- nat(X).";
// Each step leaves exactly one tree that can still be solved, for ever.
const char* kChain = "n(s(X)) :- n(X).";
// Four single steps, then solved.
const char* kFinite = "p0(f(Y)) :- p1(Y). p1(f(Y)) :- p2(Y). p2(f(Y)) :- p3(Y). p3(z).";

// One worker on its own big-stack thread, driven by the test as the
// scheduler would drive it.
class WorkerHarness {
 public:
  explicit WorkerHarness(const SearchOptions& opts)
      : idle(1, &notifier), out(1, &notifier), solutions(1, &notifier), in(0), thread([this, opts] {
          Worker(0, WorkerQueues{&idle, &in, &out, &solutions}, nullptr, opts);
        }) {}
  ~WorkerHarness() {
    in.close();
    thread.join();
  }

  // What one tree handed over leads to: a solution or a batch, then the
  // idle record.
  std::variant<CoTree, workerdone> run(CoTree t) {
    EXPECT_TRUE(in.send(std::move(t)));
    std::optional<std::variant<CoTree, workerdone>> result;
    WaitAny(notifier, [&] {
      if (auto s = solutions.tryRecv())
        result.emplace(std::move(*s));
      else if (auto d = out.tryRecv())
        result.emplace(std::move(*d));
      return result.has_value();
    });
    std::optional<workerwait> w = idle.recv();
    EXPECT_TRUE(w.has_value());
    EXPECT_EQ(w->id, 0);
    EXPECT_EQ(w->in, &in);
    EXPECT_EQ(idle.size(), 0u);
    EXPECT_EQ(solutions.size() + out.size(), 0u);  // one message per tree
    return std::move(*result);
  }

  workerdone batch(CoTree t) {
    auto r = run(std::move(t));
    EXPECT_TRUE(std::holds_alternative<workerdone>(r));
    if (!std::holds_alternative<workerdone>(r)) return {};
    return std::move(std::get<workerdone>(r));
  }

 private:
  Notifier notifier;
  Channel<workerwait> idle;
  Channel<workerdone> out;
  Channel<CoTree> solutions;
  Channel<CoTree> in;
  BigStackThread thread;
};

using WorkerTest = SearchTest;

TEST_F(WorkerTest, SolvedTreeComesBackAsItIs) {
  Program p("p(a).");
  FakeTerminal term;
  WorkerHarness w(opts);
  auto r = w.run(p.start("p(a)"));
  ASSERT_TRUE(std::holds_alternative<CoTree>(r));
  EXPECT_EQ(std::get<CoTree>(r).Unifications, 0);
  EXPECT_EQ(term.text(), "");
}

TEST_F(WorkerTest, NoOpenGoalGivesAnEmptyBatch) {
  Program p("p(a).");
  WorkerHarness w(opts);
  workerdone d = w.batch(p.start("q(a)"));
  EXPECT_EQ(d.id, 0);
  EXPECT_TRUE(d.cotrees.empty());
}

TEST_F(WorkerTest, BatchHoldsTheSolvableExpansionsInOrder) {
  Program p(kNat);
  WorkerHarness w(opts);
  workerdone d = w.batch(p.start("nat(X)"));
  ASSERT_EQ(d.cotrees.size(), 2u);
  EXPECT_EQ(d.cotrees[0].Unifications, 1);
  EXPECT_EQ(prettyString(d.cotrees[0].Query, gpidmap), "nat(z)\n");
  EXPECT_TRUE(isSolved(d.cotrees[0].Tree));
  EXPECT_EQ(d.cotrees[1].Unifications, 1);
  EXPECT_FALSE(isSolved(d.cotrees[1].Tree));
}

TEST_F(WorkerTest, GoesOnAloneTenTimesThenHandsBack) {
  Program p(kChain);
  WorkerHarness w(opts);
  workerdone d = w.batch(p.start("n(Y)"));
  ASSERT_EQ(d.cotrees.size(), 1u);
  EXPECT_EQ(d.cotrees[0].Unifications, 11);
  // The counter was reset by the hand-back: another eleven steps.
  workerdone e = w.batch(std::move(d.cotrees[0]));
  ASSERT_EQ(e.cotrees.size(), 1u);
  EXPECT_EQ(e.cotrees[0].Unifications, 22);
}

TEST_F(WorkerTest, LoopCounterLastsAcrossTrees) {
  Program p(std::string(kFinite) + " " + kChain);
  WorkerHarness w(opts);
  // Four single steps alone, then solved: the counter stands at 4.
  auto r = w.run(p.start("p0(X)"));
  ASSERT_TRUE(std::holds_alternative<CoTree>(r));
  EXPECT_EQ(std::get<CoTree>(r).Unifications, 4);
  EXPECT_EQ(prettyString(std::get<CoTree>(r).Query, gpidmap), "p0(f(f(f(z))))\n");
  // So only six more alone; the seventh single tree is handed back.
  workerdone d = w.batch(p.start("n(Y)"));
  ASSERT_EQ(d.cotrees.size(), 1u);
  EXPECT_EQ(d.cotrees[0].Unifications, 7);
}

TEST_F(WorkerTest, CoinductiveQuestionAndAnswers) {
  struct Case {
    const char* answer;  // nullptr: end of input
    bool expanded;
  };
  const Case kCases[] = {{"n", false}, {"N", false}, {" n ", false}, {"no", true},
                         {"y", true},  {"", true},   {nullptr, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer ? c.answer : "(end of input)");
    // s -> 2, a -> 3, b -> 4; query X -> 5.
    Program p(":- coinductive(s/1). s(a). s(b).");
    CoTree t = p.start("s(X)");
    FakeTerminal term(c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});
    WorkerHarness w(opts);
    workerdone d = w.batch(std::move(t));
    EXPECT_EQ(d.cotrees.size(), c.expanded ? 2u : 0u);
    ASSERT_FALSE(term.writes.empty());
    EXPECT_EQ(term.writes[0],
              "expand coinductive node s(v5) in p0->[s(v5)?] with each substitution from list "
              "[{v5 -> a} {v5 -> b}] [y/n]?\n");
  }
}

TEST_F(WorkerTest, NoCoinductiveQuestionUnderBenchmark) {
  opts.benchmark = true;
  Program p(":- coinductive(s/1). s(a). s(b).");
  FakeTerminal term({"n"});
  WorkerHarness w(opts);
  workerdone d = w.batch(p.start("s(X)"));
  EXPECT_EQ(d.cotrees.size(), 2u);
  EXPECT_EQ(term.text(), "");
}

TEST_F(WorkerTest, GroundAndChangedRootReports) {
  struct Case {
    const char* program;
    const char* query;
    bool ground, subst;
    const char* printed;
  };
  const Case kCases[] = {
      // nat -> 2, z -> 3, s -> 4, X -> 5; query X -> 6, its fresh copy's
      // variable in the second tree v13.
      {kNat, "nat(X)", true, false, "ground tree root: nat(z)\n\n"},
      {kNat, "nat(X)", false, true,
       "root with new substitution: nat(z)\n\nroot with new substitution: nat(s(v13))\n\n"},
      {kNat, "nat(X)", true, true,
       "ground tree root: nat(z)\n\nroot with new substitution: nat(z)\n\n"
       "root with new substitution: nat(s(v13))\n\n"},
      // The query was ground already: no new binding, nothing to report.
      {"r(a) :- t(Y). t(b).", "r(a)", true, true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.query) + (c.ground ? " ground" : "") + (c.subst ? " subst" : ""));
    opts.showgroundroot = c.ground;
    opts.showrootsubst = c.subst;
    Program p(c.program);
    CoTree t = p.start(c.query);
    FakeTerminal term;
    WorkerHarness w(opts);
    w.run(std::move(t));
    EXPECT_EQ(term.text(), c.printed);
    EXPECT_LE(term.writes.size(), 1u);  // a step's reports in one write
  }
}

// Many short holds of few slots: never more holders than slots, and no
// waiter left asleep with slots free (the test would never end).
TEST(CpuSlotsTest, ManyHoldersNeverExceedTheSlotsAndAllFinish) {
  constexpr int kThreads = 8, kRounds = 20000;
  CpuSlots slots(2);
  std::atomic<int> holding{0}, most{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        slots.acquire();
        int now = holding.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        holding.fetch_sub(1);
        slots.release();
      }
    });
  for (std::thread& t : ts) t.join();
  EXPECT_LE(most.load(), 2);
  EXPECT_EQ(holding.load(), 0);
}

}  // namespace
}  // namespace zelko
