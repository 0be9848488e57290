// From program text to start tree, one sequence for zelko, zelko-view and
// zelko-mpi: the program read and compiled, its notes and warnings, the
// names set, the guardedness check, the query converted with its notes and
// warnings, then the start tree. Every step takes Ids in this order, so
// the three programs number terms alike. The pipeline ends nothing and
// picks no status: where it stops short it returns why, with the text to
// print, and each program prints it on its stream and picks its status.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cotree/cotree.h"
#include "cotree/template.h"
#include "guard/guard.h"
#include "parser/query.h"
#include "term/id.h"

namespace zelko {

struct PipelineOptions {
  std::string programfile;  // read unless `text` is given; names the file in messages
  // The program's text when it does not come from the file (zelko-mpi's
  // other ranks receive it).
  std::optional<std::string> text;
  std::optional<std::string> query;  // none: the pipeline ends after the check
  // A line that a syntax error in the query adds to its message.
  std::string queryHint;
  bool guardcheck = true;
  bool debug = false;      // the check traces on standard output
  bool benchmark = false;  // the check's two log lines
  // Standard output, when it is a terminal, is read by a person: names
  // show control bytes as \xNN there (an MPI rank's terminal is mpirun's).
  bool namesSeen = false;
};

// Where the pipeline stopped short of a query ready to search.
enum class PipelineEnd {
  ProgramSyntax,     // message(): the syntax error
  UnknownDirective,  // message(): the directive, for standard output
  NotGuarded,        // message(): the verdict (unguarded or undecided)
  QuerySyntax,       // message(): the syntax error, with the hint
};

class Pipeline;

// What a program does at the pipeline's turns; each may be empty.
struct PipelineReport {
  // Notes and warnings, for standard error; the run goes on.
  std::function<void(const std::string&)> warn;
  // The check's verdict, whatever it is, before the run goes on or ends.
  std::function<void(const Pipeline&)> verdict;
  // The query is about to be converted: the last moment to set the Id
  // counter it starts from.
  std::function<void(const Pipeline&)> query;
  // The program is compiled and checked and the query, if any, converted.
  std::function<void(const Pipeline&)> ready;
};

class Pipeline {
 public:
  explicit Pipeline(PipelineOptions options) : options_(std::move(options)) {}

  // Every step up to the converted query; an end if one stopped it. The
  // program file is read here (base/files.h: unreadable ends the process).
  std::optional<PipelineEnd> run(const PipelineReport& report);

  // The query's start tree, built and unrolled (which takes Ids): after a
  // run that stopped nowhere, with a query.
  CoTree startTree() const { return NewStartCoTree(query_.goals, compiled_.tmap); }

  const std::string& text() const { return text_; }
  const PnameMap& names() const { return names_; }
  const Compiled& compiled() const { return compiled_; }
  const NodeTemplateMap& tmap() const { return compiled_.tmap; }
  // Empty when the check did not run.
  const std::optional<GuardVerdict>& verdict() const { return verdict_; }
  // The Id counter as the query's conversion found it (or as it stood
  // after the check, without a query): another process compiling the same
  // text converts the query from here to the same Ids.
  Id beforeQuery() const { return beforeQuery_; }
  const QueryResult& query() const { return query_; }
  // The text of the end run() returned.
  const std::string& message() const { return message_; }

 private:
  void setNames();

  PipelineOptions options_;
  std::string text_;
  PnameMap names_;
  Compiled compiled_;
  std::optional<GuardVerdict> verdict_;
  Id beforeQuery_ = 0;
  QueryResult query_;
  std::string message_;
};

}  // namespace zelko
