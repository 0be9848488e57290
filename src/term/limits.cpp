#include "term/limits.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace zelko {

namespace {

void defaultFatal(Stop, const std::string& message) {
  std::fflush(stdout);
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

FatalHandler gFatal = defaultFatal;

// Keep this much stack in reserve for the report itself and for the
// non-recursive work a frame does (sanitizer builds use far larger frames).
constexpr size_t kStackReserve = 4 << 20;

}  // namespace

void SetFatalHandler(FatalHandler h) { gFatal = h ? h : defaultFatal; }

void Fatal(Stop why, const std::string& message) {
  gFatal(why, message);
  std::_Exit(EXIT_FAILURE);
}

namespace detail {

constinit thread_local uintptr_t tStackLimit = 0;

uintptr_t StackLimit() {
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  uintptr_t low = reinterpret_cast<uintptr_t>(addr);
  uintptr_t limit = size > 2 * kStackReserve ? low + kStackReserve : low + size / 2;
  tStackLimit = limit ? limit : 1;  // unknown: never low, and asked once
  return tStackLimit;
}

}  // namespace detail

void StackCheck() {
  if (StackLow()) [[unlikely]]
    Fatal(Stop::TooDeep,
          "zelko: nesting too deep for the stack: the derivation tree is deeper than this run can "
          "walk\n");
}

}  // namespace zelko
