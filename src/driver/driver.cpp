// One job from start to end, in order: the program, the guardedness check,
// the query and its search. Every exit of the process is decided here (or
// in the command-line and log helpers).
#include "driver/driver.h"

#include <gperftools/profiler.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ending.h"
#include "base/files.h"
#include "base/memory.h"
#include "base/reader.h"
#include "base/util.h"
#include "cotree/cotree.h"
#include "cotree/expand.h"
#include "driver/config.h"
#include "driver/unguarded.h"
#include "guard/guard.h"
#include "parser/diagnostic.h"
#include "parser/parser.h"
#include "parser/query.h"
#include "search/scheduler.h"
#include "search/terminal.h"
#include "term/limits.h"
#include "term/unify.h"

namespace zelko {
namespace {

// What the user may have meant, after a warning about the predicate m.
std::string meant(const std::optional<ptermKey>& k, const char* otherwise) {
  if (!k) return std::string("; ") + otherwise + "\n";
  return "; did you mean " + Shown(k->name) + "/" + std::to_string(k->arrity) + "?\n";
}

// Warnings for goals that can never be solved: the predicate, and the
// defined one the user may have meant.
std::string describeMissing(std::string_view where, std::string_view text,
                            const std::vector<MissingPredicate>& missing) {
  std::string out;
  for (const MissingPredicate& m : missing) {
    out += Location(where, text, m.offset) + "warning: no clause for " + Shown(m.name) + "/" +
           std::to_string(m.arity);
    if (m.name == "=" && m.arity == 2)
      out += "; '=' is a symbol like any other, not unification\n";
    else
      out += meant(m.nearest, "the goal can never be solved");
  }
  return out;
}

// The warnings about the program's clauses and directives, in text order.
std::string describeProgram(std::string_view file, std::string_view text,
                            const Compiled& compiled) {
  std::vector<std::pair<size_t, std::string>> lines;
  for (const MissingPredicate& m : compiled.missing)
    lines.emplace_back(m.offset, describeMissing(file, text, {m}));
  for (const MissingPredicate& m : compiled.emptyCoinductive)
    lines.emplace_back(m.offset, Location(file, text, m.offset) + "warning: coinductive " +
                                     Shown(m.name) + "/" + std::to_string(m.arity) +
                                     " has no clauses" +
                                     meant(m.nearest, "its goals can never be solved"));
  for (const VariableHead& v : compiled.variableHeads)
    lines.emplace_back(v.offset, Location(file, text, v.offset) + "warning: the head " +
                                     Shown(v.name) +
                                     " starts with a capital letter: it is a variable, and the "
                                     "clause defines no predicate" +
                                     meant(v.meant, "name a predicate in lower case"));
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [offset, line] : lines) out += line;
  return out;
}

void warn(const std::string& lines) {
  if (lines.empty()) return;
  std::fflush(stdout);
  std::fputs(lines.c_str(), stderr);
}

// Every way a run ends early on what the layers below report, and the one
// place that picks their exit statuses.
enum class Ending {
  SyntaxError,       // in the program or in the query
  BadSetting,        // a setting out of its range
  UnknownDirective,  // in the program
  NotGuarded,        // the check found an unguarded clause or gave up
  Stopped,           // a layer below stopped the run (a Stop)
};

int exitStatus(Ending e) {
  switch (e) {
    case Ending::SyntaxError:
    case Ending::BadSetting:
      return 2;
    case Ending::UnknownDirective:
    case Ending::NotGuarded:
    case Ending::Stopped:
      return 1;
  }
  return 1;
}

[[noreturn]] void syntaxError(const std::string& message) {
  warn(message);
  exitProcess(exitStatus(Ending::SyntaxError));
}

[[noreturn]] void onFatal(Stop, const std::string& message) {
  TerminalEraseStatus();
  warn(message);
  exitProcess(exitStatus(Ending::Stopped));
}

// Every allocation that fails, in any thread and at any stage, ends in one
// line, with the lines already printed flushed whole (base/ending.h).
constexpr char kOutOfMemory[] =
    "zelko: out of memory; a search is bounded by -maxsubstitutions (expansion steps of a "
    "co-tree) and -solutions\n";

bool profiling = false;

// Into a regular file the profile is written beside the target and moved
// into place once complete, so a run that ends early leaves the target as
// it was; every early end removes it. A device or a FIFO is written
// directly.
std::string profileTarget;
std::string profileTemp;

[[noreturn]] void profileRefused(const std::string& why) {
  logFatal("cannot create profile file " + config.cpuprofile + ": " + why);
}

void startProfile() {
  const std::string& name = config.cpuprofile;
  // However it is spelled (./, a link, another path): the option most
  // likely took the program's name for its value.
  if (sameFile(name, config.programfile)) profileRefused("it is the program file");
  OutputTarget target = ResolveOutput(name);
  if (target.kind == OutputTarget::Refused) profileRefused(target.why);
  if (::access(target.path.c_str(), W_OK) != 0 && errno != ENOENT)
    profileRefused(std::strerror(errno));
  profileTarget = target.path;
  std::string path = target.path;
  if (target.kind == OutputTarget::Replace) {
    int fd = createBeside(profileTarget, profileTemp);
    if (fd < 0) profileRefused(std::strerror(errno));
    ::close(fd);
    AddTemporary(profileTemp);
    path = profileTemp;
  }
  profiling = ProfilerStart(path.c_str()) != 0;
}

void finishProfile() {
  if (profiling) ProfilerStop();
  profiling = false;
  if (profileTemp.empty()) return;
  if (int err = MoveTemporary(profileTemp, profileTarget); err != 0)
    logFatal("cannot create profile file " + config.cpuprofile + ": " + std::strerror(err));
  profileTemp.clear();
}

// The names solutions and traces print (gpidmap). On a terminal that is
// `seen`, control bytes (and bytes that are not UTF-8) show as \xNN, as in
// the diagnostics: a name could otherwise forge a line or drive the
// terminal. Into a file or a pipe every name is printed byte for byte.
PidMap PrintedNames(const PnameMap& names, bool seen) {
  PidMap shown = MakePidMap(names);
  if (!seen || isatty(STDOUT_FILENO) != 1) return shown;
  for (auto& [id, name] : shown) name = Shown(name, SIZE_MAX);
  return shown;
}

// Each worker is a thread with a large reserved stack; past this many the
// address space, not the search, would be the limit.
constexpr int64_t kMaxWorkers = 1024;

void checkLimits() {
  if (config.workers < 1 || config.workers > kMaxWorkers) {
    // Worded like the option parser's own refusals.
    std::fprintf(stderr, "invalid value \"%lld\" for flag -workers: must be from 1 to %lld\n",
                 static_cast<long long>(config.workers), static_cast<long long>(kMaxWorkers));
    exitProcess(exitStatus(Ending::BadSetting));
  }
  SelectRule rule;
  if (!ParseSelectRule(config.select, rule)) {
    std::fprintf(stderr, "invalid value %s for flag -select: depth or determinate\n",
                 quote(config.select).c_str());
    exitProcess(exitStatus(Ending::BadSetting));
  }
  SetSelectRule(rule);
  if (config.maxmemory < 0) {
    std::fprintf(stderr, "invalid value \"%lld\" for flag -maxmemory: must not be negative\n",
                 static_cast<long long>(config.maxmemory));
    exitProcess(exitStatus(Ending::BadSetting));
  }
}

}  // namespace

