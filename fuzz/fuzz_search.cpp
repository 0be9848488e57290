// A bounded search on a program and a query cut from the input at its first
// NUL byte, in the driver's order: compile, check guardedness (only guarded
// programs are searched, as by default), build the start tree, search with
// one worker. The bounds (few expansion steps, few solutions, no questions)
// keep every input fast; within them no stage may stop the process, and a
// search with one worker must give the same solutions every time, with the
// shortcuts of the Id rule (term/id.h) on and off.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cotree/cotree.h"
#include "fuzz_support.h"
#include "guard/guard.h"
#include "parser/query.h"
#include "search/scheduler.h"
#include "search/terminal.h"

using namespace zelko;

namespace {

// The trees within a step bound grow exponentially with it: two clauses of
// stream/1 and three bit/1 facts make 4,420 trees within 5 steps and 85,636
// within 6 (fuzz/regressions/search/branching-past-the-step-bound).
constexpr int64_t kMaxSteps = 4;
constexpr int64_t kMaxSolutions = 8;

// The solutions of one search, or empty when a stage refused the input.
std::string search(std::string_view program, std::string_view query, bool& searched) {
  fuzzReset();
  searched = false;
  std::string out;
  {
    PnameMap names;
    Compiled compiled = makeTemplates(program, names);
    if (compiled.failure != Compiled::None) return out;
    gpidmap = MakePidMap(names);
    if (guardCheckProgram(compiled.tmap, kFuzzGuard).kind != GuardVerdict::Guarded) return out;
    QueryResult q = makeQuery(query, names);
    if (q.error) return out;
    gpidmap = MakePidMap(names);
    SetTerminal([&](std::string_view t) { out += t; },
                [](std::string& line) {
                  line = "n";
                  return true;
                });
    workParallelDrained(NewStartCoTree(q.goals, compiled.tmap),
                        SearchOptions{.workers = 1,
                                      .threads = 1,
                                      .solutions = kMaxSolutions,
                                      .maxsubstitutions = kMaxSteps,
                                      .sorted = true});
    SetTerminal(nullptr, nullptr);
    searched = true;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  if (cut == std::string_view::npos) return 0;
  std::string_view program = input.substr(0, cut);
  std::string_view query = input.substr(cut + 1);
  bool searched = false;
  std::string first = search(program, query, searched);
  if (!searched) return 0;
  // Ids come from the counter in a fixed order, so a second run prints the
  // very same text; and every shortcut takes the Ids of the work it skips,
  // so a run with all of them off prints it too.
  bool again = false;
  if (search(program, query, again) != first || !again) std::abort();
  SetShortcutsOff(kAllShortcuts);
  bool off = false;
  const bool same = search(program, query, off) == first && off;
  SetShortcutsOff(0);
  if (!same) std::abort();
  return 0;
}
