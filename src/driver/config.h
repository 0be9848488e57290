// The settings of a run: one global record, filled from static defaults,
// computed values and the command line before anything else runs (on
// zelko-mpi's other ranks, from rank 0's settings instead), and read-only
// afterwards. Only the driver and zelko-mpi read it: the layers below get
// theirs as values (SearchOptions, GuardOptions, PipelineOptions), and the
// search's copy is the one whose solutions bound the continue question moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/util.h"

namespace zelko {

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
  std::string select = "depth";  // the goal selection rule: depth or determinate
  int64_t maxmemory = 0;  // MiB; 0: a share of the machine's memory
};

inline Config config;

// The values computed at start: callname from argv[0] (empty if null),
// threads and workers from the CPU count.
void initConfig(Config& cfg, const char* argv0);

// What a parse of the command line asks the process to do. When `exit` is
// set, the caller prints `out` and `err` and ends with `exitStatus`.
struct FlagResult {
  bool exit = false;
  int exitStatus = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Parses the options and positional arguments in `args` (argv without its
// first element) into `cfg`. The option defaults are cfg's values on entry.
// Arguments past the query are ignored, with a warning in `err` when one of
// them looks like an option.
FlagResult parseArgs(Config& cfg, const std::vector<std::string>& args);

// Whether a positional argument was most likely meant as an option: a dash
// or two, then a letter. Such an argument after the program file is none.
bool LooksLikeOption(std::string_view arg);

// One option's field of a Config.
using OptionField = std::variant<bool*, int64_t*, std::string*>;

// The fields of every option of cfg, in the table's order: a process that
// sends its settings to another and the one that reads them walk this one
// list, so they cannot disagree on the order.
std::vector<OptionField> OptionFields(Config& cfg);

// The usage line with defaults.callname, then the option listing in
// alphabetical order with the values of `defaults` as defaults.
std::string usageText(const Config& defaults);

// Prints the usage text (defaults as registered by parseFlags) to standard
// error and ends the process with status 2.
[[noreturn]] void usage();

// Fills `config` from the start values and the command line; may print the
// version line (status 0), an option error or the usage text (status 2) and
// end the process.
void parseFlags(int argc, char** argv);

}  // namespace zelko
