// The recorded search of zelko-view: every co-tree the search made, with its
// parent, its and-or tree as it stood when it was made, what became of it,
// and the order of the expansions. Recording reads trees and prints terms
// but takes no Ids, so the search runs exactly as zelko's with one worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cotree/observer.h"
#include "parser/query.h"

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
  // Its query's goals: each an index into the string table, or ~k for the
  // k-th of the goals no or-node prints the same (see Recorder::queryText).
  std::vector<int32_t> query;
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
  // ... or once the record holds this many bytes of text (goals, and-or
  // trees, substitutions): a program whose terms grow (pair(X, Y) over the
  // numbers) would otherwise take gigabytes and make a page no browser
  // loads.
  int64_t maxbytes = int64_t{256} << 20;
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
  // Query goals that no or-node prints the same, for the ~k indices.
  const std::vector<std::string>& queryStrings() const { return queryOnly; }
  // One of a query's goals, and the query as zelko prints it, goals joined
  // by /n.
  std::string_view goalText(int32_t goal) const {
    return goal >= 0 ? stringTable[static_cast<size_t>(goal)] : queryOnly[static_cast<size_t>(~goal)];
  }
  std::string queryText(const std::vector<int32_t>& goals) const;
  const std::vector<int64_t>& expansionOrder() const { return expansionsDone; }
  const std::vector<int64_t>& solutionIds() const { return solutionsFound; }
  struct Predicate {
    std::string name;  // name/arity, or empty for the start tree's root
    bool coinductive;
  };
  const std::vector<Predicate>& predicates() const { return preds; }
  // Why the search ended: "solutions", "cotrees", "size" (maxbytes) or
  // "exhausted".
  std::string stopReason();

 private:
  CoTreeRecord record(const CoTree& t);
  void appendOr(std::string& out, OrNode* n);
  int64_t stringIndex(std::string s);
  std::vector<int32_t> queryGoals(Query q);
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
  // The table's strings are their own keys: a set of indices looked up by
  // text, so each string is held once.
  struct TextHash {
    using is_transparent = void;
    const std::vector<std::string>* table;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    size_t operator()(int32_t i) const { return (*this)((*table)[static_cast<size_t>(i)]); }
  };
  struct TextEq {
    using is_transparent = void;
    const std::vector<std::string>* table;
    std::string_view text(std::string_view s) const { return s; }
    std::string_view text(int32_t i) const { return (*table)[static_cast<size_t>(i)]; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return text(a) == text(b); }
  };
  using TextSet = std::unordered_set<int32_t, TextHash, TextEq>;
  TextSet stringIds{16, TextHash{&stringTable}, TextEq{&stringTable}};
  std::vector<std::string> queryOnly;
  TextSet queryOnlyIds{16, TextHash{&queryOnly}, TextEq{&queryOnly}};
  int64_t bytes = 0;  // of text recorded, for Bounds::maxbytes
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
