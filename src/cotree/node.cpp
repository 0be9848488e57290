// And-or node tests, printed forms and plain copies. Tree walks recurse
// (the depth of a tree is bounded by the unrolling limit and the stack
// check); term walks inside them are iterative.
#include "cotree/node.h"

#include "cotree/template.h"
#include "term/copy.h"
#include "term/limits.h"

namespace zelko {

OrNode* NewOrNode(Term* head, Region& r) {
  return r.make<OrNode>(OrNode{head, AndNodes(&r), NodeTemplates(&r)});
}

AndNode* NewAndNode(Region& r) { return r.make<AndNode>(AndNode{OrNodes(&r)}); }

bool isSolved(const OrNode* n) {
  StackCheck();
  for (const AndNode* a : n->Or)
    if (isSolved(a)) return true;
  return false;
}

bool isSolved(const AndNode* n) {
  for (const OrNode* o : n->And)
    if (!isSolved(o)) return false;
  return true;
}

bool canBeSolved(const OrNode* n) {
  StackCheck();
  if (!n->Open.empty()) return true;
  for (const AndNode* a : n->Or)
    if (canBeSolved(a)) return true;
  return false;
}

bool canBeSolved(const AndNode* n) {
  for (const OrNode* o : n->And)
    if (!canBeSolved(o)) return false;
  return true;
}

void AppendPretty(std::string& out, const OrNode* n, const PidMap& pids) {
  StackCheck();
  AppendPretty(out, n->Head, pids);
  if (!n->Open.empty()) out += '?';
  if (n->Or.empty()) return;
  if (n->Or.size() == 1) {
    if (n->Or[0]->And.empty()) return;
    out += "->";
    AppendPretty(out, n->Or[0], pids);
    return;
  }
  out += "->{";
  for (size_t i = 0; i < n->Or.size(); i++) {
    if (i) out += ',';
    AppendPretty(out, n->Or[i], pids);
  }
  out += '}';
}

void AppendPretty(std::string& out, const AndNode* n, const PidMap& pids) {
  if (n->And.empty()) {
    out += '!';
    return;
  }
  out += '[';
  for (size_t i = 0; i < n->And.size(); i++) {
    if (i) out += ',';
    AppendPretty(out, n->And[i], pids);
  }
  out += ']';
}

std::string prettyString(const OrNode* n, const PidMap& pids) {
  std::string s;
  AppendPretty(s, n, pids);
  return s;
}

std::string prettyString(const AndNode* n, const PidMap& pids) {
  std::string s;
  AppendPretty(s, n, pids);
  return s;
}

namespace {

void appendString(std::string& out, const AndNode* n);

void appendString(std::string& out, const OrNode* n) {
  StackCheck();
  out += "OR{";
  AppendString(out, n->Head);
  out += "|$or[";
  for (size_t i = 0; i < n->Or.size(); i++) {
    if (i) out += ' ';
    appendString(out, n->Or[i]);
  }
  out += "]|$open";
  AppendString(out, n->Open);
  out += '}';
}

void appendString(std::string& out, const AndNode* n) {
  if (n->And.empty()) {
    out += "AND[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < n->And.size(); i++) {
    if (i) out += ',';
    appendString(out, n->And[i]);
  }
  out += ']';
}

}  // namespace

std::string String(const OrNode* n) {
  std::string s;
  appendString(s, n);
  return s;
}

std::string String(const AndNode* n) {
  std::string s;
  appendString(s, n);
  return s;
}

OrNode* Copy_(const OrNode* n, TermMap& tmap, Region& r) {
  StackCheck();
  OrNode* c = NewOrNode(Copy_(n->Head, tmap, r), r);
  c->Or = Copy_(n->Or, tmap, r);
  c->Open.assign(n->Open.begin(), n->Open.end());
  return c;
}

AndNode* Copy_(const AndNode* n, TermMap& tmap, Region& r) {
  AndNode* c = NewAndNode(r);
  c->And.reserve(n->And.size());
  for (const OrNode* o : n->And) c->And.push_back(Copy_(o, tmap, r));
  return c;
}

AndNodes Copy_(const AndNodes& l, TermMap& tmap, Region& r) {
  AndNodes c(&r);
  c.reserve(l.size());
  for (const AndNode* a : l) c.push_back(Copy_(a, tmap, r));
  return c;
}

}  // namespace zelko
