/*
 * Reads printed terms back into trees and matches one against another in one direction: only
 * variables of the general term are bound. Bindings persist between calls through the caller's
 * map, and a failed match leaves that map as it was.
 */
#include "view/printed_term.h"

namespace zelko::view {

namespace {

bool variableName(std::string_view s) {
  if (s.size() < 2 || s[0] != 'v') return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool read(std::string_view s, size_t& at, PrintedTerm& t, int depth) {
  // Bounds the recursion, so deeply nested text is refused instead of exhausting the stack.
  if (depth > 10000) return false;
  size_t start = at;
  while (at < s.size() && s[at] != '(' && s[at] != ',' && s[at] != ')') ++at;
  t.name = std::string(s.substr(start, at - start));
  if (at < s.size() && s[at] == '(') {
    ++at;
    for (;;) {
      // The argument is added before its text is read, so "f()" has one argument with an empty
      // name.
      t.args.emplace_back();
      if (!read(s, at, t.args.back(), depth + 1)) return false;
      if (at < s.size() && s[at] == ',') {
        ++at;
        continue;
      }
      if (at < s.size() && s[at] == ')') {
        ++at;
        break;
      }
      return false;
    }
  }
  t.variable = t.args.empty() && variableName(t.name);
  return true;
}

bool same(const PrintedTerm& a, const PrintedTerm& b) {
  if (a.name != b.name || a.variable != b.variable || a.args.size() != b.args.size()) return false;
  for (size_t i = 0; i < a.args.size(); ++i)
    if (!same(a.args[i], b.args[i])) return false;
  return true;
}

// Names bound here go into `added`, so that a failed match can take back
// what it bound.
bool match(const PrintedTerm& g, const PrintedTerm& t, PrintedBindings& b,
           std::vector<std::string>& added) {
  if (g.variable) {
    auto [it, fresh] = b.try_emplace(g.name, t);
    if (fresh) added.push_back(g.name);
    // A repeated variable must meet equal terms: p(v1,v1) matches p(a,a) but not p(a,b).
    return fresh || same(it->second, t);
  }
  if (t.variable || g.name != t.name || g.args.size() != t.args.size()) return false;
  for (size_t i = 0; i < g.args.size(); ++i)
    if (!match(g.args[i], t.args[i], b, added)) return false;
  return true;
}

}  // namespace

std::optional<PrintedTerm> ReadPrinted(std::string_view text) {
  PrintedTerm t;
  size_t at = 0;
  // read stops at a comma or parenthesis it does not own, so "a)b" is refused here.
  if (!read(text, at, t, 0) || at != text.size()) return std::nullopt;
  return t;
}

bool MatchPrinted(const PrintedTerm& general, const PrintedTerm& instance, PrintedBindings& b) {
  std::vector<std::string> added;
  if (match(general, instance, b, added)) return true;
  for (const std::string& name : added) b.erase(name);
  return false;
}

}  // namespace zelko::view
