#include "search/desk.h"

#include <limits>
#include <optional>
#include <utility>

#include "base/number.h"
#include "cotree/expand.h"
#include "parser/query.h"
#include "search/answers.h"
#include "search/priorityqueue.h"
#include "search/progress.h"

namespace zelko {

namespace {

constexpr int64_t kMaxSteps = std::numeric_limits<int64_t>::max();
constexpr std::string_view kContinue =
    "number of requested solutions reached; continue [y/n/number]? ";

}  // namespace

SolutionDesk::SolutionDesk(const SearchOptions& opts, int64_t margin)
    : maxsteps(opts.maxsubstitutions),
      output(opts.output),
      benchmark(opts.benchmark),
      sorted(opts.sorted),
      margin(margin),
      bound(opts.solutions) {
  noteNearBound();
}

std::string SolutionDesk::line(const CoTree& s) const {
  std::string text;
  if (kept(s.Unifications) && output && !benchmark) AppendSolution(text, s);
  return text;
}

void SolutionDesk::take(int64_t steps, std::string text, std::string* lines) {
  if (!searching()) return;
  ++solutions;
  noteNearBound();
  if (kept(steps)) {
    ++foundCount;
    // Under benchmark nothing is printed, so nothing is held.
    if (sorted || benchmark) {
      if (!benchmark) HeapPushOf(held, Held{steps, std::move(text)});
    } else if (output) {
      if (lines) *lines += text;
      else TerminalWrite(text);
    }
  }
  if (benchmark || (bound != solutions && bound != 0)) return;
  if (lines && !lines->empty()) {
    TerminalWrite(*lines);
    lines->clear();
  }
  ask();
}

void SolutionDesk::ask() {
  printHeld(kMaxSteps);
  solutions -= bound;
  // An answer that ends the search ends the terminal with it, before any
  // other task (a busy worker, a question passed on from another rank) can
  // put one more question.
  auto ends = [this](const std::string& answer) { return AnswerEndsSearch(solutions, answer); };
  askingNow.store(true, std::memory_order_relaxed);
  if (questionHook) questionHook(true);
  std::string answer = TerminalAsk(kContinue, Answers::YesNoNumber, ends);
  if (questionHook) questionHook(false);
  askingNow.store(false, std::memory_order_relaxed);
  if (answer == "n" || answer == "N") {
    stopped = true;
  } else if (std::optional<int64_t> b = AnsweredBound(solutions, answer)) {
    bound = *b;
  }
  noteNearBound();
}

// The order of equal steps is the heap's, as the search queue's: a solution
// past max goes back in, which the order that follows depends on.
void SolutionDesk::printHeld(int64_t max) {
  std::string out;
  while (!held.empty()) {
    Held s = HeapPopOf(held);
    if (s.Unifications > max) {
      HeapPushOf(held, std::move(s));
      break;
    }
    if (output) out += s.line;
  }
  if (!out.empty()) TerminalWrite(out);
}

std::string SolutionDesk::relay(std::string_view question, Answers takes) {
  if (!searching()) return {};
  return TerminalAsk(question, takes);
}

void SolutionDesk::relayText(std::string_view text) {
  if (searching()) TerminalWrite(text);
}

void SolutionDesk::close(bool note, uint64_t expanded) {
  if (!benchmark) printHeld(kMaxSteps);
  if (note)
    TerminalNote("no more solutions: " + groupDigits(static_cast<uint64_t>(foundCount)) +
                 " found, " + groupDigits(expanded) + (expanded == 1 ? " co-tree" : " co-trees") +
                 " expanded\n");
}

// Stored only when it changes. A bound answered may be far below the
// count: no difference taken then, which could overflow.
void SolutionDesk::noteNearBound() {
  bool n = bound != 0 && (bound <= solutions || bound - solutions <= margin);
  if (n != near.load(std::memory_order_relaxed)) near.store(n, std::memory_order_relaxed);
}

void AppendPushTrace(std::string& out, const CoTree& t) {
  // Three lines, each value followed by one blank as the separator.
  out += "added to search queue:  ";
  AppendInt(out, t.Unifications);
  out += "   ";
  AppendPretty(out, t.Query, gpidmap);
  out += '\n';
  AppendPretty(out, t.Tree, gpidmap);
  out += '\n';
}

void AppendQueueLengthTrace(std::string& out, size_t length) {
  out += "search queue length:  ";
  AppendInt(out, static_cast<int64_t>(length));
  out += '\n';
}

}  // namespace zelko
