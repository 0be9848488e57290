// Whether one ground term extends another, for the loop test of goals that
// walk down a deep ground term: g extends t when both have the same symbol
// wherever t has a term with arguments, g having anything where t has a
// constant; strictly when g has a term with arguments at one of those
// constants. The relation is transitive, and where g extends t strictly the
// loop test finds a reduct of t against g (anyReduct(g, t)). So a goal
// extended strictly by the last trail entry of its predicate, where each
// entry of that predicate extends the next one down, has a reduct against
// every one of them, which need not be compared one by one.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "term/term.h"

namespace zelko {

enum class Extension : uint8_t { None, Same, Strict };

// The relation with its results for pairs of shared nodes, which outlive
// every walk and hold no variable: a goal walked down a term of the program
// meets at each level the pair that the level above compared one step
// further down, so each pair is compared once.
class ExtensionMemo {
 public:
  // How g extends t, both ground. charge grows by the pairs compared outside
  // shared pairs plus one per shared pair met there: a figure that does not
  // depend on what the memo holds, so every walk that meets the same terms
  // is charged the same.
  Extension extends(Term* t, Term* g, uint64_t& charge);
  void clear() {
    if (!memo.empty()) memo.clear();  // a clear zeroes every bucket
  }

 private:
  struct PairHash {
    size_t operator()(const std::pair<Term*, Term*>& p) const {
      const auto a = reinterpret_cast<uintptr_t>(p.first);
      const auto b = reinterpret_cast<uintptr_t>(p.second);
      return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b + (a >> 17)));
    }
  };
  struct Frame {
    Term* g;
    Term* t;
    size_t next;
    Extension acc;
    bool store;
  };
  // Compares one pair: its result, or kOpen after pushing its frame.
  uint8_t visit(Term* g, Term* t, uint64_t& charge);

  std::unordered_map<std::pair<Term*, Term*>, Extension, PairHash> memo;
  std::vector<Frame> stack;
  size_t storing = 0;  // frames on the stack whose result goes into the memo
};

}  // namespace zelko
