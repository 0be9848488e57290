#include "search/terminal.h"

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

void writeLocked(std::string_view text) {
  if (sink()) {
    sink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void TerminalWrite(std::string_view text) {
  std::lock_guard<std::mutex> lock(terminalLock());
  writeLocked(text);
}

std::string TerminalAsk(std::string_view question) {
  std::string line;
  std::lock_guard<std::mutex> lock(terminalLock());
  writeLocked(question);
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
