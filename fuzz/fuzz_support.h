// Shared by the fuzz targets: a run's global state put back to that of a
// fresh process before every input, and fatal reports turned into aborts,
// so that libFuzzer keeps the input (an _Exit would lose it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cotree/template.h"
#include "guard/guard.h"
#include "term/limits.h"
#include "term/unify.h"

namespace zelko {

inline void abortOnFatal(Stop, const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::abort();
}

// Once per process: output that parses and checks print goes nowhere,
// every fatal report is a finding.
inline void fuzzInit() {
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  SetFatalHandler(abortOnFatal);
}

// Inputs are at most 4 KiB; a check that needs more than this is one that
// grows its goals at every level, and it gives up in well under a second
// instead of taking a minute in this build.
inline constexpr GuardOptions kFuzzGuard{.maxBytes = size_t{16} << 20};

// Before every input: a fresh counter and name tables, the default occurs
// check and no memory left from the input before (the steps' scratch is
// each search's own).
inline void fuzzReset() {
  ResetRunState();
  SetOccursCheck(true);
  RunRegion().reset();
}

}  // namespace zelko
