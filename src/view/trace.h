// The recorded search of zelko-view: every co-tree the search made, with its
// parent, its and-or tree as it stood when it was made, what became of it,
// and the order of the expansions. Recording reads trees and prints terms
// but takes no Ids, so the search runs exactly as zelko's with one worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cotree/observer.h"

namespace zelko::view {

// One clause of the program text, in program order.
struct Clause {
  std::string predicate;  // name/arity
  int64_t number = 0;     // 1-based among its predicate's clauses
  size_t start = 0;       // byte offsets of the clause in the text,
  size_t end = 0;         // its final full stop included
  const NodeTemplate* nt = nullptr;
};

enum class Status { Waiting, Expanded, Solved, SolvedPastBound, Unsolvable, PastBound };
const char* StatusName(Status s);

struct CoTreeRecord {
  int64_t parent = -1;
  int64_t steps = 0;
  int64_t born = 0;       // the expansion that made it (0 for the start tree)
  int64_t candidate = -1; // the candidate of the parent's goal it applies; -1: none
  int64_t clause = -1;    // that candidate's clause
  std::string substitution;
  std::string query;
  std::string root;       // the and-or tree, as JSON (see trace.cpp)
  int64_t open = -1;      // pre-order index of the or-node findOpen selects
  bool coinductive = false;
  Status status = Status::Waiting;
  int64_t ended = -1;     // the expansion count when status was last set
  int64_t pushed = -1;    // position among the pushes, -1 if never pushed
  int64_t queueLength = 0;
};

struct Bounds {
  int64_t solutions = 10;     // 0: no bound
  int64_t maxcotrees = 10000; // the search stops once this many are recorded
};

class Recorder : public SearchObserver {
 public:
  Recorder(const NodeTemplateMap& tmap, const std::vector<Clause>& clauses, Bounds bounds);

  // The start tree, before the search begins; gives it Serial 0.
  void start(CoTree& t);

  void chosen(const CoTree& t, const OpenNode& open) override;
  void applying(const CoTree& t, size_t i, const TermMap& s) override;
  void expanded(std::vector<CoTree>& successors) override;
  void dropped(const CoTree& t, Drop why) override;
  void pushed(const CoTree& t, size_t queueLength) override;
  void solution(const CoTree& t, bool kept) override;
  bool enough() override;

  // How many solutions the scheduler has received, kept or not.
  int64_t solutionCount();

  // After the search: the trace's parts, as JSON values.
  const std::vector<CoTreeRecord>& cotrees() const { return records; }
  const std::vector<std::string>& strings() const { return stringTable; }
  const std::vector<int64_t>& expansionOrder() const { return expansionsDone; }
  const std::vector<int64_t>& solutionIds() const { return solutionsFound; }
  struct Predicate {
    std::string name;  // name/arity, or empty for the start tree's root
    bool coinductive;
  };
  const std::vector<Predicate>& predicates() const { return preds; }
  // Why the search ended: "solutions", "cotrees" or "exhausted".
  std::string stopReason();

 private:
  CoTreeRecord record(const CoTree& t);
  void appendOr(std::string& out, OrNode* n);
  int64_t stringIndex(std::string s);
  int64_t predicateIndex(Term* head);
  int64_t clauseIndex(const NodeTemplate* nt) const;
  int64_t appliedClause(OrNode* goal, const AndNode* a, std::vector<bool>& used) const;
  void setStatus(int64_t serial, Status s);

  std::mutex mu;  // events come from the worker and the scheduler
  const NodeTemplateMap& tmap;
  std::unordered_map<const NodeTemplate*, int64_t> clauseOf;
  const std::vector<Clause>& clauseList;
  Bounds bounds;
  std::vector<CoTreeRecord> records;
  std::vector<std::string> stringTable;
  std::unordered_map<std::string, int64_t> stringIds;
  std::vector<Predicate> preds;
  std::unordered_map<Id, int64_t> predIds;
  std::vector<int64_t> expansionsDone;
  std::vector<int64_t> solutionsFound;
  int64_t solutionsSeen = 0;
  int64_t pushes = 0;
  // The expansion under way: its candidates' clauses and substitutions.
  std::vector<int64_t> chosenClauses;
  std::vector<std::string> substitutions;
};

}  // namespace zelko::view
