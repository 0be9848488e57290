// zelko-view: runs one search as zelko does with one worker, answering every
// coinductive question y and asking nothing else, records every co-tree it
// makes, and writes the record as a page, DOT or JSON. The search and the
// guardedness check are zelko's own, so the trees, steps and Ids are those
// that zelko -workers 1 -debug prints.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/ending.h"
#include "base/files.h"
#include "base/number.h"
#include "base/util.h"
#include "cotree/cotree.h"
#include "guard/guard.h"
#include "parser/parser.h"
#include "driver/pipeline.h"
#include "search/scheduler.h"
#include "search/terminal.h"
#include "search/thread.h"
#include "term/unify.h"
#include "view/live.h"
#include "view/output.h"
#include "view/serve.h"

namespace zelko::view {
namespace {

struct Options {
  Bounds bounds;
  int64_t maxsubstitutions = 0;
  bool occurscheck = true;
  bool guardcheck = true;
  SelectRule select = SelectRule::Depth;
  std::string format = "html";
  std::string output;  // empty: standard output
  bool searchtree = false;
  bool proof = false;
  bool serve = false;
  int64_t port = 0;  // with serve; 0: a free port
  bool version = false;
  int64_t maxmemory = 0;  // MiB; 0: a share of the machine's memory
  std::string programfile;
  std::string query;
};

// Past this, the page would not load in a browser in reasonable time.
constexpr int64_t kMaxCotreesLimit = 1'000'000;

std::string usageText() {
  return "usage: zelko-view [options] PROGRAMFILE QUERY\n"
         "Runs the search of QUERY with one worker, every coinductive goal expanded as if\n"
         "answered y, and writes what it did as a page, DOT or JSON.\n"
         "  -format string\n"
         "    \thtml (a page that opens from disk), dot or json (default \"html\")\n"
         "  -guardcheck\n"
         "    \tcheck guardedness of input program (default true)\n"
         "  -maxcotrees int\n"
         "    \tstop once this many co-trees are recorded, at most 1000000 (default 10000);\n"
         "    \tthe search stops too once the record holds 256 MiB of text\n"
         "  -maxmemory int\n"
         "    \tmemory budget in MiB (0 means three quarters of the memory the process may use)\n"
         "  -maxsubstitutions int\n"
         "    \tmaximum number of substitutions (0 means infinitely many)\n"
         "  -o string\n"
         "    \twrite to this file instead of standard output\n"
         "  -occurscheck\n"
         "    \tactivate occurs check in unifications (default true)\n"
         "  -port int\n"
         "    \twith -serve: the port to listen on (default 0: a free one)\n"
         "  -select string\n"
         "    \twhich open goal to expand first: depth or determinate (default \"depth\")\n"
         "  -proof\n"
         "    \twith -format dot: each solution's whole proof, the clause applied at every goal\n"
         "  -searchtree\n"
         "    \twith -format dot: the tree of co-trees instead of the solutions' co-trees\n"
         "  -serve\n"
         "    \tserve a live page on 127.0.0.1 that drives the search; print its URL\n"
         "  -solutions int\n"
         "    \tstop after this many solutions (0 means no bound) (default 10)\n"
         "  -v\tshow version\n";
}

[[noreturn]] void usage(const std::string& message = {}) {
  std::fflush(stdout);
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  std::fputs(usageText().c_str(), stderr);
  exitProcess(2);
}

// Options may stand before, between or after the two positional arguments,
// as in zelko-view prog.pl 'q(X)' -o q.html; "--" ends them.
Options parseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional.emplace_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = a.substr(a[1] == '-' ? 2 : 1);
    std::string_view value;
    bool hasValue = false;
    if (size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    std::string flag(name);
    if (flag == "h" || flag == "help") usage();
    auto boolOption = [&](bool& field) {
      if (!hasValue) {
        field = true;
      } else if (!ParseBool(value, field)) {
        usage("invalid boolean value \"" + std::string(value) + "\" for -" + flag);
      }
    };
    auto takeValue = [&]() -> std::string {
      if (hasValue) return std::string(value);
      if (i + 1 >= argc) usage("flag needs an argument: -" + flag);
      return argv[++i];
    };
    auto intOption = [&](int64_t& field) {
      std::string v = takeValue();
      if (!ParseDecimalInt64(v, field)) usage("invalid value \"" + v + "\" for flag -" + flag);
    };
    auto selectOption = [&](SelectRule& field) {
      std::string v = takeValue();
      if (!ParseSelectRule(v, field))
        usage("invalid value \"" + v + "\" for flag -select: depth or determinate");
    };
    if (flag == "solutions") intOption(o.bounds.solutions);
    else if (flag == "maxsubstitutions") intOption(o.maxsubstitutions);
    else if (flag == "maxcotrees") intOption(o.bounds.maxcotrees);
    else if (flag == "maxmemory") intOption(o.maxmemory);
    else if (flag == "occurscheck") boolOption(o.occurscheck);
    else if (flag == "guardcheck") boolOption(o.guardcheck);
    else if (flag == "searchtree") boolOption(o.searchtree);
    else if (flag == "proof") boolOption(o.proof);
    else if (flag == "serve") boolOption(o.serve);
    else if (flag == "port") intOption(o.port);
    else if (flag == "v") boolOption(o.version);
    else if (flag == "format") o.format = takeValue();
    else if (flag == "select") selectOption(o.select);
    else if (flag == "o") o.output = takeValue();
    else usage("flag provided but not defined: -" + flag);
  }
  if (o.version) {
    std::printf("zelko-view version %s\n", Version{}.String().c_str());
    exitProcess(0);
  }
  if (o.format != "html" && o.format != "json" && o.format != "dot")
    usage("invalid value \"" + o.format + "\" for flag -format: html, dot or json");
  if (o.bounds.solutions < 0) usage("invalid value for flag -solutions: must not be negative");
  if (o.maxsubstitutions < 0)
    usage("invalid value for flag -maxsubstitutions: must not be negative");
  if (o.maxmemory < 0) usage("invalid value for flag -maxmemory: must not be negative");
  if (o.bounds.maxcotrees < 1 || o.bounds.maxcotrees > kMaxCotreesLimit)
    usage("invalid value for flag -maxcotrees: must be from 1 to 1000000");
  if (o.port < 0 || o.port > 65535) usage("invalid value for flag -port: must be from 0 to 65535");
  if (o.proof && o.searchtree)
    usage("flags -proof and -searchtree draw different graphs: one of them");
  if (o.port != 0 && !o.serve) usage("flag -port needs -serve");
  if (o.serve && !o.output.empty()) usage("flag -o does not go with -serve: the live page saves");
  if (positional.size() != 2) usage();
  o.programfile = positional[0];
  o.query = positional[1];
  return o;
}

DotGraph dotGraph(const Options& o) {
  return o.searchtree ? DotGraph::SearchTree : o.proof ? DotGraph::Proofs : DotGraph::Solutions;
}

// The clauses in program order, with their place in the text.
std::vector<Clause> clauses(const std::string& text, const NodeTemplateMap& tmap,
                            const PnameMap& names) {
  std::vector<Clause> out;
  for (const ClauseSource& s : ClauseSources(text, tmap, names))
    out.push_back({s.name + "/" + std::to_string(s.arity), s.number, s.start, s.end, s.nt});
  return out;
}

// The verdict's goal and path, from its one-line message.
Verdict verdictOf(const GuardVerdict& g) {
  Verdict v;
  v.checked = true;
  v.message = g.message;
  v.kind = g.kind == GuardVerdict::Guarded     ? "guarded"
           : g.kind == GuardVerdict::Unguarded ? "unguarded"
                                               : "undecided";
  if (g.kind == GuardVerdict::Guarded) return v;
  size_t goal = g.message.find("goal ");
  size_t path = g.message.find(" in path [", goal);
  size_t close = g.message.rfind(']');
  if (goal != std::string::npos && path != std::string::npos && close > path) {
    v.goal = g.message.substr(goal + 5, path - goal - 5);
    v.path = g.message.substr(path + 10, close - path - 10);
  }
  return v;
}

// Variable names of the query, in order of first appearance, as the
// conversion numbers them.
void collectNames(const Pterm* t, std::vector<std::string>& out) {
  if (t->Args.empty() && !t->Name.empty()) {
    unsigned char c = static_cast<unsigned char>(t->Name[0]);
    bool var = (c >= 'A' && c <= 'Z') || c == '_';
    if (var) {
      std::string n(t->Name);
      for (const std::string& s : out)
        if (s == n && n != "_") return;
      out.push_back(n);
    }
    return;
  }
  for (const Pterm* a : t->Args) collectNames(a, out);
}

void collectVars(Term* t, std::vector<Term*>& out) {
  t = t->Deref();
  if (t->isVar()) {
    for (Term* s : out)
      if (s == t) return;
    out.push_back(t);
    return;
  }
  for (Term* a : t->args()) collectVars(a, out);
}

std::vector<Variable> variables(const std::string& text, Query goals) {
  std::vector<Variable> out;
  GoalsResult parsed = ParseQuery(text);
  if (parsed.error) return out;
  std::vector<std::string> names;
  for (const Pterm* g : parsed.goals) collectNames(g, names);
  std::vector<Term*> vars;
  for (Term* g : goals) collectVars(g, vars);
  if (names.size() != vars.size()) return out;
  for (size_t i = 0; i < vars.size(); ++i) out.push_back({names[i], vars[i]->prettyString(gpidmap)});
  return out;
}

// Into a regular file through a new file beside it, moved into place once
// complete: a run that fails or is ended part way leaves the target as it
// was. A device or a FIFO is written directly.
void writeOutput(const Options& o, const OutputTarget& target, const std::string& text) {
  if (o.output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::string temp;
  int fd = -1;
  if (target.kind == OutputTarget::Direct) {
    fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
  } else if ((fd = createBeside(target.path, temp)) >= 0) {
    AddTemporary(temp);
  }
  // Every exit below removes the temporary (exitProcess).
  if (fd < 0) logFatal("cannot create " + o.output + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) logFatal("cannot write " + o.output + ": " + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) logFatal("cannot write " + o.output + ": " + std::strerror(errno));
  if (temp.empty()) return;
  if (int err = MoveTemporary(temp, target.path); err != 0)
    logFatal("cannot write " + o.output + ": " + std::strerror(err));
}

int run(const Options& o) {
  // However it is spelled: -o most likely took the program's name.
  if (!o.output.empty() && sameFile(o.output, o.programfile))
    logFatal("cannot write " + o.output + ": it is the program file");
  OutputTarget target;
  if (!o.output.empty()) {
    target = ResolveOutput(o.output);
    if (target.kind == OutputTarget::Refused)
      logFatal("cannot write " + o.output + ": " + target.why);
  }
  // The search's settings: one worker, no output of its own, every question
  // answered by the terminal below.
  const SearchOptions search{
      .workers = 1, .threads = 1, .maxsubstitutions = o.maxsubstitutions, .output = false};
  SetOccursCheck(o.occurscheck);
  SetSelectRule(o.select);

  if ((o.format == "html" || o.serve) && !HavePage()) {
    std::fputs(
        "zelko-view: this build has no page (npm was missing when it was built); "
        "use -format json or -format dot, or rebuild with npm\n",
        stderr);
    return 2;
  }

  Run run;
  run.programFile = o.programfile;
  run.query = o.query;
  run.bounds = o.bounds;
  run.maxsubstitutions = o.maxsubstitutions;
  run.occurscheck = o.occurscheck;
  run.select = SelectRuleName(o.select);

  // zelko's pipeline, without its verdict on standard output: the record
  // is the output. Its warnings, the lines zelko prints on standard error,
  // are recorded for the page.
  Pipeline pipeline(PipelineOptions{
      .programfile = o.programfile, .query = o.query, .guardcheck = o.guardcheck});
  PipelineReport report{.warn = [&](const std::string& lines) {
    for (std::string_view rest = lines; !rest.empty();) {
      size_t nl = rest.find('\n');
      run.warnings.emplace_back(rest.substr(0, nl));
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
  }};
  std::optional<PipelineEnd> end = pipeline.run(report);
  run.programText = pipeline.text();
  if (end && *end != PipelineEnd::NotGuarded) {
    std::fflush(stdout);
    std::fputs(pipeline.message().c_str(), stderr);
    return *end == PipelineEnd::UnknownDirective ? 1 : 2;
  }
  const NodeTemplateMap& tmap = pipeline.tmap();
  run.clauses = clauses(run.programText, tmap, pipeline.names());
  if (pipeline.verdict()) run.verdict = verdictOf(*pipeline.verdict());
  if (end) {
    // The program is shown with the verdict; no search runs.
    run.stopped = run.verdict.kind;
    if (!o.serve)
      writeOutput(o, target, o.format == "json" ? TraceJson(run)
                     : o.format == "dot" ? TraceDot(run, dotGraph(o))
                                         : TraceHtml(run));
    std::fputs(run.verdict.message.c_str(), stderr);
    return 1;
  }
  run.variables = variables(o.query, pipeline.query().goals);

  Recorder recorder(tmap, run.clauses, o.bounds);
  if (o.serve) {
    // The page drives the search and answers its coinductive questions.
    LiveSearch live(recorder, run);
    SetTerminal([&](std::string_view q) { live.ask(q); },
                [&](std::string& line) { return live.answer(line); });
    CoTree start = pipeline.startTree();
    recorder.start(start);
    int status = Serve(live, o.query, static_cast<int>(o.port),
                       [&] { workParallel(std::move(start), search, &live); });
    SetTerminal(nullptr, nullptr);
    return status;
  }
  // Coinductive questions are answered y; the continue question too, since
  // the recorder ends the search at its bounds.
  SetTerminal([](std::string_view) {},
              [](std::string& line) {
                line = "y";
                return true;
              });
  CoTree start = pipeline.startTree();
  recorder.start(start);
  workParallel(std::move(start), search, &recorder);
  SetTerminal(nullptr, nullptr);
  run.recorder = &recorder;
  run.stopped = recorder.stopReason();
  if (run.stopped == "size")
    std::fprintf(stderr,
                 "zelko-view: the record reached %lld MiB of text at %zu co-trees; the search "
                 "stopped there, as a larger page would not load\n",
                 static_cast<long long>(o.bounds.maxbytes >> 20), recorder.cotrees().size());
  if (o.format == "dot" && !o.searchtree && recorder.solutionIds().empty()) {
    // A graph of no solutions would be empty: nothing is written (a file
    // of -o stays as it was), and the status says that no graph came, as
    // for any output that could not be made.
    std::fprintf(stderr, "zelko-view: no solutions to draw: %s; -searchtree draws the search\n",
                 run.stopped == "cotrees"
                     ? ("the search stopped at " + std::to_string(o.bounds.maxcotrees) +
                        " co-trees (-maxcotrees)").c_str()
                 : run.stopped == "size" ? "the search stopped at the bound on the record's size"
                                         : "the search found none");
    return 1;
  }

  writeOutput(o, target, o.format == "json" ? TraceJson(run)
                 : o.format == "dot" ? TraceDot(run, dotGraph(o))
                                     : TraceHtml(run));
  return 0;
}

}  // namespace
}  // namespace zelko::view

int main(int argc, char** argv) {
  zelko::SetOutOfMemory(
      "zelko-view: out of memory; the record is bounded by -maxcotrees, -solutions and "
      "-maxsubstitutions\n",
      nullptr);
  zelko::EndOnSignals(nullptr);
  zelko::view::Options o = zelko::view::parseOptions(argc, argv);
  uint64_t budget = zelko::MemoryBudget(o.maxmemory);
  zelko::WatchMemory(budget, "zelko-view: out of memory: the budget of " +
                                 std::to_string(budget >> 20) +
                                 " MiB (-maxmemory) is reached; the record is bounded by "
                                 "-maxcotrees, -solutions and -maxsubstitutions\n");
  int status = 0;
  zelko::RunOnBigStack([&] { status = zelko::view::run(o); });
  zelko::exitProcess(status);
}
