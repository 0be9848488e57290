#include "search/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "driver/reader.h"
#include "driver/util.h"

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

}  // namespace

void TerminalWrite(std::string_view text) {
  std::lock_guard<std::mutex> lock(terminalLock());
  writeLocked(text, stdoutIsTerminal());
}

std::string TerminalAsk(std::string_view question) {
  std::string line;
  std::lock_guard<std::mutex> lock(terminalLock());
  writeLocked(question, true);
  bool got = source() ? source()(line) : reader.ReadLine(line);
  if (!got) line.clear();
  return TrimSpace(line);
}

void SetTerminal(TerminalSink s, LineSource src) {
  std::lock_guard<std::mutex> lock(terminalLock());
  sink() = std::move(s);
  source() = std::move(src);
}

}  // namespace zelko
