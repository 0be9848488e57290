// Clause templates: the compiled program, filed by head predicate. Built
// once in the run-long region, read-only (and shared by all workers) after.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cotree/node.h"
#include "parser/parser.h"

namespace zelko {

struct CandidateIndex;

struct NodeTemplate {
  Term* Head;
  AndNode* Body;  // never null; no or-nodes for a fact
  // The Ids a copy of Head takes (its distinct variables), so that a test
  // whose outcome is known can be skipped with the Ids it would have taken.
  int64_t headVars = 0;
  // Whether Head's arguments are distinct variables: then it subsumes every
  // goal of its predicate whose arguments are distinct unbound variables.
  bool headVarArgs = false;
  // The index of the predicate's clauses (null when it has too few) and this
  // clause's position among them.
  const CandidateIndex* index = nullptr;
  uint32_t pos = 0;
};

// Predicate Id -> its clauses in program order. Keys iterate in the order
// their first clause appeared.
class NodeTemplateMap {
 public:
  // The empty list for a predicate without clauses.
  const NodeTemplates& at(Id id) const;
  NodeTemplates& append(Id id, NodeTemplate* nt);
  // All keys in ascending order.
  std::vector<Id> Ids() const;
  const std::vector<Id>& keys() const { return order; }
  size_t size() const { return order.size(); }

 private:
  std::unordered_map<Id, NodeTemplates> map;
  std::vector<Id> order;
};

std::string String(const NodeTemplate& nt);
std::string String(TemplateSpan l);
void AppendString(std::string& out, TemplateSpan l);

// Coinductive predicates by Id, with their names.
inline PidMap gcoindpidmap;

// A predicate that goals name but no clause and no directive defines:
// those goals can never be solved.
struct MissingPredicate {
  Id id;
  size_t offset;  // of the first goal that names it
  std::string name;
  int64_t arity;
  std::optional<ptermKey> nearest;  // the closest defined predicate
};

// A clause whose head is named like a variable (a capital letter first): it
// is filed under that variable, which no goal ever calls.
struct VariableHead {
  size_t offset;  // of the head's name
  std::string name;
  int64_t arity;
  std::optional<ptermKey> meant;  // the same name in lower case, where the program has it
};

struct Compiled {
  // Why the program could not be compiled, if it could not.
  enum Failure {
    None,
    UnknownDirective,  // `out` names it
    Syntax,            // `syntax` says what and where
  };
  NodeTemplateMap tmap;
  Failure failure = None;
  std::string out;  // for standard output (the unrecognized directive)
  std::optional<SyntaxError> syntax;
  std::vector<ParseNote> notes;
  std::vector<MissingPredicate> missing;  // of body goals, in text order
  // Predicates a coinductive directive names that have no clauses, each
  // once, at the name in its first directive.
  std::vector<MissingPredicate> emptyCoinductive;
  std::vector<VariableHead> variableHeads;  // in text order
};

// Parses, converts, runs the directives and computes every body goal's
// candidates. Terms go into the run-long region.
Compiled makeTemplates(std::string_view input, PnameMap& pmap);

// Puts the Id counter and the name tables back to those of a fresh process,
// for callers that compile many programs in one (tests, fuzzing), so that
// each prints the Ids a run of its own would. The regions are left alone:
// terms made before stay valid.
void ResetRunState();

// The predicates of goals (at the given offsets of their names) that have
// no clause and are not declared coinductive, each once, in goal order;
// those in warned are left out, and those returned are added to it.
std::vector<MissingPredicate> missingPredicates(std::span<Term* const> goals,
                                                std::span<const size_t> offsets,
                                                const NodeTemplateMap& tmap, const PnameMap& pmap,
                                                std::unordered_set<Id>& warned);

// One clause as written, in program order.
struct ClauseSource {
  const NodeTemplate* nt;
  std::string name;  // of its predicate
  int64_t arity;
  int64_t number;  // 1-based among its predicate's clauses
  size_t start;    // byte offsets in the text: its first token,
  size_t end;      // and just past its full stop
};

// The clauses of text, which compiled into tmap with names: the k-th rule
// of a predicate is its k-th template. Clauses whose head is a variable are
// left out; empty when the text does not parse.
std::vector<ClauseSource> ClauseSources(std::string_view text, const NodeTemplateMap& tmap,
                                        const PnameMap& names);

}  // namespace zelko
