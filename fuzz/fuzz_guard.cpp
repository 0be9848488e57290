// Compiling a program and checking its guardedness, as the driver does
// before any search: arbitrary bytes as the program text. Neither stage may
// end the process (a syntax error and an unrecognized directive come back
// as values), every verdict comes with its message, and the check's
// shortcuts change no verdict, message or Id of a walk that ends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "guard/guard.h"

using namespace zelko;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzReset();
  {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    PnameMap names;
    Compiled compiled = makeTemplates(input, names);
    if (compiled.failure == Compiled::None) {
      gpidmap = MakePidMap(names);
      const Id start = IdMark();
      GuardVerdict verdict = guardCheckProgram(compiled.tmap, kFuzzGuard);
      if (verdict.message.empty()) std::abort();
      if ((verdict.kind == GuardVerdict::Guarded) != (verdict.message == "Program is guarded.\n"))
        std::abort();
      // The shortcuts against the walk without them, from the same Ids,
      // with a short trail: where the walk alone ends, the same verdict,
      // message and Ids, unless a proven walk was cut on its budget.
      // Only for small walks: the two more checks must not make the input
      // time out.
      if (verdict.made > (size_t{4} << 20)) return 0;
      GuardOptions opts = kFuzzGuard;
      opts.maxTrail = 40;
      genid.store(start, std::memory_order_relaxed);
      const GuardVerdict fast = guardCheckProgram(compiled.tmap, opts);
      const Id fastEnd = IdMark();
      opts.shortcuts = false;
      genid.store(start, std::memory_order_relaxed);
      const GuardVerdict full = guardCheckProgram(compiled.tmap, opts);
      if (full.kind != GuardVerdict::Undecided) {
        if (fast.cut ? fast.kind != GuardVerdict::Guarded || full.kind != GuardVerdict::Guarded
                     : fast.message != full.message || fastEnd != IdMark())
          std::abort();
      }
    } else if (compiled.failure == Compiled::Syntax ? !compiled.syntax : compiled.out.empty()) {
      std::abort();
    }
  }
  return 0;
}
