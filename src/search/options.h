// What the search is told by its caller. The scheduler keeps its own copy
// for the length of one search.
#pragma once

#include <cstdint>

namespace zelko {

struct SearchOptions {
  int64_t workers = 1;           // below 1 runs as 1
  int64_t threads = 0;           // workers computing at once; below 1: one per processor
  int64_t solutions = 0;         // ask whether to go on after this many; 0: never
  int64_t maxsubstitutions = 0;  // drop trees past this many steps; 0: no bound
  bool benchmark = false;        // print no solutions, ask nothing
  bool output = true;            // print the solutions
  bool sorted = false;           // print solutions in ascending steps
  bool debug = false;            // trace every tree put on the search queue
  bool showgroundroot = false;   // report trees whose query became ground
  bool showrootsubst = false;    // report trees whose query became more specific
  // With the program's templates at hand, trees made while the trees waiting
  // unpacked hold this many bytes or more wait packed.
  int64_t packfrom = int64_t(64) << 20;
};

}  // namespace zelko
