// The guardedness check of a whole program, sized by its number of clauses,
// and an endless walk, with and without the shortcuts that end it.
#include <benchmark/benchmark.h>

#include <string>

#include "cotree/template.h"
#include "guard/guard.h"

namespace zelko {
namespace {

// Groups of recursive predicates over numerals and lists, 17 clauses each,
// every group calling into the one before it.
std::string program(int64_t clauses) {
  std::string s;
  for (int64_t i = 0; 17 * i < clauses; i++) {
    std::string g = std::to_string(i);
    auto pred = [&](const char* name) { return std::string(name) + g; };
    s += pred("nat") + "(z).\n";
    s += pred("nat") + "(s(X)) :- " + pred("nat") + "(X).\n";
    s += pred("add") + "(z, Y, Y).\n";
    s += pred("add") + "(s(X), Y, s(Z)) :- " + pred("add") + "(X, Y, Z).\n";
    s += pred("mul") + "(z, Y, z).\n";
    s += pred("mul") + "(s(X), Y, Z) :- " + pred("mul") + "(X, Y, W), " + pred("add") + "(W, Y, Z).\n";
    s += pred("app") + "(nil, L, L).\n";
    s += pred("app") + "(cons(H, T), L, cons(H, R)) :- " + pred("app") + "(T, L, R).\n";
    s += pred("rev") + "(nil, nil).\n";
    s += pred("rev") + "(cons(H, T), R) :- " + pred("rev") + "(T, RT), " + pred("app") +
         "(RT, cons(H, nil), R).\n";
    s += pred("len") + "(nil, z).\n";
    s += pred("len") + "(cons(H, T), s(N)) :- " + pred("len") + "(T, N).\n";
    s += pred("mem") + "(X, cons(X, T)).\n";
    s += pred("mem") + "(X, cons(H, T)) :- " + pred("mem") + "(X, T).\n";
    s += pred("sum") + "(nil, z).\n";
    s += pred("sum") + "(cons(H, T), S) :- " + pred("sum") + "(T, S1), " + pred("add") +
         "(H, S1, S).\n";
    s += pred("use") + "(L, N) :- " + pred("rev") + "(L, R), " + pred("len") + "(R, N), " +
         pred("nat") + "(N)";
    if (i > 0) s += ", mem" + std::to_string(i - 1) + "(N, L)";
    s += ".\n";
  }
  return s;
}

void runCheck(benchmark::State& state, const std::string& text, GuardVerdict::Kind expect,
              const GuardOptions& opts = {}) {
  PnameMap names;
  Compiled compiled = makeTemplates(text, names);
  gpidmap = MakePidMap(names);
  for (auto _ : state) {
    GuardVerdict v = guardCheckProgram(compiled.tmap, opts);
    if (v.kind != expect) state.SkipWithError("unexpected verdict");
    benchmark::DoNotOptimize(v);
  }
}

void BM_GuardCheckProgram(benchmark::State& state) {
  runCheck(state, program(state.range(0)), GuardVerdict::Guarded);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GuardCheckProgram)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every loop has a reduct, but no guarding context ever arises: without
// the shortcuts only the trail bound stops the walk; with them the goal
// r(Y, z), which shares nothing with the trail, is seen to repeat.
void BM_GuardCheckEndless(benchmark::State& state) {
  runCheck(state, "r(s(s(X)), z) :- r(Y, z).", GuardVerdict::Undecided, {.shortcuts = false});
}
BENCHMARK(BM_GuardCheckEndless)->Unit(benchmark::kMillisecond);

void BM_GuardCheckEndlessRepeats(benchmark::State& state) {
  runCheck(state, "r(s(s(X)), z) :- r(Y, z).", GuardVerdict::Guarded);
}
BENCHMARK(BM_GuardCheckEndlessRepeats)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelko
