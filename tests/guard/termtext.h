// Terms written as text for the guard tests that need no program: names
// starting upper case are variables, shared by every term one Terms reads;
// symbols get Ids by name and arity and their names go into gpidmap.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "term/term.h"

namespace zelko {

class Terms {
 public:
  explicit Terms(Region& r) : r(r) {}

  Term* operator()(const std::string& text) {
    s = text;
    pos = 0;
    return read();
  }
  Term* var(const std::string& name) { return vars.at(name); }

 private:
  std::string name() {
    while (s[pos] == ' ') pos++;
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_'))
      pos++;
    return s.substr(start, pos - start);
  }

  void skip() {
    while (pos < s.size() && s[pos] == ' ') pos++;
  }

  Term* read() {
    std::string n = name();
    if (std::isupper(static_cast<unsigned char>(n[0]))) {
      auto [it, fresh] = vars.try_emplace(n, nullptr);
      if (fresh) it->second = NewVariable(r);
      return it->second;
    }
    std::vector<Term*> args;
    skip();
    if (pos < s.size() && s[pos] == '(') {
      do {
        pos++;
        args.push_back(read());
        skip();
      } while (s[pos] == ',');
      pos++;  // ')'
    }
    auto [it, fresh] = syms.try_emplace({n, args.size()}, 0);
    if (fresh) {
      it->second = NewId();
      gpidmap[it->second] = n;
    }
    Term* t = NewSymbol(it->second, args.size(), r);
    for (size_t i = 0; i < args.size(); i++) t->args()[i] = args[i];
    return t;
  }

  Region& r;
  std::string s;
  size_t pos = 0;
  std::map<std::pair<std::string, size_t>, Id> syms;
  std::map<std::string, Term*> vars;
};

}  // namespace zelko
