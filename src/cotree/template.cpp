// Program compilation: clauses filed under their head predicate, the
// coinductive directives, and the candidate clauses of every body goal.
#include "cotree/template.h"

#include <algorithm>
#include <cstdlib>

#include "base/number.h"
#include "cotree/candidates.h"
#include "parser/lexer.h"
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

// Edits (insert, delete, replace a byte, swap two neighbours) from a to b,
// or limit + 1 when more are needed. A swap is one edit: nta for nat is a
// slip of the hand, not two.
size_t editDistance(std::string_view a, std::string_view b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  // The rows for a's first i-2, i-1 and i bytes.
  std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) prev[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, prev);
    std::swap(prev, row);
  }
  return std::min(prev[b.size()], limit + 1);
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

std::unordered_map<Id, const ptermKey*> keysOf(const PnameMap& pmap) {
  std::unordered_map<Id, const ptermKey*> keys;
  for (const auto& [k, id] : pmap) keys.emplace(id, &k);
  return keys;
}

// The declared predicates without clauses, each once, with the defined one
// the user may have meant.
std::vector<MissingPredicate> emptyCoinductive(const std::vector<MissingPredicate>& declared,
                                               const NodeTemplateMap& tmap, const PnameMap& pmap) {
  std::vector<MissingPredicate> found;
  std::unordered_set<Id> warned;
  std::unordered_map<Id, const ptermKey*> keys;
  std::optional<Nearest> nearest;
  for (const MissingPredicate& d : declared) {
    if (!tmap.at(d.id).empty() || !warned.insert(d.id).second) continue;
    if (!nearest) {
      keys = keysOf(pmap);
      nearest.emplace(tmap, keys);
    }
    found.push_back(d);
    found.back().nearest = (*nearest)(ptermKey{d.name, d.arity});
  }
  return found;
}

// The predicate a head named like a variable was likely meant to define:
// its name with a lower-case first letter, where the program names it.
std::optional<ptermKey> lowerCased(const VariableHead& v, const PnameMap& pmap) {
  ptermKey k{v.name, v.arity};
  unsigned char c = static_cast<unsigned char>(k.name[0]);
  // Upper-case ASCII and Latin-1 letters lie 0x20 below their lower case.
  k.name[0] = static_cast<char>(c + 0x20);
  if (!pmap.contains(k)) return std::nullopt;
  return k;
}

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
      keys = keysOf(pmap);
      nearest.emplace(tmap, keys);
    }
    const ptermKey& k = *keys.at(g->id());
    found.push_back({g->id(), offsets[i], k.name, k.arrity, (*nearest)(k)});
  }
  return found;
}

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
  TermScratch scratch;  // the compile's own: it counts and tests heads
  std::vector<NodeTemplate*> all;
  std::vector<Term*> goals;  // every body goal, in text order
  std::vector<size_t> offsets;
  std::vector<MissingPredicate> declared;  // every coinductive directive, in text order
  for (const Prule* rule : parsed.rules) {
    VnameMap vmap;
    if (rule->Head) {
      if (isVariableName(std::string(rule->Head->Name.substr(0, 1))))
        out.variableHeads.push_back({NameOffset(*parsed.store, rule->Head),
                                     std::string(rule->Head->Name),
                                     static_cast<int64_t>(rule->Head->Args.size()),
                                     {}});
      Term* head = makeTermM(rule->Head, pmap, vmap, r);
      AndNode* body = NewAndNode(rule->Body.size(), r);
      for (const Pterm* g : rule->Body) {
        body->And.push_back(NewOrNode(makeTermM(g, pmap, vmap, r), r));
        goals.push_back(body->And.back()->Head);
        offsets.push_back(NameOffset(*parsed.store, g));
      }
      NodeTemplate* nt = r.make<NodeTemplate>(
          NodeTemplate{head, body, static_cast<int64_t>(countVars(scratch, head))});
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
    declared.push_back(
        {it->second, NameOffset(*parsed.store, rule->Body[0]->Args[0]->Args[0]), name, arity, {}});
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
        if (UnifiableNoCheck(scratch, cand->Head, goal->Head)) cands.push_back(cand);
      goal->Open = OpenList::Lasting(cands);
    }
  }
  std::unordered_set<Id> warned;
  out.missing = missingPredicates(goals, offsets, out.tmap, pmap, warned);
  out.emptyCoinductive = emptyCoinductive(declared, out.tmap, pmap);
  for (VariableHead& v : out.variableHeads) v.meant = lowerCased(v, pmap);
  IndexCandidates(out.tmap);
  return out;
}

std::vector<ClauseSource> ClauseSources(std::string_view text, const NodeTemplateMap& tmap,
                                        const PnameMap& names) {
  std::vector<ClauseSource> out;
  RulesResult parsed = ParseRules(text);
  if (parsed.error) return out;
  // Every rule ends at a full stop token.
  std::vector<std::pair<size_t, size_t>> spans;
  TermLex lex{text};
  TermSymType tok;
  size_t start = text.size() - skipBlank(lex.s).size();
  for (int code; (code = lex.Lex(tok)) != 0;) {
    if (code != '.') continue;
    spans.emplace_back(start, text.size() - lex.s.size());
    start = text.size() - skipBlank(lex.s).size();
  }
  std::unordered_map<Id, int64_t> seen;
  for (size_t i = 0; i < parsed.rules.size() && i < spans.size(); ++i) {
    const Prule* rule = parsed.rules[i];
    if (!rule->Head) continue;
    std::string name(rule->Head->Name);
    int64_t arity = static_cast<int64_t>(rule->Head->Args.size());
    auto id = names.find(ptermKey{name, arity});
    if (id == names.end()) continue;
    int64_t k = seen[id->second]++;
    const NodeTemplates& nts = tmap.at(id->second);
    if (static_cast<size_t>(k) >= nts.size()) continue;
    out.push_back({nts[static_cast<size_t>(k)], std::move(name), arity, k + 1, spans[i].first,
                   spans[i].second});
  }
  return out;
}

void ResetRunState() {
  SetCounter(1);
  gpidmap.clear();
  gcoindpidmap.clear();
}

}  // namespace zelko
