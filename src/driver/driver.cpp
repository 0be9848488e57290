// One job from start to end, in order: the settings, the pipeline (the
// program, the guardedness check, the query) and the search. Every exit of
// the process is decided here (or in the command-line and log helpers).
#include "driver/driver.h"

#include <gperftools/profiler.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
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
#include "driver/pipeline.h"
#include "search/scheduler.h"
#include "search/terminal.h"
#include "term/limits.h"
#include "term/unify.h"

namespace zelko {
namespace {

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

// Printed once: workers that meet a stop at the same moment (or a rank's
// worker and the report of another rank) printed one line each. The later
// ones wait for the end the first makes; the first goes on if it meets
// another on its way out.
[[noreturn]] void onFatal(Stop, const std::string& message) {
  static std::atomic<std::thread::id> first{};
  std::thread::id none{};
  if (!first.compare_exchange_strong(none, std::this_thread::get_id()) &&
      none != std::this_thread::get_id())
    for (;;) pause();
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

  std::chrono::steady_clock::time_point start;
  // The program's templates outlive the search's workers, which are
  // abandoned busy at its end and may still read them: never freed.
  Pipeline& pipeline = *new Pipeline(PipelineOptions{
      .programfile = config.programfile,
      .query = config.makequery ? std::optional<std::string>(config.query) : std::nullopt,
      .queryHint = LooksLikeOption(config.query)
                       ? Shown(config.query) +
                             " is read as the query: options go before the program file"
                       : "",
      .guardcheck = config.guardcheck,
      .debug = config.debug,
      .benchmark = config.benchmark,
      .namesSeen = hooks.stdoutSeen,
  });
  PipelineReport report{
      .warn = warn,
      .verdict =
          [](const Pipeline& p) {
            std::fputs(p.verdict()->message.c_str(), stdout);
            if (p.verdict()->kind == GuardVerdict::Unguarded)
              warn(ExplainUnguarded(p.verdict()->message, config.programfile, p.text(), p.tmap(),
                                    p.names()));
          },
      .query =
          [&](const Pipeline&) {
            start = std::chrono::steady_clock::now();
            if (config.benchmark)
              logLine("start with " + std::to_string(config.workers) + " workers");
          },
      .ready =
          [&](const Pipeline& p) {
            if (hooks.ready) hooks.ready(p.text(), p.beforeQuery());
          },
  };
  if (std::optional<PipelineEnd> end = pipeline.run(report)) {
    switch (*end) {
      case PipelineEnd::ProgramSyntax:
      case PipelineEnd::QuerySyntax:
        syntaxError(pipeline.message());
      case PipelineEnd::UnknownDirective:
        std::fputs(pipeline.message().c_str(), stdout);
        exitProcess(exitStatus(Ending::UnknownDirective));
      case PipelineEnd::NotGuarded:
        exitProcess(exitStatus(Ending::NotGuarded));
    }
  }

  if (config.makequery) {
    // A search that prints nothing for long must not run on after the
    // verdict could not be written.
    if (std::fflush(stdout) != 0)
      onFatal(Stop::OutputLost,
              std::string("zelko: cannot write to standard output: ") + std::strerror(errno) + "\n");
    if (hooks.search)
      hooks.search(pipeline.startTree(), pipeline.tmap());
    else
      workParallel(pipeline.startTree(), searchOptions(), nullptr, &pipeline.tmap());
    ReportExpansionStats();
    if (config.benchmark) timeTrack(start, "main");
  }

  finishProfile();
  return 0;
}

}  // namespace zelko
