// An or-node is recorded as the JSON array
//   [goal, predicate, [[clause, [or-node...]]...], [candidate clause...]]
// goal an index into the string table, predicate into the predicate table
// (-1 for the start tree's unnamed root), clause an index into the program's
// clauses (-1 for the and-node of the query). Or-nodes are numbered in
// pre-order, root 0, for the open node findOpen selects.
#include "view/trace.h"

#include <algorithm>
#include <utility>

#include "base/number.h"
#include "cotree/template.h"
#include "parser/query.h"

namespace zelko::view {

namespace {

bool sameTerm(Term* a, Term* b) {
  a = a->Deref();
  b = b->Deref();
  if (a == b) return true;
  if (a->isVar() || b->isVar() || a->cell != b->cell) return false;
  auto x = a->args();
  auto y = b->args();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!sameTerm(x[i], y[i])) return false;
  return true;
}

// Whether target is an instance of pattern, a clause's term whose variables
// are never bound; binds nothing, so it takes no Ids.
bool instanceOf(Term* pattern, Term* target, std::unordered_map<Id, Term*>& m) {
  target = target->Deref();
  if (pattern->isVar()) {
    auto [it, fresh] = m.try_emplace(pattern->id(), target);
    return fresh || sameTerm(it->second, target);
  }
  if (target->isVar() || pattern->id() != target->id()) return false;
  auto x = pattern->args();
  auto y = target->args();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!instanceOf(x[i], y[i], m)) return false;
  return true;
}

}  // namespace

const char* StatusName(Status s) {
  switch (s) {
    case Status::Waiting: return "open";
    case Status::Expanded: return "expanded";
    case Status::Solved: return "solved";
    case Status::SolvedPastBound: return "solved past bound";
    case Status::Unsolvable: return "unsolvable";
    case Status::PastBound: return "past bound";
  }
  return "";
}

Recorder::Recorder(const NodeTemplateMap& tmap, const std::vector<Clause>& clauses, Bounds bounds)
    : tmap(tmap), clauseList(clauses), bounds(bounds) {
  for (size_t i = 0; i < clauses.size(); ++i) clauseOf[clauses[i].nt] = static_cast<int64_t>(i);
}

int64_t Recorder::clauseIndex(const NodeTemplate* nt) const {
  auto it = clauseOf.find(nt);
  return it == clauseOf.end() ? -1 : it->second;
}

int64_t Recorder::stringIndex(std::string s) {
  if (auto it = stringIds.find(std::string_view(s)); it != stringIds.end()) return *it;
  bytes += static_cast<int64_t>(s.size());
  stringTable.push_back(std::move(s));
  auto i = static_cast<int32_t>(stringTable.size() - 1);
  stringIds.insert(i);
  return i;
}

// After the tree's goals are in the table: the query's goals are mostly
// among them, so a query costs an index per goal, not its text again. A goal
// printed otherwise goes to a table of its own, which leaves the string
// table (and -format json) as it was.
std::vector<int32_t> Recorder::queryGoals(Query q) {
  std::vector<int32_t> goals;
  goals.reserve(q.size());
  std::string text;
  for (Term* g : q) {
    text.clear();
    AppendPretty(text, g, gpidmap);
    if (auto it = stringIds.find(std::string_view(text)); it != stringIds.end()) {
      goals.push_back(*it);
      continue;
    }
    auto it = queryOnlyIds.find(std::string_view(text));
    if (it == queryOnlyIds.end()) {
      bytes += static_cast<int64_t>(text.size());
      queryOnly.push_back(text);
      it = queryOnlyIds.insert(static_cast<int32_t>(queryOnly.size() - 1)).first;
    }
    goals.push_back(~*it);
  }
  bytes += static_cast<int64_t>(4 * goals.size());
  return goals;
}

std::string Recorder::queryText(const std::vector<int32_t>& goals) const {
  std::string out;
  for (size_t i = 0; i < goals.size(); ++i) {
    if (i) out += "/n";
    out += goalText(goals[i]);
  }
  // As zelko prints a query, less its final newlines.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int64_t Recorder::predicateIndex(Term* head) {
  head = head->Deref();
  if (head->isVar() || head->id() == 0) return -1;
  auto [it, fresh] = predIds.try_emplace(head->id(), static_cast<int64_t>(preds.size()));
  if (fresh) {
    auto name = gpidmap.find(head->id());
    preds.push_back({(name == gpidmap.end() ? "p" + std::to_string(head->id()) : name->second) +
                         "/" + std::to_string(head->args().size()),
                     gcoindpidmap.contains(head->id())});
  }
  return it->second;
}

// An and-node does not say which clause made it: the first clause of the
// goal's predicate not yet taken at this goal whose head the goal is an
// instance of, with as many body goals, and whose body goals match where a
// copy kept them (a copy may put a grandchild in a body goal's place).
int64_t Recorder::appliedClause(OrNode* goal, const AndNode* a, std::vector<bool>& used) const {
  Term* head = goal->Head->Deref();
  if (head->isVar() || head->id() == 0) return -1;
  const NodeTemplates& cands = tmap.at(head->id());
  int64_t fallback = -1;
  for (size_t pass = 0; pass < cands.size(); ++pass) {
    const NodeTemplate* nt = cands[pass];
    int64_t c = clauseIndex(nt);
    if (c < 0 || used[c] || nt->Body->And.size() != a->And.size()) continue;
    std::unordered_map<Id, Term*> m;
    if (!instanceOf(nt->Head, head, m)) continue;
    bool body = true;
    for (size_t i = 0; i < a->And.size() && body; ++i) {
      std::unordered_map<Id, Term*> mi = m;
      body = instanceOf(nt->Body->And[i]->Head, a->And[i]->Head, mi);
      if (body) m = std::move(mi);
    }
    if (body) return c;
    if (fallback < 0) fallback = c;
  }
  return fallback;
}

