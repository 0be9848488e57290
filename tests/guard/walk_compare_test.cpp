// The check's shortcuts against the walk without them, on random small
// programs: wherever the walk alone ends (a verdict, not a give-up), the
// shortcuts give the same verdict and message and take the same Ids, unless
// they cut a proven walk on its budget, which must then be guarded too.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "guard/abstract.h"
#include "guard/guard.h"
#include "search/thread.h"
#include "support/program.h"

namespace zelko {
namespace {

// Few symbols and variables, so that heads unify with body goals often and
// loops, fixpoints and repeats all come up.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng(seed) {}

  std::string program() {
    std::string text;
    const int clauses = pick(2, 6);
    for (int c = 0; c < clauses; c++) {
      const char* pred = kPreds[pick(0, 2)];
      text += goal(pred);
      const int body = pick(0, 2);
      for (int b = 0; b < body; b++) text += (b ? ", " : " :- ") + goal(kPreds[pick(0, 2)]);
      text += ".\n";
    }
    return text;
  }

 private:
  static constexpr const char* kPreds[] = {"p", "q", "r"};

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Each predicate has one arity throughout, two arguments.
  std::string goal(const char* pred) { return std::string(pred) + "(" + term(2) + ", " + term(2) + ")"; }

  std::string term(int depth) {
    const int k = pick(0, depth > 0 ? 9 : 5);
    static const char* kVars[] = {"X", "Y", "Z", "W"};
    if (k <= 3) return kVars[k];
    if (k == 4) return "a";
    if (k == 5) return "z";
    if (k <= 7) return "s(" + term(depth - 1) + ")";
    if (k == 8) return "f(" + term(depth - 1) + ", " + term(depth - 1) + ")";
    return "n(" + term(depth - 1) + ", " + term(depth - 1) + ")";
  }

  std::mt19937 rng;
};

struct Checked {
  GuardVerdict verdict;
  Id after;
};

Checked check(const Program& p, Id start, bool shortcuts) {
  genid.store(start, std::memory_order_relaxed);
  Checked run;
  // Small bounds: a walk that grows or runs on is left out early.
  const GuardOptions opts{.maxBytes = size_t{8} << 20, .maxTrail = 40, .shortcuts = shortcuts};
  RunOnBigStack([&] { run.verdict = guardCheckProgram(p.tmap(), opts); });
  run.after = IdMark();
  return run;
}

TEST(WalkCompare, ShortcutsKeepEveryWalkThatEnds) {
  Generator gen(20270103);
  int compared = 0, cut = 0, decidedNow = 0, proven = 0;
  for (int n = 0; n < 12000; n++) {
    const std::string text = gen.program();
    Program p(text);
    if (p.compiled.failure != Compiled::None) continue;
    const Id start = IdMark();
    const Checked full = check(p, start, false);
    const Checked fast = check(p, start, true);
    if (full.verdict.kind == GuardVerdict::Undecided) {
      // The shortcuts may decide what the walk gave up on, never the other way.
      decidedNow += fast.verdict.kind != GuardVerdict::Undecided;
      continue;
    }
    compared++;
    // A proof that every loop finds a reduct must never hold where the walk
    // meets one that does not.
    const bool shown = LoopsAlwaysReduce(p.tmap());
    if (full.verdict.kind == GuardVerdict::Unguarded) {
      EXPECT_FALSE(shown) << text;
    }
    proven += shown;
    if (fast.verdict.cut) {
      cut++;
      EXPECT_EQ(full.verdict.kind, GuardVerdict::Guarded) << text;
      EXPECT_EQ(fast.verdict.kind, GuardVerdict::Guarded) << text;
      continue;
    }
    EXPECT_EQ(fast.verdict.kind, full.verdict.kind) << text;
    EXPECT_EQ(fast.verdict.message, full.verdict.message) << text;
    EXPECT_EQ(fast.after, full.after) << text;
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, 10000);
  RecordProperty("compared", compared);
  RecordProperty("cut", cut);
  RecordProperty("decided_now", decidedNow);
  std::printf("compared %d, proven %d, cut on the budget %d, decided where the walk gave up %d\n",
              compared, proven, cut, decidedNow);
}

}  // namespace
}  // namespace zelko
