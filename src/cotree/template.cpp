// Program compilation: clauses filed under their head predicate, the
// coinductive directives, and the candidate clauses of every body goal.
#include "cotree/template.h"

#include <algorithm>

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

std::string String(const NodeTemplate& nt) {
  return nt.Head->String() + "->" + String(nt.Body);
}

void AppendString(std::string& out, const NodeTemplates& l) {
  out += '[';
  for (size_t i = 0; i < l.size(); i++) {
    if (i) out += ',';
    AppendString(out, l[i]->Head);
  }
  out += ']';
}

std::string String(const NodeTemplates& l) {
  std::string s;
  AppendString(s, l);
  return s;
}

NodeTemplates Copy(const NodeTemplates& l, Region& r) {
  NodeTemplates c(&r);
  c.assign(l.begin(), l.end());
  return c;
}

namespace {

// A whole decimal number: optional sign, digits, within 64 bits.
bool parseIntStrict(std::string_view s, int64_t& v) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size()) return false;
  bool neg = s[0] == '-';
  uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t acc = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    unsigned d = s[i] - '0';
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  v = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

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
  if (!parseIntStrict(a->Name, arity)) return false;
  name = n->Name;
  return true;
}

}  // namespace

Compiled makeTemplates(std::string_view input, PnameMap& pmap) {
  Compiled out;
  RulesResult parsed = ParseRules(input);
  if (!parsed.error.empty()) {
    out.status = 2;
    out.error = parsed.error;
    out.errorOffset = parsed.errorOffset;
    return out;
  }
  Region& r = RunRegion();
  std::vector<NodeTemplate*> all;
  for (const Prule* rule : parsed.rules) {
    VnameMap vmap;
    if (rule->Head) {
      Term* head = makeTermM(rule->Head, pmap, vmap, r);
      AndNode* body = NewAndNode(r);
      body->And.reserve(rule->Body.size());
      for (const Pterm* g : rule->Body) body->And.push_back(NewOrNode(makeTermM(g, pmap, vmap, r), r));
      NodeTemplate* nt = r.make<NodeTemplate>(
          NodeTemplate{head, body, static_cast<int64_t>(countVars(head))});
      out.tmap.append(head->id(), nt);
      all.push_back(nt);
      continue;
    }
    std::string name;
    int64_t arity = 0;
    if (!coinductiveDirective(*rule, name, arity)) {
      Term* g = makeTermM(rule->Body[0], pmap, vmap, r);
      out.status = 1;
      out.out = "unrecognized directive: :- " + g->prettyString(MakePidMap(pmap)) + "\n";
      return out;
    }
    auto [it, fresh] = pmap.try_emplace(ptermKey{name, arity}, 0);
    if (fresh) it->second = NewId();
    gcoindpidmap[it->second] = name;
  }
  // Candidates: tested on the stored heads, unrenamed, without the occurs
  // check; later stages only ever filter these lists.
  for (NodeTemplate* nt : all) {
    for (OrNode* goal : nt->Body->And) {
      for (NodeTemplate* cand : out.tmap.at(goal->Head->id()))
        if (UnifiableNoCheck(cand->Head, goal->Head)) goal->Open.push_back(cand);
    }
  }
  return out;
}

}  // namespace zelko