void DriverStop(Stop why, const std::string& message) { onFatal(why, message); }

void WatchBudget(int64_t sharers) {
  uint64_t bytes = MemoryBudget(config.maxmemory, sharers);
  WatchMemory(bytes, "zelko: out of memory: the budget of " + std::to_string(bytes >> 20) +
                         " MiB (-maxmemory) is reached; a search is bounded by -maxsubstitutions "
                         "(expansion steps of a co-tree) and -solutions\n");
}

SearchOptions searchOptions() {
  SearchOptions o;
  o.workers = config.workers;
  o.threads = config.threads;
  o.solutions = config.solutions;
  o.maxsubstitutions = config.maxsubstitutions;
  o.benchmark = config.benchmark;
  o.output = config.output;
  o.sorted = config.sorted;
  o.debug = config.debug;
  o.showgroundroot = config.showgroundroot;
  o.showrootsubst = config.showrootsubst;
  return o;
}

void StartProcess() {
  SetOutOfMemory(kOutOfMemory, TerminalEraseStatus);
  EndOnSignals(TerminalEraseStatus);
  TuneAllocator();
  // Into a file or a pipe standard output goes out in blocks of 64 KiB, not
  // stdio's 4: with several workers a full block is written while the
  // search's lock is held, and perm_8's 40,320 lines took 1,500 writes.
  if (isatty(STDOUT_FILENO) != 1) {
    static char block[64 << 10];
    std::setvbuf(stdout, block, _IOFBF, sizeof block);
  }
  // An inherited descriptor never carries close-on-exec. With standard input
  // closed, a library's own descriptor (the profiler's unwinder opens a
  // non-blocking pipe before main) takes its number: that is not input.
  int stdinFlags = fcntl(STDIN_FILENO, F_GETFD);
  if (stdinFlags < 0 || (stdinFlags & FD_CLOEXEC)) reader = Reader(-1);
}

