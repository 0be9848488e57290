// Co-tree expansion. A child tree is copied whole into its own Region;
// nothing in it points into the parent, which may be dropped at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cotree/cotree.h"

namespace zelko {

// One substitution per candidate of n, in Open order. Copies go to the
// step's scratch region.
std::vector<TermMap> SubstitutionsList(StepContext& step, const OrNode* n);
// The same into the first entries of l, whose maps keep their storage
// from call to call (one per candidate was a malloc and a free): returns
// how many. l never shrinks.
size_t SubstitutionsList(StepContext& step, const OrNode* n, std::vector<TermMap>& l);
// The same, given the goal's unbound variables (CollectVids_ of n's head).
size_t SubstitutionsList(StepContext& step, const OrNode* n, const TermMap& goalVars,
                         std::vector<TermMap>& l);

// One new tree per candidate of open, then the source itself with open's
// candidates removed. Empty when open is null. obs, if any, sees each
// substitution before it is applied. The step works in step.
class SearchObserver;
std::vector<CoTree> expansions(StepContext& step, CoTree cotree, OrNode* open,
                               SearchObserver* obs = nullptr);
// The same appended to out, whose storage a worker reuses from step to step.
// With dropUnsolvable, for a caller that drops the trees that cannot be
// solved unseen, some of those are not made at all, their Ids taken as
// their copies would have.
void expansions(StepContext& step, CoTree cotree, OrNode* open, SearchObserver* obs,
                std::vector<CoTree>& out, bool dropUnsolvable = false);
// goalVars: the unbound variables of the goal that substs was made for.
// tested, if given, receives the Ids of the copy's candidate tests
// (CopyUnroll).
CoTree CopyExpand(StepContext& step, const CoTree& cotree, const TermMap& substs,
                  const TermMap& goalVars, std::unique_ptr<Region> r,
                  std::vector<CandidateIds>* tested = nullptr);

// Distinct nodes reachable from a tree and its query, each counted once:
// what a new tree's copy made, since a term shared by two heads was copied
// once and a ground term of the program or the query is not copied at all.
uint64_t DistinctNodes(const CoTree& t);

// With the ZELKO_STATS build option: one line on standard error with the
// trees that expansions made and the distinct nodes copied into them, for
// the benchmark's cost per copied node. Otherwise nothing.
void ReportExpansionStats();

// "solution: %d " and the query.
void AppendSolution(std::string& out, const CoTree& cotree);

}  // namespace zelko
