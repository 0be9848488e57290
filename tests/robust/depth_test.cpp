// Terms a million levels deep, in the program, in the query and built by
// the search, with the guardedness check on. A query that deep cannot be
// given on the command line (Linux caps one argument at 128 KiB), so these
// run the stages the driver runs, on a thread with the driver's stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "guard/guard.h"
#include "search/scheduler.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "support/program.h"

namespace zelko {
namespace {

constexpr size_t kDeep = 1'000'000;

// f(f(...f(inner)...)) with n f's.
std::string nest(const std::string& f, size_t n, const std::string& inner) {
  std::string s;
  s.reserve(n * (f.size() + 2) + inner.size());
  for (size_t i = 0; i < n; i++) s += f + "(";
  s += inner;
  s.append(n, ')');
  return s;
}

const std::string kQuestion = "number of requested solutions reached; continue [y/n/number]? ";

// One run as the driver does it: compile, check, build the start tree,
// search with one worker and answer "n" to the first continue question.
// Returns everything written to the terminal, the verdict first.
std::string run(const std::string& program, const std::string& query,
                size_t stack = kBigStack) {
  std::string out;
  RunOnBigStack([&] {
    Program p(program);
    GuardVerdict verdict = guardCheckProgram(p.tmap(), {});
    out += verdict.message;
    if (verdict.kind == GuardVerdict::Guarded && !query.empty()) {
      CoTree start = p.start(query);
      bool answered = false;
      SetTerminal([&](std::string_view t) { out += t; },
                  [&](std::string& line) {
                    if (answered) return false;
                    answered = true;
                    line = "n";
                    return true;
                  });
      workParallelDrained(std::move(start), SearchOptions{.workers = 1, .threads = 1});
      SetTerminal(nullptr, nullptr);
    }
  }, stack);
  return out;
}

const char* kNat = "nat(z).\nnat(s(X)) :- nat(X).\n";

TEST(Depth, QueryAMillionDeepUnrollsAgainstNat) {
  // The clause nat(s(X)) subsumes every level, so the start tree is the
  // whole proof, a million levels deep, solved with no expansion.
  std::string goal = "nat(" + nest("s", kDeep, "z") + ")";
  EXPECT_EQ(run(kNat, goal), "Program is guarded.\nsolution: 0 " + goal + "\n" + kQuestion);
}

// With a variable at the bottom nothing is ground, so the unrolling's
// occurs checks and variable counts could not skip the rest of the goal:
// each level walked it again, and a million levels took hours.
TEST(Depth, QueryAMillionDeepWithAVariableAtTheBottom) {
  // Unrolled a million levels down to nat(X), which the first expansion
  // binds to z.
  std::string goal = nest("s", kDeep, "X");
  EXPECT_EQ(run(kNat, "nat(" + goal + ")"),
            "Program is guarded.\nsolution: 1 nat(" + nest("s", kDeep, "z") + ")\n" + kQuestion);
}

TEST(Depth, FactAMillionDeepAnswersQueries) {
  std::string deep = nest("s", kDeep, "z");
  std::string program = "p(" + deep + ").\n";
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  const Case kCases[] = {
      {"variable", "p(X)", "solution: 1 p(" + deep + ")\n" + kQuestion},
      {"same term", "p(" + deep + ")", "solution: 0 p(" + deep + ")\n" + kQuestion},
      // One level short: no solution, and the search ends by itself.
      {"one short", "p(" + nest("s", kDeep - 1, "z") + ")", ""},
      {"half way", "p(" + nest("s", kDeep / 2, "Y") + ")",
       "solution: 1 p(" + deep + ")\n" + kQuestion},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(program, c.query), "Program is guarded.\n" + c.expected);
  }
}

TEST(Depth, RuleWithAMillionDeepHeadIsChecked) {
  std::string program = "p(" + nest("s", kDeep, "X") + ") :- p(X).\np(z).\n";
  EXPECT_EQ(run(program, ""), "Program is guarded.\n");
}

// p0(X) :- p1(X). ... with p<n>(a) at the end: no recursion at all.
std::string chain(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++)
    s += "p" + std::to_string(i) + "(X) :- p" + std::to_string(i + 1) + "(X).\n";
  return s + "p" + std::to_string(n) + "(a).\n";
}

