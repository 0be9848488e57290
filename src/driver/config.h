// The settings of a run: one global record, filled from static defaults,
// computed values and the command line before anything else runs, and
// read-only afterwards except `solutions`, which only the scheduler rewrites.
#pragma once

#include <cstdint>
#include <string>

namespace zelko {

struct Version {
  int64_t major = 2;
  int64_t minor = 1;
  int64_t patch = 0;
  std::string String() const;
};

struct Config {
  std::string name = "zelko";
  std::string callname;
  Version version;
  int64_t threads = 0;   // set to the CPU count at start
  int64_t workers = 0;   // set to the CPU count at start
  std::string cpuprofile;
  std::string programfile;
  bool showversion = false;
  std::string query;
  bool benchmark = false;
  int64_t solutions = 0;
  bool output = true;
  bool sorted = false;
  bool guardcheck = true;
  bool makequery = true;
  bool debug = false;
  bool showgroundroot = false;
  bool showrootsubst = false;
  int64_t maxsubstitutions = 0;
  bool occurscheck = true;
};

inline Config config;

}  // namespace zelko
