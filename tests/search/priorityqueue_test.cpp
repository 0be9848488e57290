#include "search/priorityqueue.h"

#include <limits>

#include "fixture.h"

namespace zelko {
namespace {

// Only the counts matter to the heap; Tree serves as the identity of a record.
OrNode kTags[8];

CoTree tagged(int64_t count, int tag) {
  CoTree t;
  t.Unifications = count;
  t.Tree = &kTags[tag];
  return t;
}

TEST(PriorityQueue, PopsInHeapOrder) {
  struct Case {
    std::vector<int64_t> counts;  // pushed in this order, tagged 0, 1, ...
    std::vector<int> popped;      // tags in pop order
  };
  const Case kCases[] = {
      {{2, 2, 1}, {2, 0, 1}},
      {{3, 1, 2}, {1, 2, 0}},
      {{1, 1, 1}, {0, 2, 1}},
      // On equal children the right one moves up: C before B.
      {{0, 1, 1, 5}, {0, 2, 1, 3}},
      {{5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.counts));
    PriorityQueue q;
    for (size_t i = 0; i < c.counts.size(); ++i)
      HeapPush(q, tagged(c.counts[i], static_cast<int>(i)));
    std::vector<int> popped;
    int64_t last = std::numeric_limits<int64_t>::min();
    while (q.Len() > 0) {
      CoTree t = HeapPop(q);
      EXPECT_GE(t.Unifications, last);
      last = t.Unifications;
      popped.push_back(static_cast<int>(t.Tree - kTags));
    }
    EXPECT_EQ(popped, c.popped);
  }
}

TEST(PriorityQueue, PrintSolutionsUpToTheLimit) {
  constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
  struct Case {
    std::vector<int64_t> held;
    int64_t max;
    bool output;
    std::string printed;
    size_t left;
  };
  const Case kCases[] = {
      {{}, kAll, true, "", 0},
      {{3, 1, 2}, 2, true, "solution: 1 q1\nsolution: 2 q2\n", 1},
      {{3, 1, 2}, kAll, true, "solution: 1 q1\nsolution: 2 q2\nsolution: 3 q3\n", 0},
      {{3, 1, 2}, 0, true, "", 3},
      {{2, 2}, 2, true, "solution: 2 q2\nsolution: 2 q2\n", 0},
      {{3, 1, 2}, kAll, false, "", 0},  // taken out, printed by nobody
  };
  Program p("q0.");
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.held) + " max " + std::to_string(c.max));
    PriorityQueue q;
    for (int64_t n : c.held) {
      CoTree t;
      t.Unifications = n;
      t.Query = p.goals("q" + std::to_string(n));
      HeapPush(q, std::move(t));
    }
    FakeTerminal term;
    q.PrintSolutions(c.max, c.output);
    EXPECT_EQ(term.text(), c.printed);
    EXPECT_LE(term.writes.size(), 1u);  // one write for the lot
    EXPECT_EQ(q.Len(), c.left);
  }
}

}  // namespace
}  // namespace zelko