int RunDriver(const DriverHooks& hooks) {
  SetFatalHandler(onFatal);
  SetOccursCheck(config.occurscheck);
  checkLimits();
  WatchBudget(hooks.sharers);

  if (!config.cpuprofile.empty()) startProfile();

  PnameMap names;
  std::string text = readProgram(config.programfile);
  Compiled compiled = makeTemplates(text, names);
  warn(DescribeNotes(config.programfile, text, compiled.notes));
  if (compiled.syntax) syntaxError(DescribeSyntaxError(config.programfile, text, *compiled.syntax));
  if (compiled.failure == Compiled::UnknownDirective) {
    std::fputs(compiled.out.c_str(), stdout);
    exitProcess(exitStatus(Ending::UnknownDirective));
  }
  const NodeTemplateMap& tmap = compiled.tmap;
  gpidmap = PrintedNames(names, hooks.stdoutSeen);
  warn(describeProgram(config.programfile, text, compiled));

  if (config.guardcheck) {
    auto start = std::chrono::steady_clock::now();
    if (config.benchmark) logLine("starting guardednesschecks");
    GuardVerdict verdict = guardCheckProgram(tmap, GuardOptions{.debug = config.debug});
    std::fputs(verdict.message.c_str(), stdout);
    if (verdict.kind == GuardVerdict::Unguarded)
      warn(ExplainUnguarded(verdict.message, config.programfile, text, tmap, names));
    if (verdict.kind != GuardVerdict::Guarded) exitProcess(exitStatus(Ending::NotGuarded));
    if (config.benchmark)
      logLine("guardednesschecks completed in " +
              formatDuration(std::chrono::steady_clock::now() - start));
  }

  if (!config.makequery && hooks.ready) hooks.ready(text, genid.load());
  if (config.makequery) {
    auto start = std::chrono::steady_clock::now();
    if (config.benchmark) logLine("start with " + std::to_string(config.workers) + " workers");
    Id beforeQuery = genid.load();
    QueryResult q = makeQuery(config.query, names);
    warn(DescribeNotes("query", config.query, q.notes));
    if (q.error)
      syntaxError(DescribeSyntaxError(
          "query", config.query, *q.error,
          LooksLikeOption(config.query)
              ? Shown(config.query) + " is read as the query: options go before the program file"
              : ""));
    gpidmap = PrintedNames(names, hooks.stdoutSeen);
    std::unordered_set<Id> warned;
    for (const MissingPredicate& m : compiled.missing) warned.insert(m.id);
    warn(describeMissing("query", config.query,
                         missingPredicates(q.goals, q.offsets, tmap, names, warned)));
    if (hooks.ready) hooks.ready(text, beforeQuery);
    // A search that prints nothing for long must not run on after the
    // verdict could not be written.
    if (std::fflush(stdout) != 0)
      onFatal(Stop::OutputLost,
              std::string("zelko: cannot write to standard output: ") + std::strerror(errno) + "\n");
    if (hooks.search)
      hooks.search(NewStartCoTree(q.goals, tmap), tmap);
    else
      workParallel(NewStartCoTree(q.goals, tmap), searchOptions(), nullptr, &tmap);
    ReportExpansionStats();
    if (config.benchmark) timeTrack(start, "main");
  }

  finishProfile();
  return 0;
}

}  // namespace zelko
