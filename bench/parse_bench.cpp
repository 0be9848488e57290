// Parsing and converting a whole program, sized by its number of clauses.
#include <benchmark/benchmark.h>

#include <string>

#include "parser/parser.h"
#include "parser/pterm.h"

namespace zelko {
namespace {

std::string program(int64_t clauses) {
  std::string s;
  for (int64_t i = 0; i < clauses; ++i) {
    // Numbers repeat, so the names stay few however long the text grows: clause 150 is about p50,
    // a0 and q50, and past 100 clauses the p and q names only recur.
    std::string n = std::to_string(i % 100);
    s += "p" + n + "(f(X, s(Y)), a" + std::to_string(i % 50) + ") :- q" + n +
         "(X, Y), r(Y = g(X), \"b c\"). % clause\n";
  }
  return s;
}

void BM_ParseAndConvert(benchmark::State& state) {
  std::string text = program(state.range(0));
  for (auto _ : state) {
    RulesResult res = ParseRules(text);
    // Names are shared by the whole program, variables by one clause: a fresh vmap per rule keeps
    // its X apart from the next rule's, while head and body use the same one. Building and
    // dropping the map and region is timed too.
    PnameMap pmap;
    Region r;
    for (const Prule* rule : res.rules) {
      VnameMap vmap;
      benchmark::DoNotOptimize(makeTermM(rule->Head, pmap, vmap, r));
      for (const Pterm* g : rule->Body) benchmark::DoNotOptimize(makeTermM(g, pmap, vmap, r));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndConvert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Set against BM_ParseAndConvert at 100000 clauses, the difference is the cost of conversion.
void BM_Parse(benchmark::State& state) {
  std::string text = program(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ParseRules(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Parse)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelko
