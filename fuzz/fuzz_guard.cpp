// Compiling a program and checking its guardedness, as the driver does
// before any search: arbitrary bytes as the program text. Neither stage may
// end the process (a syntax error and an unrecognized directive come back
// as values), and every verdict comes with its message.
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
      GuardVerdict verdict = guardCheckProgram(compiled.tmap, kFuzzGuard);
      if (verdict.message.empty()) std::abort();
      if ((verdict.kind == GuardVerdict::Guarded) != (verdict.message == "Program is guarded.\n"))
        std::abort();
    } else if (compiled.failure == Compiled::Syntax ? !compiled.syntax : compiled.out.empty()) {
      std::abort();
    }
  }
  return 0;
}
