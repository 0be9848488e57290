// Program compilation: clauses filed under their head predicate, the
// coinductive directives, and the candidate clauses of every body goal.
#include "cotree/template.h"

#include <algorithm>
#include <cstdlib>

#include "base/number.h"
#include "cotree/candidates.h"
#include "parser/parser.h"
#include "parser/pterm.h"
#include "term/unify.h"

namespace zelko {

const NodeTemplates& NodeTemplateMap::at(Id id) const {
  static const NodeTemplates kEmpty;
  auto it = map.find(id);
  return it == map.end() ? kEmpty : it->second;
}

NodeTemplates& NodeTemplateMap::append(Id id, NodeTemplate* nt) {
  auto [it, fresh] = map.try_emplace(id, NodeTemplates(&RunRegion()));
  if (fresh) order.push_back(id);
  it->second.push_back(nt);
  return it->second;
}

std::vector<Id> NodeTemplateMap::Ids() const {
  std::vector<Id> ids = order;
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string String(const NodeTemplate& nt) { return nt.Head->String() + "->" + String(nt.Body); }

void AppendString(std::string& out, TemplateSpan l) {
  out += '[';
  for (size_t i = 0; i < l.size(); i++) {
    if (i) out += ',';
    AppendString(out, l[i]->Head);
  }
  out += ']';
}

std::string String(TemplateSpan l) {
  std::string s;
  AppendString(s, l);
  return s;
}

namespace {

// The one directive: coinductive(name/arity), arity a whole decimal number.
bool coinductiveDirective(const Prule& rule, std::string& name, int64_t& arity) {
  if (rule.Body.size() != 1) return false;
  const Pterm* g = rule.Body[0];
  if (g->Name != "coinductive" || g->Args.size() != 1) return false;
  const Pterm* op = g->Args[0];
  if (op->Name != "/" || op->Args.size() != 2) return false;
  const Pterm* n = op->Args[0];
  const Pterm* a = op->Args[1];
  if (!n->Args.empty() || !a->Args.empty()) return false;
  if (!ParseDecimalInt64(a->Name, arity)) return false;
  name = n->Name;
  return true;
}

}  // namespace

Compiled makeTemplates(std::string_view input, PnameMap& pmap) {
  Compiled out;
  RulesResult parsed = ParseRules(input);
  out.notes = std::move(parsed.notes);
  if (parsed.error) {
    out.failure = Compiled::Syntax;
    out.syntax = parsed.error;
    return out;
  }
  Region& r = RunRegion();
  std::vector<NodeTemplate*> all;
  std::vector<Term*> goals;  // every body goal, in text order
  std::vector<size_t> offsets;
  for (const Prule* rule : parsed.rules) {
    VnameMap vmap;
    if (rule->Head) {
      Term* head = makeTermM(rule->Head, pmap, vmap, r);
      AndNode* body = NewAndNode(rule->Body.size(), r);
      for (const Pterm* g : rule->Body) {
        body->And.push_back(NewOrNode(makeTermM(g, pmap, vmap, r), r));
        goals.push_back(body->And.back()->Head);
        offsets.push_back(NameOffset(*parsed.store, g));
      }
      NodeTemplate* nt =
          r.make<NodeTemplate>(NodeTemplate{head, body, static_cast<int64_t>(countVars(head))});
      nt->headVarArgs = DistinctVarArgs(head);
      out.tmap.append(head->id(), nt);
      all.push_back(nt);
      continue;
    }
    std::string name;
    int64_t arity = 0;
    if (!coinductiveDirective(*rule, name, arity)) {
      Term* g = makeTermM(rule->Body[0], pmap, vmap, r);
      out.failure = Compiled::UnknownDirective;
      out.out = "unrecognized directive: :- " + g->prettyString(MakePidMap(pmap)) + "\n";
      return out;
    }
    auto [it, fresh] = pmap.try_emplace(ptermKey{name, arity}, 0);
    if (fresh) it->second = NewId();
    gcoindpidmap[it->second] = name;
  }
  // Candidates: tested on the stored heads, unrenamed, without the occurs
  // check; later stages only ever filter these lists.
  // The lists last for the run: every node made from a body goal shares
  // its goal's.
  std::vector<NodeTemplate*> cands;
  for (NodeTemplate* nt : all) {
    for (OrNode* goal : nt->Body->And) {
      cands.clear();
      for (NodeTemplate* cand : out.tmap.at(goal->Head->id()))
        if (UnifiableNoCheck(cand->Head, goal->Head)) cands.push_back(cand);
      goal->Open = OpenList::Lasting(cands);
    }
  }
  std::unordered_set<Id> warned;
  out.missing = missingPredicates(goals, offsets, out.tmap, pmap, warned);
  IndexCandidates(out.tmap);
  return out;
}

namespace {

// Edits (insert, delete, replace a byte) from a to b, or limit + 1 when
// more are needed.
size_t editDistance(std::string_view a, std::string_view b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return std::min(row[b.size()], limit + 1);
}

// Names a small edit from the goal's are looked for across the whole
// program only up to this many comparisons in one call: a generated
// program with many predicates and many missing ones would otherwise take
// quadratic time for its warnings. Same-name suggestions are never cut.
constexpr size_t kMaxEditComparisons = size_t{1} << 22;

// The defined predicate a user most likely meant: the same name with the
// nearest other arity (the smaller on a tie), else a name one edit away (two
// for names of five bytes or more) that is not the whole name rewritten, the
// same arity first; other ties go to the predicate defined first.
class Nearest {
 public:
  Nearest(const NodeTemplateMap& tmap, const std::unordered_map<Id, const ptermKey*>& keys) {
    for (Id id : tmap.keys()) {
      // A clause whose head is a variable name is filed under that
      // variable's Id, which names no predicate.
      auto it = keys.find(id);
      if (it == keys.end()) continue;
      const ptermKey* k = it->second;
      defined.push_back(k);
      byName[k->name].push_back(k);
    }
  }

  std::optional<ptermKey> operator()(const ptermKey& goal) {
    const ptermKey* best = nullptr;
    if (auto it = byName.find(goal.name); it != byName.end()) {
      auto gap = [&](const ptermKey* x) { return std::abs(x->arrity - goal.arrity); };
      for (const ptermKey* k : it->second)
        if (!best || gap(k) < gap(best) || (gap(k) == gap(best) && k->arrity < best->arrity))
          best = k;
    }
    if (best) return *best;
    size_t limit = goal.name.size() >= 5 ? 2 : 1;
    size_t bestEdits = limit + 1;
    for (size_t i = 0; i < defined.size() && comparisons < kMaxEditComparisons; i++) {
      const ptermKey* k = defined[i];
      comparisons++;
      size_t d = editDistance(goal.name, k->name, limit);
      if (d > limit || d >= goal.name.size()) continue;
      if (d < bestEdits ||
          (d == bestEdits && k->arrity == goal.arrity && best->arrity != goal.arrity)) {
        best = k;
        bestEdits = d;
      }
    }
    if (!best) return std::nullopt;
    return *best;
  }

 private:
  std::vector<const ptermKey*> defined;  // in the order of their first clause
  std::unordered_map<std::string, std::vector<const ptermKey*>> byName;
  size_t comparisons = 0;
};

}  // namespace

std::vector<MissingPredicate> missingPredicates(std::span<Term* const> goals,
                                                std::span<const size_t> offsets,
                                                const NodeTemplateMap& tmap, const PnameMap& pmap,
                                                std::unordered_set<Id>& warned) {
  std::vector<MissingPredicate> found;
  std::unordered_map<Id, const ptermKey*> keys;
  std::optional<Nearest> nearest;
  for (size_t i = 0; i < goals.size(); i++) {
    const Term* g = goals[i];
    if (g->isVar() || !tmap.at(g->id()).empty() || gcoindpidmap.contains(g->id())) continue;
    if (!warned.insert(g->id()).second) continue;
    if (!nearest) {
      for (const auto& [k, id] : pmap) keys.emplace(id, &k);
      nearest.emplace(tmap, keys);
    }
    const ptermKey& k = *keys.at(g->id());
    found.push_back({g->id(), offsets[i], k.name, k.arrity, (*nearest)(k)});
  }
  return found;
}

void ResetRunState() {
  genid = 1;
  gpidmap.clear();
  gcoindpidmap.clear();
}

}  // namespace zelko
