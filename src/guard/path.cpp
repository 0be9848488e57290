// Paths, contexts and trails: printed forms and comparisons. Paths are
// walked from their last node up, so nothing here recurses on a length.
#include "guard/path.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>
#include <memory>

#include "term/copy.h"
#include "term/unify.h"

namespace zelko {

namespace {

void appendName(std::string& out, Id id) {
  auto it = gpidmap.find(id);
  if (it != gpidmap.end()) out += it->second;
}

}  // namespace

std::vector<int64_t> path::elements() const {
  std::vector<int64_t> v(static_cast<size_t>(size()));
  size_t i = v.size();
  for (const PathNode* n = last; n; n = n->parent) v[--i] = n->index;
  return v;
}

path Extend(path p, int64_t index, Region& r) {
  return path{r.make<PathNode>(PathNode{p.last, index, p.size() + 1})};
}

path MakePath(std::span<const int64_t> elements, Region& r) {
  path p;
  for (int64_t e : elements) p = Extend(p, e, r);
  return p;
}

bool equals(path p, path p2) {
  if (p.size() != p2.size()) return false;
  // Equal lengths keep the walks in step; a shared node means a shared prefix.
  for (const PathNode *a = p.last, *b = p2.last; a != b; a = a->parent, b = b->parent)
    if (a->index != b->index) return false;
  return true;
}

void AppendString(std::string& out, path p) {
  out += '[';
  bool first = true;
  for (int64_t e : p.elements()) {
    if (!first) out += " ,";
    first = false;
    AppendInt(out, e);
  }
  out += ']';
}

std::string String(path p) {
  std::string s;
  AppendString(s, p);
  return s;
}

void AppendString(std::string& out, const context& c) {
  out += '{';
  AppendInt(out, c.clause);
  out += " | ";
  AppendPretty(out, c.measure, gpidmap);
  out += " | ";
  AppendString(out, c.node);
  out += '}';
}

std::string String(const context& c) {
  std::string s;
  AppendString(s, c);
  return s;
}

void AppendString(std::string& out, std::span<const context> l) {
  out += '[';
  for (size_t i = 0; i < l.size(); i++) {
    if (i) out += ' ';
    AppendString(out, l[i]);
  }
  out += ']';
}

std::string String(std::span<const context> l) {
  std::string s;
  AppendString(s, l);
  return s;
}

bool matches(TermScratch& s, const context& c, const context& c2, Region& r) {
  // Subsumes, with the frozen copy in the check's region rather than the
  // thread's scratch region, which nobody resets during the check.
  Term* frozen = Copy(s, c2.measure, r);
  NumberVars(frozen, r);
  return Unifiable(s, c.measure, frozen);
}

bool equals(const context& c, const context& c2) {
  return c.clause == c2.clause && equals(c.node, c2.node) && Equals(c.measure, c2.measure);
}

// equals is an equivalence, so which equal element a context takes does
// not change the answer: every context of g1 must take one, the lists
// being as long. Long lists are grouped by clause and path first: a wide
// head's guarding contexts would otherwise cost the square of its width.
bool equalContext(std::span<const context> g1, std::span<const context> g2) {
  if (g1.size() != g2.size()) return false;
  constexpr size_t kScanned = 16;  // below this a scan costs less
  if (g1.size() <= kScanned) {
    contexts gcover(g2.begin(), g2.end());
    for (const context& c1 : g1) {
      auto it = std::find_if(gcover.begin(), gcover.end(),
                             [&](const context& c2) { return equals(c1, c2); });
      if (it == gcover.end()) return false;
      gcover.erase(it);
    }
    return true;
  }
  auto key = [](const context& c) {
    std::string k = std::to_string(c.clause);
    for (const PathNode* n = c.node.last; n; n = n->parent) {
      k += ',';
      k += std::to_string(n->index);
    }
    return k;
  };
  std::unordered_map<std::string, std::vector<Term*>> left;
  for (const context& c2 : g2) left[key(c2)].push_back(c2.measure);
  for (const context& c1 : g1) {
    auto it = left.find(key(c1));
    if (it == left.end()) return false;
    std::vector<Term*>& ms = it->second;
    auto m = std::find_if(ms.begin(), ms.end(), [&](Term* t) { return Equals(c1.measure, t); });
    if (m == ms.end()) return false;
    *m = ms.back();
    ms.pop_back();
  }
  return true;
}

std::span<const context> Freeze(std::span<const context> l, Region& r) {
  context* a = r.array<context>(l.size());
  std::uninitialized_copy(l.begin(), l.end(), a);
  return {a, l.size()};
}

void AppendTrailPath(std::string& out, std::span<const gtrail> goals) {
  for (size_t i = 0; i < goals.size(); i++) {
    if (i) out += ", ";
    out += '(';
    appendName(out, goals[i].id);
    out += ':';
    AppendInt(out, goals[i].clause + 1);
    out += ')';
  }
}

std::string trailPath(std::span<const gtrail> goals) {
  std::string s;
  AppendTrailPath(s, goals);
  return s;
}

}  // namespace zelko
