// A search driven from outside: the recorder's events pass through a gate
// that lets an expansion start only when permitted (a number of steps, or
// until the next solution), and each coinductive question waits for its
// answer from the page. Every event of the recorder happens under the one
// lock here, so a snapshot of the trace taken under it is consistent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "view/output.h"
#include "view/trace.h"

namespace zelko::view {

class LiveSearch : public SearchObserver {
 public:
  // run holds what TraceJson needs besides the recorder; both outlive this.
  LiveSearch(Recorder& recorder, const Run& run) : rec(recorder), run(run) {}

  // Answers the search's questions from the page: SetTerminal's two hooks.
  void ask(std::string_view question);
  bool answer(std::string& line);

  // Controls: steps more expansions; runs until one more solution; stops
  // at the next expansion; answers the waiting question (false: none).
  void step(int64_t steps);
  void toSolution();
  void pause();
  bool reply(bool unfold);
  // Lets the search run to its end without a further question or step, so
  // that it returns from the scheduler and the process can end cleanly.
  void quit();
  void ended();

  struct State {
    int64_t version = 0;  // moves on every change
    int64_t cotrees = 0, expansions = 0, solutions = 0;
    bool running = false, done = false;
    std::string question;  // empty: none waits
  };
  State state();
  // Waits until the version differs from seen, or until the deadline.
  State waitChange(int64_t seen, std::chrono::steady_clock::time_point deadline);
  // The trace so far, as JSON and as the recorded page.
  std::string json();
  std::string html();

  void chosen(const CoTree& t, const OpenNode& open) override;
  void applying(const CoTree& t, size_t i, const TermMap& s) override;
  void expanded(std::vector<CoTree>& successors) override;
  void dropped(const CoTree& t, Drop why) override;
  void pushed(const CoTree& t, size_t queueLength) override;
  void solution(const CoTree& t, bool kept) override;
  bool enough() override;

 private:
  bool permitted();  // with mu held
  void changed();    // with mu held
  Run snapshot();    // with mu held

  Recorder& rec;
  const Run& run;
  std::mutex mu;  // guards everything below and every call into rec
  std::condition_variable cv;
  int64_t version = 0;
  int64_t stepsLeft = 0;
  int64_t solutionTarget = -1;  // run until this many solutions; -1: no
  int64_t solutionsSeen = 0;
  bool quitting = false;
  bool done = false;
  std::string lastWritten;  // the terminal's last question
  std::string question;     // the coinductive question that waits
  std::string given;        // its answer, once the page gives it
};

}  // namespace zelko::view