// The check gave up at its trail bound on a chain longer than the bound,
// and copied the trail at every level of each clause's walk.
TEST(Depth, ChainsWithoutRecursionAreChecked) {
  for (size_t n : {300, 10'000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(run(chain(n), "p0(X)"), "Program is guarded.\nsolution: 1 p0(a)\n" + kQuestion);
  }
}

// Past what its stack holds the walk gives up with a verdict rather than
// overflowing; here a 16 MiB stack and a chain of 100,000.
TEST(Depth, ChainDeeperThanTheStackGivesUp) {
  Program p(chain(100'000));
  GuardVerdict verdict;
  RunOnBigStack([&] { verdict = guardCheckProgram(p.tmap(), {}); }, size_t{16} << 20);
  EXPECT_EQ(verdict.kind, GuardVerdict::Undecided);
  EXPECT_EQ(verdict.message.rfind("guardedness check gave up: goal p", 0), 0u) << verdict.message;
  const std::string tail =
      "] could not be shown guarded within the stack; run with -guardcheck=false to skip the "
      "check.\n";
  ASSERT_GE(verdict.message.size(), tail.size());
  EXPECT_EQ(verdict.message.substr(verdict.message.size() - tail.size()), tail);
}

// q :- nat(s(s(...z...))): every level of the walk down the body goal finds
// a loop at every earlier entry of nat, so the trail bound stopped it 300
// levels down, and past it comparing the goal with each of those entries
// cost the cube of the depth. Each entry extends the next one down, so a
// comparison with the last one stands for them all: a million levels pass.
TEST(Depth, BodyGoalAMillionDeepIsGuarded) {
  // The driver's stack holds the walk's million levels. Under
  // AddressSanitizer a level's frame is about ten times larger, and a
  // fifth of the depth, on twice the stack, keeps the test's memory small.
#if defined(__SANITIZE_ADDRESS__)
  constexpr size_t kLevels = kDeep / 5;
  constexpr size_t kStack = 2 * kBigStack;
#else
  constexpr size_t kLevels = kDeep;
  constexpr size_t kStack = kBigStack;
#endif
  const std::string program = std::string(kNat) + "q :- nat(" + nest("s", kLevels, "z") + ").\n";
  EXPECT_EQ(run(program, "q", kStack), "Program is guarded.\nsolution: 0 q\n" + kQuestion);
}

// Where the entries do not extend each other (here every other level has
// a constant where the next has a term with arguments) the goal is compared
// with them one by one, and past the trail bound the check gives up once
// those comparisons have cost too much: in seconds, with the bound's message.
TEST(Depth, DeepBodyGoalIsCheckedWithinTheWorkBound) {
  auto comb = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += i % 2 ? "n(f(c), " : "n(a, ";
    return s + "z" + std::string(n, ')');
  };
  auto program = [&](size_t n) { return "p(z).\np(n(X, Y)) :- p(Y).\nq :- p(" + comb(n) + ").\n"; };
  EXPECT_EQ(run(program(700), ""), "Program is guarded.\n");
  Program p(program(20'000));
  const GuardVerdict verdict = guardCheckProgram(p.tmap(), {});
  EXPECT_EQ(verdict.kind, GuardVerdict::Undecided);
  EXPECT_EQ(verdict.message.rfind("guardedness check gave up: goal p(n(", 0), 0u);
  const std::string tail =
      "] could not be shown guarded within 300 trail entries; run with -guardcheck=false to "
      "skip the check.\n";
  ASSERT_GE(verdict.message.size(), tail.size());
  EXPECT_EQ(verdict.message.substr(verdict.message.size() - tail.size()), tail);
}

TEST(Depth, SearchBuildsDeepAnswers) {
  // Each solution of nat(X) is one level deeper than the one before, and
  // the search builds it. The 2,000th is checked whole; the script beside
  // this test times larger counts.
  constexpr int64_t kCount = 2000;
  std::vector<std::string> writes;
  RunOnBigStack([&] {
    Program p(kNat);
    CoTree start = p.start("nat(X)");
    SetTerminal([&](std::string_view t) { writes.emplace_back(t); },
                [](std::string& line) {
                  line = "n";
                  return true;
                });
    workParallelDrained(std::move(start),
                        SearchOptions{.workers = 1, .threads = 1, .solutions = kCount});
    SetTerminal(nullptr, nullptr);
  });
  ASSERT_EQ(writes.size(), static_cast<size_t>(kCount) + 1);
  EXPECT_EQ(writes[kCount - 1],
            "solution: " + std::to_string(kCount) + " nat(" + nest("s", kCount - 1, "z") + ")\n");
  EXPECT_EQ(writes[kCount], kQuestion);
}

}  // namespace
}  // namespace zelko
