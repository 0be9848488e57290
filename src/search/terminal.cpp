#include "search/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/number.h"
#include "base/reader.h"
#include "base/util.h"
#include "term/limits.h"

namespace zelko {

namespace {

std::mutex& terminalLock() {
  static std::mutex* mu = new std::mutex;  // outlives abandoned workers
  return *mu;
}
// Made before main: the out-of-memory handler, which erases the status
// line, may be the first to take it, when nothing more can be allocated.
[[maybe_unused]] std::mutex& earlyLock = terminalLock();

TerminalSink& sink() {
  static TerminalSink* s = new TerminalSink;
  return *s;
}

LineSource& source() {
  static LineSource* s = new LineSource;
  return *s;
}

// Where questions go, when not to the sink: a rank that passes them on
// tells them from text by this, not by what they say.
TerminalSink& questionSink() {
  static TerminalSink* s = new TerminalSink;
  return *s;
}
bool sourceTyped = false;  // under the terminal lock

// Whether the answers are typed by a person, who can be asked again.
bool answersTyped() {
  if (source()) return sourceTyped;
  static const bool tty = isatty(STDIN_FILENO) == 1;
  return tty;
}

bool taken(Answers takes, const std::string& a) {
  if (takes == Answers::Any || a.empty() || a == "y" || a == "Y" || a == "n" || a == "N")
    return true;
  int64_t n = 0;
  return takes == Answers::YesNoNumber && ParseDecimalInt64(a, n);
}

const char* hintFor(Answers takes) {
  return takes == Answers::YesNoNumber
             ? "hint: answer y (or an empty line) to go on, n to stop, or a number of solutions "
               "to see before the next question\n"
             : "hint: answer y (or an empty line) to expand the goal, or n to leave it "
               "unexpanded\n";
}

// A person at a terminal sees each solution as it is found. Into a file or
// a pipe the text goes in the standard library's blocks: one system call
// per solution cost a fifth of a wide search's time through a pipe. A
// question always goes out at once with everything before it.
bool stdoutIsTerminal() {
  static const bool tty = isatty(STDOUT_FILENO) == 1;
  return tty;
}

// The status line's state; all under the terminal lock.
bool statusShown = false;
// When the last text was written or an answer read; a status line waits
// for a quiet spell after it.
std::chrono::steady_clock::time_point lastOutput = std::chrono::steady_clock::now();
// Whether standard output's last text ended its line: a status line drawn
// at the start of the line would hide a question left open on it.
bool atLineStart = true;

void eraseStatusLocked() {
  if (!statusShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  statusShown = false;
}

// Set once standard output has failed; its writes end and the first to see
// the failure reports it.
std::atomic<bool> lost{false};

// The errno of a failed write to standard output, or 0. A block goes out
// only where a text ends, which is the end of a line (or of a question,
// which goes out at once): a run killed, or ended by a signal while a
// writer is blocked, leaves no line cut at the block's edge in a file.
int writeLocked(std::string_view text, bool flush) {
  if (sink()) {
    sink()(text);
    return 0;
  }
  if (lost.load(std::memory_order_relaxed)) return 0;
  eraseStatusLocked();
  errno = 0;
  flockfile(stdout);
  size_t room = __fbufsize(stdout);
  if (__fpending(stdout) + text.size() > room) fflush_unlocked(stdout);
  fwrite_unlocked(text.data(), 1, text.size(), stdout);
  if (flush || text.size() >= room) fflush_unlocked(stdout);
  bool failed = ferror_unlocked(stdout) != 0;
  funlockfile(stdout);
  if (failed) return errno != 0 ? errno : EIO;
  // Stored only when it changes: it shares a cache line with flags that
  // every worker reads at every step.
  if (!text.empty() && atLineStart != (text.back() == '\n')) atLineStart = !atLineStart;
  lastOutput = std::chrono::steady_clock::now();
  return 0;
}

// Output that cannot be written ends the run: a search that never ends
// would otherwise never notice, and a reader would take what it got for
// the whole answer. Called without the terminal lock.
void outputLost(int err) {
  if (err == 0 || lost.exchange(true)) return;
  Fatal(Stop::OutputLost,
        std::string("zelko: cannot write to standard output: ") + std::strerror(err) + "\n");
}

std::atomic<bool> ended{false};
std::thread::id owner;  // written before `ended` is set, read after it is seen
// The task that started the search, which keeps standard output at its end
// whichever task ends it; a worker that ends the search (several workers
// take their results back themselves) leaves the rest to it.
std::thread::id opener;

std::thread::id endOwner() {
  return opener == std::thread::id() ? std::this_thread::get_id() : opener;
}

void endBy(std::thread::id who) {
  owner = who;
  ended.store(true, std::memory_order_release);
}

// Whether the calling task has lost standard output to the end of the search.
bool shutOut() {
  return ended.load(std::memory_order_acquire) && owner != std::this_thread::get_id();
}

}  // namespace

void TerminalWrite(std::string_view text) {
  int err = 0;
  {
    std::lock_guard<std::mutex> lock(terminalLock());
    if (shutOut()) return;
    err = writeLocked(text, stdoutIsTerminal());
  }
  outputLost(err);
}

std::string TerminalAsk(std::string_view question, Answers takes, const AnswerEnds& ends) {
  std::string line;
  std::unique_lock<std::mutex> lock(terminalLock());
  if (shutOut()) return line;
  // Asked again within the one exchange: no other task's text comes between.
  for (;;) {
    if (questionSink()) {
      questionSink()(question);
    } else if (int err = writeLocked(question, true); err != 0) {
      lock.unlock();
      outputLost(err);
      return line;
    }
    bool got = source() ? source()(line) : reader.ReadLine(line);
    if (!got) line.clear();
    lastOutput = std::chrono::steady_clock::now();
    // An answer typed at the terminal ends the question's line.
    if (got && isatty(STDIN_FILENO) == 1) atLineStart = true;
    line = TrimSpace(line);
    if (!got || taken(takes, line) || !answersTyped()) break;
    std::fputs(hintFor(takes), stderr);
    std::fflush(stderr);
  }
  // Still under the lock: no task waiting for it may ask once more.
  if (ends && ends(line)) endBy(endOwner());
  return line;
}

void TerminalEnd() {
  if (!ended.load(std::memory_order_acquire)) endBy(endOwner());
}

void TerminalOpen() {
  std::lock_guard<std::mutex> lock(terminalLock());
  opener = std::this_thread::get_id();
  ended.store(false, std::memory_order_release);
  lastOutput = std::chrono::steady_clock::now();
}

void SetTerminal(TerminalSink s, LineSource src, bool typed, TerminalSink questions) {
  std::lock_guard<std::mutex> lock(terminalLock());
  sink() = std::move(s);
  source() = std::move(src);
  sourceTyped = typed;
  questionSink() = std::move(questions);
}

bool TerminalIsLive() {
  std::lock_guard<std::mutex> lock(terminalLock());
  return stdoutIsTerminal() && !sink();
}

bool TerminalHasStatusLine() {
  static const bool tty = isatty(STDERR_FILENO) == 1;
  std::lock_guard<std::mutex> lock(terminalLock());
  return tty && !sink();
}

void TerminalShowStatus(const std::string& line, std::chrono::milliseconds quiet) {
  std::unique_lock<std::mutex> lock(terminalLock(), std::try_to_lock);
  if (!lock || shutOut() || sink()) return;
  if (std::chrono::steady_clock::now() - lastOutput < quiet) return;
  if (stdoutIsTerminal() && !atLineStart) return;
  // A line that wraps could not be erased by a return to its start.
  struct winsize ws{};
  size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  std::string text = "\r";
  text.append(line, 0, width - 1);
  text += "\033[K";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  statusShown = true;
}

void TerminalEraseStatus() {
  std::unique_lock<std::mutex> lock(terminalLock(), std::defer_lock);
  for (int i = 0; i < 20 && !lock.try_lock(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (lock) eraseStatusLocked();
}

void TerminalNote(std::string_view line) {
  std::lock_guard<std::mutex> lock(terminalLock());
  eraseStatusLocked();
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zelko
