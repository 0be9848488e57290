// The three forms of a recorded search: the trace as JSON (the format the
// page reads, documented in docs/zelko-view-trace.md), Graphviz DOT of the
// solutions' co-trees or of the search tree, and the self-contained page.
#pragma once

#include <string>
#include <vector>

#include "view/trace.h"

namespace zelko::view {

struct Verdict {
  bool checked = false;
  std::string kind = "unchecked";  // guarded, unguarded, undecided, unchecked
  std::string message;
  std::string goal;  // where the unguarded loop starts
  std::string path;  // its trail, predicate:clause entries
};

struct Variable {
  std::string name;
  std::string term;  // as the search prints it, v17
};

// Everything of a run besides the recorder's events.
struct Run {
  std::string programFile;
  std::string programText;
  std::vector<Clause> clauses;
  std::string query;
  std::vector<Variable> variables;
  Bounds bounds;
  int64_t maxsubstitutions = 0;
  bool occurscheck = true;
  std::string select = "depth";  // the goal selection rule
  Verdict verdict;
  std::vector<std::string> warnings;  // zelko's, about goals that can never be solved
  const Recorder* recorder = nullptr;  // null: no search ran
  std::string stopped;                 // why the search ended
};

std::string TraceJson(const Run& run);
// The same object less its strings and co-trees, with the format "zelko-view
// page": the head of the trace the page embeds (page_data.h).
std::string TraceHead(const Run& run);
// What -format dot draws: the co-tree of every recorded solution, one
// cluster each; the tree of co-trees; or every solution's whole proof.
enum class DotGraph { Solutions, SearchTree, Proofs };
std::string TraceDot(const Run& run, DotGraph graph);
// The page with the trace embedded; empty when this build has no page.
std::string TraceHtml(const Run& run);
bool HavePage();

// JSON string literal, safe inside a script element.
void AppendJsonString(std::string& out, std::string_view s);

}  // namespace zelko::view
