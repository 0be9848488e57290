// zelko-mpi: zelko's run with the search spread over the ranks of an MPI
// job (mpirun -np P zelko-mpi [options] PROGRAMFILE [query]). Rank 0 runs
// the driver as zelko does: it reads and compiles the program, checks it
// and converts the query, then sends the program text, the settings and
// the Id counter to the other ranks, which compile the same text to the
// same Ids and need no copy of the file. With one rank the run is zelko's.
//
// Each rank is a child of a small supervising process: a rank that dies
// (a crash, a kill) then still ends the job with a message naming it and
// status 1, instead of leaving the job's status to the signal; a rank
// stopped by SIGSTOP, which holds the whole run up, is named too.
#include <dirent.h>
#include <fcntl.h>
#include <mpi.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cotree/cotree.h"
#include "cotree/serial.h"
#include "cotree/varint.h"
#include "driver/config.h"
#include "driver/driver.h"
#include "base/reader.h"
#include "base/util.h"
#include "mpi/ids.h"
#include "mpi/rank.h"
#include "mpi/transport.h"
#include "driver/pipeline.h"
#include "search/scheduler.h"
#include "search/thread.h"
#include "term/limits.h"
#include "term/unify.h"

namespace zelko {
namespace {

// ---- the supervisor ----

volatile sig_atomic_t gChild = 0;
volatile sig_atomic_t gForwarded = 0;

void forward(int sig) {
  gForwarded = 1;
  if (gChild > 0) kill(static_cast<pid_t>(gChild), sig);
}

std::string rankName() {
  for (const char* v : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"})
    if (const char* r = std::getenv(v)) return r;
  return "0";
}

[[noreturn]] void supervise(pid_t child) {
  gChild = child;
  struct sigaction sa {};
  sa.sa_handler = forward;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaction(sig, &sa, nullptr);
  int st = 0;
  for (;;) {
    if (waitpid(child, &st, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (!WIFSTOPPED(st)) break;
    // Every other rank waits for a stopped one, and the run with them. Not
    // the terminal's stops (Ctrl-Z), which stop the whole job alike.
    if (WSTOPSIG(st) == SIGSTOP) {
      std::string msg = "zelko-mpi: rank " + rankName() + " (process " + std::to_string(child) +
                        ") is stopped; the run waits until it is continued (SIGCONT)\n";
      (void)!write(STDERR_FILENO, msg.data(), msg.size());
    }
  }
  if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
  // Ended by a signal: if the job is being taken down, quietly.
  if (!gForwarded) {
    int sig = WTERMSIG(st);
    std::string msg = "zelko-mpi: rank " + rankName() + " ended by signal " +
                      std::to_string(sig) + " (" + strsignal(sig) + "); the run stops\n";
    (void)!write(STDERR_FILENO, msg.data(), msg.size());
  }
  _exit(1);
}

// A rank whose supervisor is killed (SIGKILL: nothing of it runs) is told
// by this signal from the kernel, says so, and ends; mpirun, which saw its
// own child killed, takes the job down.
const int kOrphaned = SIGRTMIN + 1;
std::string orphanMessage;

void orphaned(int) {
  (void)!write(STDERR_FILENO, orphanMessage.data(), orphanMessage.size());
  _exit(1);
}

// mpirun started with its standard input closed takes descriptor 0 for a
// pipe of its own, which it neither writes nor closes, and forwards what it
// reads there to rank 0: every question after the first few would wait for
// ever. Told from the launcher (the supervisor's parent) holding the pipe's
// write end besides its descriptor 0; a pipe from a shell has its writer
// elsewhere.
bool launcherInputClosed() {
  std::string dir = "/proc/" + std::to_string(getppid()) + "/fd/";
  struct stat in;
  if (::stat((dir + "0").c_str(), &in) != 0 || !S_ISFIFO(in.st_mode)) return false;
  DIR* fds = opendir(dir.c_str());
  if (!fds) return false;
  bool closed = false;
  while (dirent* e = readdir(fds)) {
    if (e->d_name[0] == '.' || std::strcmp(e->d_name, "0") == 0) continue;
    struct stat other;
    if (::stat((dir + e->d_name).c_str(), &other) != 0 || other.st_ino != in.st_ino ||
        other.st_dev != in.st_dev)
      continue;
    std::ifstream info("/proc/" + std::to_string(getppid()) + "/fdinfo/" + e->d_name);
    std::string key, flags;
    while (info >> key >> flags && key != "flags:") {
    }
    if (key == "flags:" && (std::strtol(flags.c_str(), nullptr, 8) & O_ACCMODE) == O_WRONLY)
      closed = true;
  }
  closedir(fds);
  return closed;
}

// ---- what rank 0 sends ----

void putString(std::vector<uint8_t>& b, const std::string& s) { PutBytes(b, s); }
// One lambda per kind of option field.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// clang before 17 deduces no aggregate's arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string getString(VarintReader& in) {
  std::span<const uint8_t> s = in.bytes();
  return std::string(s.begin(), s.end());
}

// Every option of the table, the program text and the Id counter before
// the query; go is false when there is nothing to search.
std::vector<uint8_t> setupBytes(bool go, const std::string& text, Id beforeQuery) {
  std::vector<uint8_t> b;
  PutVarint(b, go ? 1 : 0);
  if (!go) return b;
  for (OptionField f : OptionFields(config))
    std::visit(Overloaded{[&](bool* v) { PutVarint(b, *v ? 1 : 0); },
                          [&](int64_t* v) { PutSigned(b, *v); },
                          [&](std::string* v) { putString(b, *v); }},
               f);
  putString(b, text);
  PutSigned(b, beforeQuery);
  return b;
}

void broadcast(std::vector<uint8_t>& b) {
  uint64_t n = b.size();
  MPI_Bcast(&n, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  b.resize(n);
  MPI_Bcast(b.data(), static_cast<int>(n), MPI_BYTE, 0, MPI_COMM_WORLD);
}

void sendSetup(bool go, const std::string& text, Id beforeQuery) {
  std::vector<uint8_t> b = setupBytes(go, text, beforeQuery);
  broadcast(b);
}

[[noreturn]] void finish(int status) {
  MPI_Finalize();
  exitProcess(status);
}

void searchAcross(CoTree start, const NodeTemplateMap& tmap) {
  // The table and the pool outlive the workers abandoned at the end, which
  // may still be unpacking a tree: never freed.
  const ProgramTable& prog = *new ProgramTable(tmap, start.Query);
  static IdPool* pool = nullptr;
  pool = new IdPool(MPI_COMM_WORLD, CounterNow());
  gIdBlockSource = [](Id above, Id n) { return pool->take(above, n); };
  RunRankSearch(MPI_COMM_WORLD, prog, *pool, searchOptions(), std::move(start));
  pool->close();
}

// Ranks on this machine, which share its memory.
int64_t gSharers = 1;

int rankZero(int argc, char** argv, int size) {
  initConfig(config, argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  FlagResult r = parseArgs(config, args);
  std::fwrite(r.out.data(), 1, r.out.size(), stdout);
  std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  if (r.exit) {
    if (size > 1) sendSetup(false, "", 0);
    finish(r.exitStatus);
  }
  DriverHooks hooks;
  hooks.sharers = gSharers;
  hooks.stdoutSeen = false;
  if (size == 1) return RunDriver(hooks);
  bool sent = false;
  hooks.ready = [&](const std::string& text, Id beforeQuery) {
    sendSetup(config.makequery, text, beforeQuery);
    sent = true;
  };
  hooks.search = searchAcross;
  int status = RunDriver(hooks);
  if (!sent) sendSetup(false, "", 0);
  return status;
}


[[noreturn]] void differs(const std::string& what) {
  std::fputs(("zelko-mpi: the " + what + " converted differently on this rank\n").c_str(), stderr);
  exitProcess(1);
}

// Ranks other than 0: the program and settings come from rank 0, which
// has already found them sound.
int otherRank() {
  std::vector<uint8_t> b;
  broadcast(b);
  VarintReader in(b);
  if (in.get() == 0) return 0;
  for (OptionField f : OptionFields(config))
    std::visit(Overloaded{[&](bool* v) { *v = in.get() != 0; },
                          [&](int64_t* v) { *v = in.getSigned(); },
                          [&](std::string* v) { *v = getString(in); }},
               f);
  std::string text = getString(in);
  Id beforeQuery = in.getSigned();
  SetFatalHandler(DriverStop);
  SetOccursCheck(config.occurscheck);
  SelectRule rule = SelectRule::Depth;
  if (!ParseSelectRule(config.select, rule)) differs("selection rule");
  SetSelectRule(rule);
  WatchBudget(gSharers);

  // Rank 0 ran the guardedness check before the query, which takes Ids;
  // the query gets the same ones as there.
  // The program's templates and table outlive the workers abandoned at the
  // end, which may still be unpacking a tree: never freed.
  Pipeline& pipeline = *new Pipeline(PipelineOptions{.programfile = config.programfile,
                                                     .text = std::move(text),
                                                     .query = config.query,
                                                     .guardcheck = false});
  std::optional<PipelineEnd> end =
      pipeline.run({.query = [&](const Pipeline&) { SetCounter(beforeQuery); }});
  if (end) differs(*end == PipelineEnd::QuerySyntax ? "query" : "program");

  const ProgramTable& prog = *new ProgramTable(pipeline.tmap(), pipeline.query().goals);
  static IdPool* pool = nullptr;
  pool = new IdPool(MPI_COMM_WORLD, 0);
  gIdBlockSource = [](Id above, Id n) { return pool->take(above, n); };
  RunRankSearch(MPI_COMM_WORLD, prog, *pool, searchOptions(), std::nullopt);
  pool->close();
  return 0;
}

// mpirun puts each process it starts in a process group of its own, so
// Ctrl-C at the terminal reaches mpirun alone, which closes rank 0's input
// (an end of input, which means "go on") before it signals the ranks: the
// search ran on in between. A rank started by an mpirun in the terminal's
// foreground joins mpirun's group, and the terminal's signals reach it at
// once, as they reach zelko.
void joinLauncherGroup() {
  int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return;
  pid_t launcher = getpgid(getppid());
  if (launcher > 0 && tcgetpgrp(tty) == launcher) setpgid(0, launcher);
  ::close(tty);
}

}  // namespace
}  // namespace zelko

int main(int argc, char** argv) {
  using namespace zelko;
  bool inputClosed = launcherInputClosed();
  joinLauncherGroup();
  pid_t parent = getpid();
  pid_t child = fork();
  if (child > 0) supervise(child);
  if (child == 0) {
    orphanMessage = "zelko-mpi: rank " + rankName() +
                    " lost its supervising process (killed); the run stops\n";
    struct sigaction sa {};
    sa.sa_handler = orphaned;
    sigemptyset(&sa.sa_mask);
    sigaction(kOrphaned, &sa, nullptr);
    prctl(PR_SET_PDEATHSIG, kOrphaned);
    if (getppid() != parent) orphaned(kOrphaned);
  }
  StartProcess();
  // Read as zelko reads a closed standard input: at its end.
  if (inputClosed) reader = Reader(-1);
  PreferSharedMemoryOnOneNode();
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  SendAtOnceToLocalServer();
  int rank = 0;
  int size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  MPI_Comm local;
  if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local) ==
      MPI_SUCCESS) {
    int n = 1;
    MPI_Comm_size(local, &n);
    gSharers = n;
    MPI_Comm_free(&local);
  }
  int status = 0;
  // Tree walks recurse to the depth of the tree. MPI is called from one
  // thread at a time: this one, then the big-stack one, then this again.
  RunOnBigStack([&] { status = rank == 0 ? rankZero(argc, argv, size) : otherRank(); });
  finish(status);
}
