// The unguarded verdict's explanation reads only the verdict's text: what
// that text names and the program agree on is explained clause by clause;
// anything else still gets what the check wanted, or nothing at all.
#include "driver/unguarded.h"

#include <gtest/gtest.h>

#include <string>

#include "support/program.h"

namespace zelko {
namespace {

const char* const kWanted =
    " comes back through the same clause, the check wants an argument that the call takes "
    "apart: a constructor such as s(N) in the earlier goal where the later one has a variable "
    "or a constant\n"
    "hint: count the steps in an extra argument, which every call then takes apart, as the "
    "README does: path(X, Y, s(N)) :- path(X, Z, N), edge(Z, Y).\n";

TEST(ExplainUnguarded, WhatTheVerdictNamesAndTheProgramAgreeOn) {
  const std::string text =
      "edge(a, b).\n"
      "path(X, Y) :- edge(X, Y).\n"
      "path(X, Y) :-\n  path(X, Z),   % left recursive\n  edge(Z, Y).\n";
  Program p(text);
  struct Case {
    const char* message;
    std::string lines;
  };
  const Case kCases[] = {
      {"non guarded program. goal path(v1,v2) in path [(path:2), (path:2), (path:2)] is "
       "unguarded.\n",
       std::string("p.pl:3:1: note: the path applies clause 2 of path/2: path(X, Y) :- "
                   "path(X, Z), edge(Z, Y).\nnote: each time path/2") +
           kWanted},
      // Names the program does not have, or a clause it does not have: no
      // clause to show.
      {"non guarded program. goal walk(v1) in path [(walk:1), (walk:1), (walk:1)] is "
       "unguarded.\n",
       std::string("note: each time walk/1") + kWanted},
      {"non guarded program. goal path(v1,v2) in path [(path:3), (path:3), (path:3)] is "
       "unguarded.\n",
       std::string("note: each time path/2") + kWanted},
      // Clause 1 does not call path: the path does not lead through it.
      {"non guarded program. goal path(v1,v2) in path [(path:1), (path:1), (path:1)] is "
       "unguarded.\n",
       std::string("note: each time path/2") + kWanted},
      {"Program is guarded.\n", ""},
      {"guardedness check gave up: goal path(v1,v2) in path [(path:2)] could not be shown "
       "guarded within 300 trail entries; run with -guardcheck=false to skip the check.\n",
       ""},
      {"non guarded program. goal path(v1,v2) in path [(path:x)] is unguarded.\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ExplainUnguarded(c.message, "p.pl", text, p.tmap(), p.names), c.lines);
  }
}

}  // namespace
}  // namespace zelko
