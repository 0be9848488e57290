/*
 * Holds a running search at a gate and lets other threads release it by steps, up to the next
 * solution, or for good by quitting. The search's callbacks pass through here to the recorder, and
 * chosen blocks until a permit is there. A coinductive question parks the search in answer until
 * reply or quit. One mutex guards the permits, the question and the recorder, so readers see a
 * consistent trace between callbacks.
 */
#include "view/live.h"

#include <string_view>

namespace zelko::view {

namespace {
constexpr std::string_view kCoinductivePrefix = "expand coinductive node ";
}  // namespace

// Callers hold mu. Gate, question and waitChange share one condition variable with different
// predicates, hence notify_all.
void LiveSearch::changed() {
  ++version;
  cv.notify_all();
}

// Quitting opens the gate, so a waiting expansion gets through and the search can reach enough,
// which then returns true.
bool LiveSearch::permitted() {
  return quitting || stepsLeft > 0 || (solutionTarget >= 0 && solutionsSeen < solutionTarget);
}

void LiveSearch::ask(std::string_view text) {
  std::lock_guard<std::mutex> lock(mu);
  lastWritten = text;
}

// The continue question is answered y: the recorder's bounds end the search.
bool LiveSearch::answer(std::string& line) {
  std::unique_lock<std::mutex> lock(mu);
  if (!std::string_view(lastWritten).starts_with(kCoinductivePrefix) || quitting) {
    line = quitting ? "n" : "y";
    return true;
  }
  question = lastWritten;
  while (!question.empty() && question.back() == '\n') question.pop_back();
  // Emptied before the wait, so only a reply to this question can end it.
  given.clear();
  changed();
  cv.wait(lock, [&] { return !given.empty() || quitting; });
  line = quitting ? "n" : given;
  question.clear();
  given.clear();
  changed();
  return true;
}

void LiveSearch::step(int64_t steps) {
  std::lock_guard<std::mutex> lock(mu);
  stepsLeft += steps;
  changed();
}

void LiveSearch::toSolution() {
  std::lock_guard<std::mutex> lock(mu);
  // With 2 solutions seen the target is 3; the third resets it to -1, and the gate shuts unless
  // steps are left.
  solutionTarget = solutionsSeen + 1;
  changed();
}

void LiveSearch::pause() {
  std::lock_guard<std::mutex> lock(mu);
  stepsLeft = 0;
  solutionTarget = -1;
  changed();
}

bool LiveSearch::reply(bool unfold) {
  std::lock_guard<std::mutex> lock(mu);
  // The first reply wins: a second one is refused even before the search has woken to take it.
  if (question.empty() || !given.empty()) return false;
  given = unfold ? "y" : "n";
  changed();
  return true;
}

void LiveSearch::quit() {
  std::lock_guard<std::mutex> lock(mu);
  quitting = true;
  changed();
}

void LiveSearch::ended() {
  std::lock_guard<std::mutex> lock(mu);
  done = true;
  stepsLeft = 0;
  solutionTarget = -1;
  changed();
}

LiveSearch::State LiveSearch::state() {
  std::lock_guard<std::mutex> lock(mu);
  State s;
  s.version = version;
  s.cotrees = static_cast<int64_t>(rec.cotrees().size());
  s.expansions = static_cast<int64_t>(rec.expansionOrder().size());
  s.solutions = solutionsSeen;
  s.running = !done && permitted() && question.empty();
  s.done = done;
  s.question = question;
  return s;
}

LiveSearch::State LiveSearch::waitChange(int64_t seen,
                                         std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_until(lock, deadline, [&] { return version != seen; });
  }
  // The lock is released first because state takes mu itself. After a timeout the version may
  // still equal seen.
  return state();
}

Run LiveSearch::snapshot() {
  // Callers hold mu until the result is used, since it points at the live recorder.
  Run r = run;
  r.recorder = &rec;
  r.stopped = done ? rec.stopReason() : "";
  return r;
}

std::string LiveSearch::json() {
  std::lock_guard<std::mutex> lock(mu);
  return TraceJson(snapshot());
}

std::string LiveSearch::html() {
  std::lock_guard<std::mutex> lock(mu);
  return TraceHtml(snapshot());
}

// The gate: an expansion waits here, after any question, for its permit.
void LiveSearch::chosen(const CoTree& t, const OpenNode& open) {
  std::unique_lock<std::mutex> lock(mu);
  cv.wait(lock, [&] { return permitted(); });
  // The count may be 0 here, when a solution target or quitting opened the gate.
  if (stepsLeft > 0) --stepsLeft;
  rec.chosen(t, open);
  changed();
}

void LiveSearch::applying(const CoTree& t, size_t i, const TermMap& s) {
  std::lock_guard<std::mutex> lock(mu);
  rec.applying(t, i, s);
}

void LiveSearch::expanded(std::vector<CoTree>& successors) {
  std::lock_guard<std::mutex> lock(mu);
  rec.expanded(successors);
  changed();
}

void LiveSearch::dropped(const CoTree& t, Drop why) {
  std::lock_guard<std::mutex> lock(mu);
  rec.dropped(t, why);
  changed();
}

void LiveSearch::pushed(const CoTree& t, size_t queueLength) {
  std::lock_guard<std::mutex> lock(mu);
  rec.pushed(t, queueLength);
}

void LiveSearch::solution(const CoTree& t, bool kept) {
  std::lock_guard<std::mutex> lock(mu);
  rec.solution(t, kept);
  ++solutionsSeen;
  if (solutionTarget >= 0 && solutionsSeen >= solutionTarget) solutionTarget = -1;
  changed();
}

bool LiveSearch::enough() {
  std::lock_guard<std::mutex> lock(mu);
  return quitting || rec.enough();
}

}  // namespace zelko::view
