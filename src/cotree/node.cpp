// And-or node tests, printed forms and plain copies. The tests that every
// step runs use explicit stacks; printing and copying a tree recurse (the
// depth of a tree is bounded by the unrolling limit and the stack check);
// term walks inside them are iterative.
#include "cotree/node.h"

#include <algorithm>
#include <vector>

#include "cotree/template.h"
#include "term/limits.h"

namespace zelko {

OpenList OpenList::Copied(TemplateSpan s, Region& r) {
  NodeTemplate** p = r.array<NodeTemplate*>(s.size());
  std::copy(s.begin(), s.end(), p);
  return OpenList(p, s.size(), false);
}

OpenList OpenList::Lasting(TemplateSpan s) {
  OpenList l = Copied(s, RunRegion());
  l.lasting = true;
  return l;
}

void KeptRuns::keep(size_t first, size_t last) {
  if (first == last) return;
  if (!out) {
    if (runFirst == runLast) {
      runFirst = first;
      runLast = last;
      return;
    }
    if (runLast == first) {
      runLast = last;
      return;
    }
    // A second run: a list of its own, at most what is kept so far and
    // the rest of the source.
    out = r.array<NodeTemplate*>(runLast - runFirst + src.size() - first);
    std::copy(src.begin() + runFirst, src.begin() + runLast, out);
    n = runLast - runFirst;
  }
  std::copy(src.begin() + first, src.begin() + last, out + n);
  n += last - first;
}

OpenList KeptRuns::list() const {
  if (out) return OpenList(out, n, false);
  if (runFirst == runLast) return OpenList();
  OpenList run = src.slice(runFirst, runLast);
  return shareable ? run : OpenList::Copied(run, r);
}


namespace {

// Whether an or-node holds: one of its and-nodes has every goal holding; with
// openCounts, an or-node with candidates left holds as well. An explicit
// stack: a start tree is as deep as the proof its unrolling built, a
// million levels and more, and every step tests it.
bool holds(const OrNode* root, bool openCounts, HoldStack* given) {
  if (openCounts && !root->Open.empty()) return true;
  HoldStack own;
  HoldStack& stack = given ? *given : own;
  const size_t base = stack.size();
  stack.push_back({root, 0, 0});
  for (;;) {
    HoldFrame& f = stack.back();
    bool result;
    if (f.a == f.n->Or.size()) {
      result = false;  // no and-node left
    } else if (const AndNode* a = f.n->Or[f.a]; f.o == a->And.size()) {
      result = true;  // every goal of this one holds
    } else {
      const OrNode* child = a->And[f.o];
      if (openCounts && !child->Open.empty()) {
        ++f.o;
      } else {
        stack.push_back({child, 0, 0});  // f is not used after this
      }
      continue;
    }
    stack.pop_back();
    if (stack.size() == base) return result;
    HoldFrame& parent = stack.back();
    if (result) {
      ++parent.o;
    } else {
      ++parent.a;  // this and-node fails: try the next
      parent.o = 0;
    }
  }
}

bool allHold(const AndNode* n, bool openCounts, HoldStack* stack) {
  for (const OrNode* o : n->And)
    if (!holds(o, openCounts, stack)) return false;
  return true;
}

// Each of `nodes` printed by `each`, with `sep` between two.
template <class Nodes, class Each>
void appendJoined(std::string& out, const Nodes& nodes, char sep, Each each) {
  for (size_t i = 0; i < nodes.size(); i++) {
    if (i) out += sep;
    each(nodes[i]);
  }
}

}  // namespace

bool isSolved(const OrNode* n, HoldStack* stack) { return holds(n, false, stack); }
bool isSolved(const AndNode* n, HoldStack* stack) { return allHold(n, false, stack); }
bool canBeSolved(const OrNode* n, HoldStack* stack) { return holds(n, true, stack); }
bool canBeSolved(const AndNode* n, HoldStack* stack) { return allHold(n, true, stack); }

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
  appendJoined(out, n->Or, ',', [&](const AndNode* a) { AppendPretty(out, a, pids); });
  out += '}';
}

void AppendPretty(std::string& out, const AndNode* n, const PidMap& pids) {
  if (n->And.empty()) {
    out += '!';
    return;
  }
  out += '[';
  appendJoined(out, n->And, ',', [&](const OrNode* o) { AppendPretty(out, o, pids); });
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
  appendJoined(out, n->Or, ' ', [&](const AndNode* a) { appendString(out, a); });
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
  appendJoined(out, n->And, ',', [&](const OrNode* o) { appendString(out, o); });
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

}  // namespace zelko
