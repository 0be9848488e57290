// Term construction and the two printed forms. Printing walks with an
// explicit stack: terms may be nested a million levels deep.
#include "term/term.h"

#include <algorithm>
#include <vector>

namespace zelko {


PidMap MakePidMap(const PnameMap& names) {
  PidMap m;
  m.reserve(names.size());
  for (const auto& [key, id] : names) m[id] = key.name;
  return m;
}

void IdSlice::Sort() { std::sort(ids.begin(), ids.end()); }

bool isVariableName(const std::string& s) {
  if (s.empty()) return false;
  unsigned c = static_cast<unsigned char>(s[0]);
  if (c >= 'A' && c <= 'Z') return true;
  return c >= 0xC0 && c <= 0xDE && c != 0xD7;
}

bool MarkGround(Term* root, bool share) {
  // Post-order: a node is ground when all its arguments are.
  struct Frame {
    Term* t;
    size_t next;
    bool ground;
  };
  std::vector<Frame> stack;
  bool last = false;  // groundness of the subterm just finished
  Term* t = root;
  for (;;) {
    if (t->isVar()) {
      last = false;
    } else if (t->args().empty() || t->knownGround()) {
      // A node already known ground was marked with everything below it.
      last = true;
      if (share) t->nargs |= Term::kSharedBit;
    } else {
      stack.push_back({t, 0, true});
      t = t->args()[0];
      continue;
    }
    for (;;) {
      if (stack.empty()) return last;
      Frame& f = stack.back();
      f.ground = f.ground && last;
      if (++f.next < f.t->args().size()) {
        t = f.t->args()[f.next];
        break;
      }
      if (f.ground) {
        f.t->cell |= kGroundBit;
        if (share) f.t->nargs |= Term::kSharedBit;
      }
      last = f.ground;
      stack.pop_back();
    }
  }
}

namespace {

// One frame per symbol whose arguments are being printed.
struct PrintFrame {
  Term* t;
  size_t next;
};

// With Capped, the text stops once it is longer than limit bytes: it is cut
// there and "..." follows. Checked after every piece, so a term a million
// levels deep costs no more than its first limit bytes.
template <bool Pretty, bool Capped = false>
void appendTerm(std::string& out, Term* root, const PidMap* pids, size_t limit = 0) {
  // Kept between prints: a deep solution's stack is larger than what the
  // allocator keeps at hand, and one of its own per print faulted its pages
  // in anew (twice nat_10000's time). Prints nest (a name printed inside a
  // message): each works above the height it found.
  thread_local std::vector<PrintFrame> frames;
  std::vector<PrintFrame>& stack = frames;
  const size_t base = stack.size();
  const size_t end = out.size() + limit;
  auto cut = [&] {
    if (!Capped || out.size() <= end) return false;
    out.resize(end);
    out += "...";
    stack.resize(base);
    return true;
  };
  // Deep terms repeat one symbol level after level: remember the last name.
  Id lastId = -1;
  const std::string* lastName = nullptr;
  Term* t = root;
  for (;;) {
    if constexpr (Pretty) t = t->Deref();
    if (Pretty && !t->isVar()) {
      if (t->id() != lastId || !lastName) {
        auto it = pids->find(t->id());
        lastId = t->id();
        lastName = it != pids->end() ? &it->second : nullptr;
      }
      if (lastName) out += *lastName;
      else AppendName(out, t);
    } else {
      AppendName(out, t);
    }
    if (cut()) return;
    if (!t->isVar() && !t->args().empty()) {
      out += '(';
      stack.push_back({t, 0});
      t = t->args()[0];
      continue;
    }
    // Close finished frames, then move to the next sibling.
    size_t closes = 0;
    for (;;) {
      if (stack.size() == base) {
        out.append(closes, ')');
        cut();
        return;
      }
      PrintFrame& f = stack.back();
      if (++f.next < f.t->args().size()) {
        out.append(closes, ')');
        out += ',';
        if (cut()) return;
        t = f.t->args()[f.next];
        break;
      }
      closes++;
      stack.pop_back();
    }
  }
}

}  // namespace

void AppendName(std::string& out, const Term* t) {
  out += t->isVar() ? 'v' : 'p';
  AppendInt(out, t->id());
}

void AppendString(std::string& out, const Term* t) {
  appendTerm<false>(out, const_cast<Term*>(t), nullptr);
}

void AppendPretty(std::string& out, Term* t, const PidMap& pids) {
  appendTerm<true>(out, t, &pids);
}

void AppendPretty(std::string& out, Term* t, const PidMap& pids, size_t limit) {
  appendTerm<true, true>(out, t, &pids, limit);
}

std::string Term::Name() const {
  std::string s;
  AppendName(s, this);
  return s;
}

std::string Term::String() const {
  std::string s;
  AppendString(s, this);
  return s;
}

std::string Term::prettyString(const PidMap& pids) {
  std::string s;
  AppendPretty(s, this, pids);
  return s;
}

}  // namespace zelko
