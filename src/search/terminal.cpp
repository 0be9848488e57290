#include "search/terminal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "base/reader.h"
#include "base/util.h"

namespace zelko {

namespace {

std::mutex& terminalLock() {
  static std::mutex* mu = new std::mutex;  // outlives abandoned workers
  return *mu;
}

TerminalSink& sink() {
  static TerminalSink* s = new TerminalSink;
  return *s;
}

LineSource& source() {
  static LineSource* s = new LineSource;
  return *s;
}

// A person at a terminal sees each solution as it is found. Into a file or
// a pipe the text goes in the standard library's blocks: one system call
// per solution cost a fifth of a wide search's time through a pipe. A
// question always goes out at once with everything before it.
bool stdoutIsTerminal() {
  static const bool tty = isatty(STDOUT_FILENO) == 1;
  return tty;
}

void writeLocked(std::string_view text, bool flush) {
  if (sink()) {
    sink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (flush) std::fflush(stdout);
}

std::atomic<bool> ended{false};
std::thread::id owner;  // written before `ended` is set, read after it is seen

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
  std::lock_guard<std::mutex> lock(terminalLock());
  if (shutOut()) return;
  writeLocked(text, stdoutIsTerminal());
}

std::string TerminalAsk(std::string_view question, const AnswerEnds& ends) {
  std::string line;
  std::lock_guard<std::mutex> lock(terminalLock());
  if (shutOut()) return line;
  writeLocked(question, true);
  bool got = source() ? source()(line) : reader.ReadLine(line);
  if (!got) line.clear();
  line = TrimSpace(line);
  // Still under the lock: no task waiting for it may ask once more.
  if (ends && ends(line)) endBy(std::this_thread::get_id());
  return line;
}

void TerminalEnd() {
  if (!ended.load(std::memory_order_acquire)) endBy(std::this_thread::get_id());
}

void TerminalOpen() {
  std::lock_guard<std::mutex> lock(terminalLock());
  ended.store(false, std::memory_order_release);
}

void SetTerminal(TerminalSink s, LineSource src) {
  std::lock_guard<std::mutex> lock(terminalLock());
  sink() = std::move(s);
  source() = std::move(src);
}

}  // namespace zelko