void Recorder::appendOr(std::string& out, OrNode* n) {
  out += '[';
  AppendInt(out, stringIndex(n->Head->prettyString(gpidmap)));
  out += ',';
  AppendInt(out, predicateIndex(n->Head));
  out += ",[";
  std::vector<bool> used(clauseList.size(), false);
  for (size_t a = 0; a < n->Or.size(); ++a) {
    if (a) out += ',';
    int64_t c = appliedClause(n, n->Or[a], used);
    if (c >= 0) used[c] = true;
    out += '[';
    AppendInt(out, c);
    out += ",[";
    for (size_t o = 0; o < n->Or[a]->And.size(); ++o) {
      if (o) out += ',';
      appendOr(out, n->Or[a]->And[o]);
    }
    out += "]]";
  }
  out += "],[";
  for (size_t i = 0; i < n->Open.size(); ++i) {
    if (i) out += ',';
    AppendInt(out, clauseIndex(n->Open[i]));
  }
  out += "]]";
}

CoTreeRecord Recorder::record(const CoTree& t) {
  CoTreeRecord r;
  r.steps = t.Unifications;
  OpenNode open = findOpen(t.Tree, 0);
  r.coinductive = open.rcoinductive;
  // The open node's pre-order number.
  struct Walk {
    static bool find(OrNode* n, OrNode* target, int64_t& i) {
      if (n == target) return true;
      for (AndNode* a : n->Or)
        for (OrNode* o : a->And) {
          ++i;
          if (find(o, target, i)) return true;
        }
      return false;
    }
  };
  if (open.ropennode) {
    int64_t i = 0;
    if (Walk::find(t.Tree, open.ropennode, i)) r.open = i;
  }
  appendOr(r.root, t.Tree);
  r.query = queryGoals(t.Query);
  bytes += static_cast<int64_t>(r.root.size());
  return r;
}

void Recorder::start(CoTree& t) {
  std::lock_guard<std::mutex> lock(mu);
  t.Serial = 0;
  records.push_back(record(t));
}

void Recorder::setStatus(int64_t serial, Status s) {
  CoTreeRecord& r = records[static_cast<size_t>(serial)];
  r.status = s;
  r.ended = static_cast<int64_t>(expansionsDone.size());
}

void Recorder::chosen(const CoTree& t, const OpenNode& open) {
  std::lock_guard<std::mutex> lock(mu);
  chosenClauses.clear();
  substitutions.clear();
  if (open.ropennode)
    for (const NodeTemplate* nt : open.ropennode->Open) chosenClauses.push_back(clauseIndex(nt));
  // A tree with no goal to expand and no solution can never be solved.
  if (!open.ropennode) setStatus(t.Serial, Status::Unsolvable);
}

void Recorder::applying(const CoTree&, size_t, const TermMap& s) {
  std::string text;
  AppendTermMap(text, s);
  std::lock_guard<std::mutex> lock(mu);
  substitutions.push_back(std::move(text));
}

void Recorder::expanded(std::vector<CoTree>& successors) {
  std::lock_guard<std::mutex> lock(mu);
  int64_t parent = successors.back().Serial;
  expansionsDone.push_back(parent);
  setStatus(parent, Status::Expanded);
  int64_t born = static_cast<int64_t>(expansionsDone.size());
  for (size_t i = 0; i < successors.size(); ++i) {
    CoTree& t = successors[i];
    CoTreeRecord r = record(t);
    r.parent = parent;
    r.born = born;
    r.ended = born;
    if (i + 1 < successors.size()) {
      r.candidate = static_cast<int64_t>(i);
      if (i < chosenClauses.size()) r.clause = chosenClauses[i];
      if (i < substitutions.size()) r.substitution = std::move(substitutions[i]);
      bytes += static_cast<int64_t>(r.substitution.size());
    }
    t.Serial = static_cast<int64_t>(records.size());
    records.push_back(std::move(r));
  }
}

void Recorder::dropped(const CoTree& t, Drop why) {
  std::lock_guard<std::mutex> lock(mu);
  setStatus(t.Serial, why == Drop::Unsolvable ? Status::Unsolvable : Status::PastBound);
}

void Recorder::pushed(const CoTree& t, size_t queueLength) {
  std::lock_guard<std::mutex> lock(mu);
  CoTreeRecord& r = records[static_cast<size_t>(t.Serial)];
  r.pushed = pushes++;
  r.queueLength = static_cast<int64_t>(queueLength);
}

void Recorder::solution(const CoTree& t, bool kept) {
  std::lock_guard<std::mutex> lock(mu);
  ++solutionsSeen;
  setStatus(t.Serial, kept ? Status::Solved : Status::SolvedPastBound);
  solutionsFound.push_back(t.Serial);
}

int64_t Recorder::solutionCount() {
  std::lock_guard<std::mutex> lock(mu);
  return solutionsSeen;
}

bool Recorder::enough() {
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<int64_t>(records.size()) >= bounds.maxcotrees || bytes >= bounds.maxbytes ||
         (bounds.solutions > 0 && solutionsSeen >= bounds.solutions);
}

std::string Recorder::stopReason() {
  std::lock_guard<std::mutex> lock(mu);
  if (bounds.solutions > 0 && solutionsSeen >= bounds.solutions) return "solutions";
  if (static_cast<int64_t>(records.size()) >= bounds.maxcotrees) return "cotrees";
  if (bytes >= bounds.maxbytes) return "size";
  return "exhausted";
}

}  // namespace zelko::view
