// Queries: conversion, copying under a substitution, and the printed form
// shown with every solution.
#include "parser/query.h"

#include "parser/parser.h"
#include "term/copy.h"

namespace zelko {

QueryResult makeQuery(std::string_view input, PnameMap& pmap, Region& r) {
  QueryResult res;
  GoalsResult parsed = ParseQuery(input);
  // Taken before the error check, so a refused query still hands its notes to the caller.
  res.notes = std::move(parsed.notes);
  if (parsed.error) {
    res.error = parsed.error;
    return res;
  }
  VnameMap vmap;
  size_t n = parsed.goals.size();
  res.goals = Query(r.array<Term*>(n), n);
  res.offsets.resize(n);
  for (size_t i = 0; i < n; ++i) {
    res.goals[i] = makeTermM(parsed.goals[i], pmap, vmap, r);
    // For an operator goal the name is the operator itself: "p(X), X=a" gives offsets 0 and 7, the
    // second at "=".
    res.offsets[i] = NameOffset(*parsed.store, parsed.goals[i]);
  }
  return res;
}

Query copyMap(TermScratch& s, Query q, TermMap& substs, Region& r) {
  // The span only views the array in r, so the copy lasts no longer than that region.
  Query c(r.array<Term*>(q.size()), q.size());
  for (size_t i = 0; i < q.size(); ++i) c[i] = Copy_(s, q[i], substs, r);
  return c;
}

void AppendPretty(std::string& out, Query q, const PidMap& pids) {
  for (size_t i = 0; i < q.size(); ++i) {
    if (i > 0) out += "/n";
    AppendPretty(out, q[i], pids);
  }
  // Written even when q is empty, which then adds just this line feed.
  out += '\n';
}

std::string prettyString(Query q, const PidMap& pids) {
  std::string s;
  AppendPretty(s, q, pids);
  return s;
}

}  // namespace zelko
