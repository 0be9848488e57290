#include "cotree/observer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fixture.h"
#include "search/scheduler.h"

namespace zelko {
namespace {

// Numbers the trees and writes each event as one line, as an observer of
// the explorer would see them.
class Recorder : public SearchObserver {
 public:
  explicit Recorder(size_t stopAfterPushes = 0) : stopAfter(stopAfterPushes) {}

  void chosen(const CoTree& t, const OpenNode& open) override {
    line("chosen " + std::to_string(t.Serial) + " " +
         (open.ropennode ? open.ropennode->Head->prettyString(gpidmap) : "none") +
         (open.rcoinductive ? " coinductive" : ""));
  }
  void applying(const CoTree& t, size_t i, const TermMap& s) override {
    std::string m;
    AppendTermMap(m, s);
    line("apply " + std::to_string(t.Serial) + " " + std::to_string(i) + " " + m);
  }
  void expanded(std::vector<CoTree>& successors) override {
    std::lock_guard<std::mutex> lock(mu);
    std::string l = "expanded " + std::to_string(successors.back().Serial) + " ->";
    for (CoTree& t : successors) {
      t.Serial = ++serials;
      l += " " + std::to_string(t.Serial);
    }
    lines.push_back(l);
  }
  void dropped(const CoTree& t, Drop why) override {
    line("drop " + std::to_string(t.Serial) +
         (why == Drop::Unsolvable ? " unsolvable" : " past bound"));
  }
  void pushed(const CoTree& t, size_t queueLength) override {
    line("push " + std::to_string(t.Serial) + " steps " + std::to_string(t.Unifications) +
         " queue " + std::to_string(queueLength));
    std::lock_guard<std::mutex> lock(mu);
    ++pushes;
  }
  void solution(const CoTree& t, bool kept) override {
    line("solution " + std::to_string(t.Serial) + (kept ? "" : " dropped"));
  }
  bool enough() override {
    std::lock_guard<std::mutex> lock(mu);
    return stopAfter != 0 && pushes >= stopAfter;
  }

  std::string text() {
    std::lock_guard<std::mutex> lock(mu);
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }

 private:
  void line(std::string l) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(std::move(l));
  }
  std::mutex mu;
  std::vector<std::string> lines;
  int64_t serials = 0;
  size_t pushes = 0;
  size_t stopAfter;
};

class ObserverTest : public SearchTest {
 protected:
  // What the search wrote under -debug, with or without an observer.
  std::string search(const std::string& program, const std::string& query,
                     SearchObserver* obs, std::vector<std::string> answers = {}) {
    Program p(program);
    CoTree start = p.start(query);
    FakeTerminal term(std::move(answers));
    workParallelDrained(std::move(start), opts, obs);
    return term.text();
  }
};

TEST_F(ObserverTest, SeesEveryEventInOrder) {
  opts.maxsubstitutions = 2;
  Recorder r;
  search("p(a). p(f(X)) :- p(X).", "p(Y)", &r, {"y", "y", "y"});
  // The start tree is 0; each expansion numbers its successors, the source
  // (without the goal's candidates, unsolvable) last. The batch of step 3
  // lies past the bound.
  EXPECT_EQ(r.text(),
            "chosen 0 p(v6)\n"
            "apply 0 0 {v6 -> a}\n"
            "apply 0 1 {v6 -> f(v11)}\n"
            "expanded 0 -> 1 2 3\n"
            "drop 3 unsolvable\n"
            "push 1 steps 1 queue 1\n"
            "push 2 steps 1 queue 2\n"
            "solution 1\n"
            "chosen 2 p(v13)\n"
            "apply 2 0 {v13 -> a}\n"
            "apply 2 1 {v13 -> f(v21)}\n"
            "expanded 2 -> 4 5 6\n"
            "drop 6 unsolvable\n"
            "push 4 steps 2 queue 1\n"
            "push 5 steps 2 queue 2\n"
            "solution 4\n"
            "chosen 5 p(v23)\n"
            "apply 5 0 {v23 -> a}\n"
            "apply 5 1 {v23 -> f(v31)}\n"
            "expanded 5 -> 7 8 9\n"
            "drop 9 unsolvable\n"
            "drop 7 past bound\n"
            "drop 8 past bound\n");
}

// An observer takes no Ids and prints nothing: the trace of a run with one
// is the trace without, coinductive questions and dropped solutions included.
TEST_F(ObserverTest, ChangesNothingPrinted) {
  const char* program =
      ":- coinductive(s/1). s(c(X,T)) :- b(X), s(T). b(0). b(1). n(z). n(s(X)) :- n(X).";
  opts.debug = true;
  opts.solutions = 4;
  opts.maxsubstitutions = 6;
  const std::vector<std::string> answers(12, "y");
  std::string without = search(program, "s(S), n(N)", nullptr, answers);
  Recorder r;
  std::string with = search(program, "s(S), n(N)", &r, answers);
  EXPECT_EQ(with, without);
  EXPECT_NE(r.text().find("coinductive"), std::string::npos);
}

TEST_F(ObserverTest, EnoughEndsAnEndlessSearch) {
  Recorder r(5);
  search("n(z). n(s(X)) :- n(X).", "n(X)", &r);
  std::string t = r.text();
  size_t pushes = 0;
  for (size_t at = t.find("push"); at != std::string::npos; at = t.find("push", at + 1)) ++pushes;
  EXPECT_GE(pushes, 5u);
  EXPECT_LE(pushes, 6u);  // the batch that reached the bound is pushed whole
}

}  // namespace
}  // namespace zelko
