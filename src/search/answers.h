// The continue question's answers, for every search that asks it: what a
// number answered makes of the bound on solutions, and which answers end
// the search (and with it the terminal, before another question).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/number.h"

namespace zelko {

// The bound on solutions after answering with a number, solutions having
// been counted (0 or more); none for any other answer. A huge answer means
// "no bound in practice": wrapping round to a negative bound would end the
// search instead.
inline std::optional<int64_t> AnsweredBound(int64_t solutions, const std::string& answer) {
  int64_t n = 0;
  if (!ParseDecimalInt64(answer, n)) return std::nullopt;
  int64_t bound;
  if (__builtin_add_overflow(solutions, n, &bound)) bound = std::numeric_limits<int64_t>::max();
  return bound;
}

// Whether the answer ends the search: n, or a bound already reached.
inline bool AnswerEndsSearch(int64_t solutions, const std::string& answer) {
  if (answer == "n" || answer == "N") return true;
  std::optional<int64_t> bound = AnsweredBound(solutions, answer);
  return bound && *bound != 0 && solutions >= *bound;
}

}  // namespace zelko
