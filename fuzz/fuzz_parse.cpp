// Lexer and parser on arbitrary bytes, as a program and as a query. A parse
// never ends the process; an error offset lies within the input; no text is
// both a program and a query; a program whose names are all plain prints
// back as text that parses to the same records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "parser/lexer.h"
#include "parser/parser.h"

using namespace zelko;

namespace {

// Every name non-empty and made of name bytes: such terms print as they
// were read (quoted names, operators and empty names do not).
bool plainNames(const Prules& rules) {
  std::vector<const Pterm*> work;
  for (const Prule* r : rules) {
    if (r->Head) work.push_back(r->Head);
    for (const Pterm* g : r->Body) work.push_back(g);
  }
  while (!work.empty()) {
    const Pterm* t = work.back();
    work.pop_back();
    if (t->Name.empty()) return false;
    for (unsigned char c : t->Name)
      if (!isNameByte(c)) return false;
    for (const Pterm* a : t->Args) work.push_back(a);
  }
  return true;
}

std::string text(const Prules& rules) {
  std::string s;
  for (const Prule* r : rules) {
    s += String(r);
    s += '\n';
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  RulesResult rules = ParseRules(input);
  if (rules.error && rules.error->offset > size) std::abort();
  GoalsResult goals = ParseQuery(input);
  if (goals.error && goals.error->offset > size) std::abort();
  if (!rules.error && !goals.error) std::abort();
  if (!rules.error && plainNames(rules.rules)) {
    std::string printed = text(rules.rules);
    RulesResult again = ParseRules(printed);
    if (again.error || text(again.rules) != printed) std::abort();
  }
  return 0;
}
