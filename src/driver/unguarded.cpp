// The unguarded verdict explained. The verdict names its path's clauses by
// predicate name and number only; the predicates are found again from the
// program, where each entry's clause must call the next entry's predicate.
#include "driver/unguarded.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/number.h"
#include "parser/diagnostic.h"
#include "parser/lexer.h"

namespace zelko {

namespace {

constexpr std::string_view kUnguarded = "non guarded program. goal ";
constexpr std::string_view kPath = " in path [";
constexpr std::string_view kEnd = "] is unguarded.\n";

// Characters of a clause shown at most: a clause may be a million levels deep.
constexpr size_t kShownClause = 160;
// Where the clauses stand needs a second parse of the text, which holds
// several times the text's size; past this the notes name the clauses
// without their place, so that a large program's run cannot run out of
// memory only to explain itself.
constexpr size_t kMaxPlacedText = size_t{64} << 20;

// One entry of the verdict's path: the predicate's name and the 1-based
// number of the clause that resolved its goal.
struct Step {
  std::string_view name;
  int64_t clause;
};

struct Verdict {
  std::string_view goal;  // the goal at which the loop starts, as printed
  std::vector<Step> path;
};

std::optional<Verdict> readVerdict(std::string_view m) {
  if (!m.starts_with(kUnguarded) || !m.ends_with(kEnd)) return std::nullopt;
  m.remove_prefix(kUnguarded.size());
  m.remove_suffix(kEnd.size());
  size_t at = m.find(kPath);
  if (at == std::string_view::npos) return std::nullopt;
  Verdict v{m.substr(0, at), {}};
  std::string_view list = m.substr(at + kPath.size());
  // (name:n), (name:n), ...
  if (!list.starts_with('(') || !list.ends_with(')')) return std::nullopt;
  list = list.substr(1, list.size() - 2);
  for (;;) {
    size_t next = list.find("), (");
    std::string_view entry = list.substr(0, next);
    size_t colon = entry.rfind(':');
    int64_t n = 0;
    if (colon == std::string_view::npos || !ParseDecimalInt64(entry.substr(colon + 1), n) || n < 1)
      return std::nullopt;
    v.path.push_back({entry.substr(0, colon), n});
    if (next == std::string_view::npos) break;
    list.remove_prefix(next + 4);
  }
  return v;
}

// The name and arity of a goal as printed: its arguments are the commas at
// the first level of brackets, plus one. None when the brackets do not pair.
std::optional<ptermKey> keyOf(std::string_view goal) {
  size_t open = goal.find('(');
  if (open == std::string_view::npos) return ptermKey{std::string(goal), 0};
  int64_t arity = 1;
  int depth = 0;
  for (size_t i = open; i < goal.size(); i++) {
    char c = goal[i];
    if (c == '(') depth++;
    if (c == ')' && --depth == 0 && i + 1 != goal.size()) return std::nullopt;
    if (c == ',' && depth == 1) arity++;
  }
  if (depth != 0) return std::nullopt;
  return ptermKey{std::string(goal.substr(0, open)), arity};
}

bool calls(const NodeTemplate* nt, Id callee) {
  for (const OrNode* g : nt->Body->And)
    if (!g->Head->isVar() && g->Head->id() == callee) return true;
  return false;
}

// The clause template of each step, or none when the names do not lead
// through the program. The last clause calls the goal's predicate, if the
// goal names one.
std::vector<const NodeTemplate*> templatesOf(const Verdict& v, const NodeTemplateMap& tmap,
                                             const PnameMap& names) {
  const std::vector<Step>& path = v.path;
  std::unordered_map<std::string_view, std::vector<Id>> byName;
  for (const auto& [k, id] : names)
    if (!tmap.at(id).empty()) byName[k.name].push_back(id);
  // The lowest Id first where names leave a choice, whatever the map's order.
  for (auto& [name, ids] : byName) std::sort(ids.begin(), ids.end());
  auto clauseOf = [&](Id id, int64_t n) -> const NodeTemplate* {
    const NodeTemplates& nts = tmap.at(id);
    return static_cast<size_t>(n) <= nts.size() ? nts[static_cast<size_t>(n - 1)] : nullptr;
  };
  // possible[k]: the predicates step k may be, given the steps before it.
  std::vector<std::vector<Id>> possible(path.size());
  for (size_t k = 0; k < path.size(); k++) {
    auto it = byName.find(path[k].name);
    if (it == byName.end()) return {};
    for (Id id : it->second) {
      if (!clauseOf(id, path[k].clause)) continue;
      bool reached = k == 0;
      for (size_t i = 0; !reached && i < possible[k - 1].size(); i++)
        reached = calls(clauseOf(possible[k - 1][i], path[k - 1].clause), id);
      if (reached) possible[k].push_back(id);
    }
    if (possible[k].empty()) return {};
  }
  if (std::optional<ptermKey> goal = keyOf(v.goal)) {
    if (auto it = names.find(*goal); it != names.end()) {
      std::vector<Id>& last = possible.back();
      std::vector<Id> calling;
      for (Id id : last)
        if (calls(clauseOf(id, path.back().clause), it->second)) calling.push_back(id);
      if (!calling.empty()) last = calling;
    }
  }
  std::vector<const NodeTemplate*> out(path.size());
  Id chosen = possible.back().front();
  out.back() = clauseOf(chosen, path.back().clause);
  for (size_t k = path.size() - 1; k-- > 0;) {
    for (Id id : possible[k]) {
      if (calls(clauseOf(id, path[k].clause), chosen)) {
        chosen = id;
        break;
      }
    }
    out[k] = clauseOf(chosen, path[k].clause);
  }
  return out;
}

// The clause on one line: its tokens as written, one blank wherever the text
// has white space or a comment between two of them.
std::string clauseLine(std::string_view text, const ClauseSource& c) {
  std::string_view span = text.substr(c.start, c.end - c.start);
  std::string out;
  TermLex lex{span};
  TermSymType tok;
  size_t last = 0;
  while (out.size() <= kShownClause * 4) {
    size_t begin = span.size() - skipBlank(lex.s).size();
    if (lex.Lex(tok) == 0) break;
    if (begin > last && !out.empty()) out += ' ';
    size_t end = span.size() - lex.s.size();
    out.append(span.substr(begin, end - begin));
    last = end;
  }
  return Shown(out, kShownClause);
}

std::string predicateName(const NodeTemplate* nt) {
  auto name = gpidmap.find(nt->Head->id());
  return Shown(name == gpidmap.end() ? "" : name->second) + "/" +
         std::to_string(nt->Head->args().size());
}

}  // namespace

std::string ExplainUnguarded(std::string_view message, std::string_view file, std::string_view text,
                             const NodeTemplateMap& tmap, const PnameMap& names) {
  std::optional<Verdict> v = readVerdict(message);
  if (!v) return "";
  std::vector<const NodeTemplate*> steps = templatesOf(*v, tmap, names);
  std::vector<ClauseSource> sources;
  if (!steps.empty() && text.size() <= kMaxPlacedText) sources = ClauseSources(text, tmap, names);
  std::unordered_map<const NodeTemplate*, const ClauseSource*> where;
  for (const ClauseSource& s : sources) where.emplace(s.nt, &s);

  std::string out;
  std::vector<const NodeTemplate*> shown;
  for (size_t k = 0; k < steps.size(); k++) {
    const NodeTemplate* nt = steps[k];
    if (std::find(shown.begin(), shown.end(), nt) != shown.end()) continue;
    shown.push_back(nt);
    auto it = where.find(nt);
    const ClauseSource* source = it == where.end() ? nullptr : it->second;
    if (source) out += Location(file, text, source->start);
    out += "note: the path applies clause " + std::to_string(v->path[k].clause) + " of " +
           predicateName(nt);
    if (source) out += ": " + clauseLine(text, *source);
    out += "\n";
  }

  // The loop's predicate: the goal's.
  std::optional<ptermKey> goal = keyOf(v->goal);
  std::string looping = goal ? Shown(goal->name) + "/" + std::to_string(goal->arrity)
                             : Shown(v->goal.substr(0, v->goal.find('(')));
  out += "note: each time " + looping +
         " comes back through the same clause, the check wants an argument that the call "
         "takes apart: a constructor such as s(N) in the earlier goal where the later one has "
         "a variable or a constant\n";
  out +=
      "hint: count the steps in an extra argument, which every call then takes apart, as the "
      "README does: path(X, Y, s(N)) :- path(X, Z, N), edge(Z, Y).\n";
  return out;
}

}  // namespace zelko
