// One expansion step on co-trees of four shapes, built from real programs:
// a linear recursion whose query term grows one level per step, a goal with
// many candidate facts, a deep solved tree of conjunctions copied whole
// beside an open goal, and a coinductive stream. Items are the nodes (or-nodes, and-nodes and terms) of
// the new trees, so the report reads time per copied node; bytes are what
// the new trees' regions hold.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cotree/expand.h"
#include "cotree/template.h"
#include "parser/query.h"

namespace zelko {
namespace {

constexpr const char* kNat = "nat(z). nat(s(X)) :- nat(X).\n";

std::string numeral(int64_t depth) {
  std::string s;
  for (int64_t i = 0; i < depth; i++) s += "s(";
  s += "z";
  s.append(static_cast<size_t>(depth), ')');
  return s;
}

// A tree's distinct nodes and its region's size.
struct Size {
  int64_t nodes = 0;
  int64_t bytes = 0;     // handed out by the tree's region
  int64_t reserved = 0;  // taken from the system for it
};

Size sizeOf(const CoTree& t) {
  Size s;
  s.nodes = static_cast<int64_t>(DistinctNodes(t));
  if (t.region) {
    s.bytes = static_cast<int64_t>(t.region->used());
    s.reserved = static_cast<int64_t>(t.region->reserved());
  }
  return s;
}

// The program compiled and the start tree built, then `steps` expansions,
// each time keeping the first new tree that still has an open goal.
struct Input {
  Compiled compiled;
  CoTree tree;
  OrNode* open = nullptr;
  OpenList candidates;  // open's list, restored after each step: clearing keeps its storage
  StepContext step;     // the steps' context, as a worker's
};

bool prepare(Input& in, const std::string& program, const std::string& query, int64_t steps) {
  PnameMap names;
  in.compiled = makeTemplates(program, names);
  if (in.compiled.failure != Compiled::None) return false;
  QueryResult q = makeQuery(query, names);
  if (q.error) return false;
  gpidmap = MakePidMap(names);
  in.tree = NewStartCoTree(q.goals, in.compiled.tmap);
  for (int64_t i = 0; i < steps; i++) {
    OrNode* open = findOpen(in.tree.Tree, 0).ropennode;
    std::vector<CoTree> next = expansions(in.step, std::move(in.tree), open);
    in.step.region.reset();
    bool found = false;
    for (size_t j = 0; j + 1 < next.size() && !found; j++) {
      if (findOpen(next[j].Tree, 0).ropennode) {
        in.tree = std::move(next[j]);
        found = true;
      }
    }
    if (!found) return false;
  }
  in.open = findOpen(in.tree.Tree, 0).ropennode;
  if (!in.open) return false;
  in.candidates = in.open->Open;
  return true;
}

// Expands the same tree again and again: the source comes back as the last
// successor with its open goal's candidates cleared, and gets them back.
void runExpansions(benchmark::State& state, const std::string& program, const std::string& query,
                   int64_t steps) {
  Input in;
  if (!prepare(in, program, query, steps)) {
    state.SkipWithError("input did not build");
    return;
  }
  Size per;
  int64_t trees = 0;
  for (auto _ : state) {
    std::vector<CoTree> next = expansions(in.step, std::move(in.tree), in.open);
    if (per.nodes == 0) {
      for (size_t j = 0; j + 1 < next.size(); j++) {
        Size s = sizeOf(next[j]);
        per.nodes += s.nodes;
        per.bytes += s.bytes;
        per.reserved += s.reserved;
      }
      trees = static_cast<int64_t>(next.size()) - 1;
    }
    in.tree = std::move(next.back());
    in.open->Open = in.candidates;
    next.clear();  // the new trees' regions go, as when the scheduler drops them
    in.step.region.reset();
  }
  state.SetItemsProcessed(state.iterations() * per.nodes);
  state.SetBytesProcessed(state.iterations() * per.bytes);
  state.counters["nodes"] = static_cast<double>(per.nodes);
  state.counters["trees"] = static_cast<double>(trees);
  state.counters["bytes/tree"] = trees ? static_cast<double>(per.bytes) / trees : 0;
  state.counters["reserved/tree"] = trees ? static_cast<double>(per.reserved) / trees : 0;
}

// nat(X) after k steps: the tree is one open goal (the chain above it
// collapses), the query nat(s(...(V))) holds k+1 symbol nodes.
void BM_ExpandLinear(benchmark::State& state) {
  runExpansions(state, kNat, "nat(X)", state.range(0));
}
BENCHMARK(BM_ExpandLinear)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

// e(X) with n facts: n small trees from one step.
void BM_ExpandWide(benchmark::State& state) {
  std::string program;
  for (int64_t i = 0; i < state.range(0); i++)
    program += "e(c" + std::to_string(i) + ").\n";
  runExpansions(state, program, "e(X)", 0);
}
BENCHMARK(BM_ExpandWide)->Arg(10)->Arg(50)->Arg(200);

// tree(s^d(z)) unrolls into 2^(d+1)-1 solved conjunction nodes, all copied
// into both successors of the open nat goal beside it.
void BM_ExpandDeepConjunction(benchmark::State& state) {
  std::string program = std::string(kNat) + "tree(z). tree(s(X)) :- tree(X), tree(X).\n";
  runExpansions(state, program, "tree(" + numeral(state.range(0)) + "), nat(Y)", 1);
}
BENCHMARK(BM_ExpandDeepConjunction)->Arg(4)->Arg(8)->Arg(12);

// A coinductive stream of bits after k steps: k/2 cells with their applied
// bit facts, one open goal at the end of the list.
void BM_ExpandStream(benchmark::State& state) {
  runExpansions(state,
                ":- coinductive(bits/1). bits(nil). bits(cons(X, T)) :- bit(X), bits(T).\n"
                "bit(0). bit(1).\n",
                "bits(S)", state.range(0));
}
BENCHMARK(BM_ExpandStream)->Arg(8)->Arg(32)->Arg(128)->Arg(512);

}  // namespace
}  // namespace zelko
