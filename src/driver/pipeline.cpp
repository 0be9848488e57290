/*
 * Turns program text, and a query if there is one, into the compiled state that startTree() and
 * the accessors read. run() carries text_, names_ and compiled_ from step to step: compiling the
 * program fills names_, which the query's conversion then takes up. Each early return sets
 * message_ first, while nullopt means that no step stopped the run. The report's callbacks run
 * between the steps.
 */
#include "driver/pipeline.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "base/files.h"
#include "base/util.h"
#include "parser/diagnostic.h"
#include "driver/warnings.h"

namespace zelko {

// On a terminal that is seen, control bytes (and bytes that are not UTF-8)
// show as \xNN, as in the diagnostics: a name could otherwise forge a line
// or drive the terminal. Into a file or a pipe every name is printed byte
// for byte.
void Pipeline::setNames() {
  gpidmap = MakePidMap(names_);
  if (!options_.namesSeen || isatty(STDOUT_FILENO) != 1) return;
  // Only the printing map changes; names_ keeps the raw bytes, because the query's conversion
  // still works from it.
  for (auto& [id, name] : gpidmap) name = Shown(name, SIZE_MAX);
}

std::optional<PipelineEnd> Pipeline::run(const PipelineReport& report) {
  const PipelineOptions& o = options_;
  auto warn = [&](const std::string& lines) {
    if (report.warn && !lines.empty()) report.warn(lines);
  };
  text_ = o.text ? *o.text : readProgram(o.programfile);
  compiled_ = makeTemplates(text_, names_);
  if (report.warn) warn(DescribeNotes(o.programfile, text_, compiled_.notes));
  if (compiled_.syntax) {
    message_ = DescribeSyntaxError(o.programfile, text_, *compiled_.syntax);
    return PipelineEnd::ProgramSyntax;
  }
  if (compiled_.failure == Compiled::UnknownDirective) {
    message_ = compiled_.out;
    return PipelineEnd::UnknownDirective;
  }
  setNames();
  if (report.warn) warn(DescribeProgram(o.programfile, text_, compiled_));

  if (o.guardcheck) {
    auto start = std::chrono::steady_clock::now();
    if (o.benchmark) logLine("starting guardednesschecks");
    verdict_ = guardCheckProgram(compiled_.tmap, GuardOptions{.debug = o.debug});
    if (report.verdict) report.verdict(*this);
    if (verdict_->kind != GuardVerdict::Guarded) {
      message_ = verdict_->message;
      return PipelineEnd::NotGuarded;
    }
    if (o.benchmark)
      logLine("guardednesschecks completed in " +
              formatDuration(std::chrono::steady_clock::now() - start));
  }

  if (o.query) {
    if (report.query) report.query(*this);
    // Read after the callback, which may have set the counter, and before makeQuery takes Ids from
    // it.
    beforeQuery_ = CounterNow();
    query_ = makeQuery(*o.query, names_);
    if (report.warn) warn(DescribeNotes("query", *o.query, query_.notes));
    if (query_.error) {
      message_ = DescribeSyntaxError("query", *o.query, *query_.error, o.queryHint);
      return PipelineEnd::QuerySyntax;
    }
    // Done again because the query can bring names the program lacks, and gpidmap was built before
    // them.
    setNames();
    if (report.warn) {
      std::unordered_set<Id> warned;
      // Predicates the program's warnings already named are passed along by Id, so that the
      // query's warnings need not repeat them.
      for (const MissingPredicate& m : compiled_.missing) warned.insert(m.id);
      warn(DescribeMissing("query", *o.query,
                           missingPredicates(query_.goals, query_.offsets, compiled_.tmap,
                                             names_, warned)));
    }
  } else {
    beforeQuery_ = CounterNow();
  }
  if (report.ready) report.ready(*this);
  return std::nullopt;
}

}  // namespace zelko
