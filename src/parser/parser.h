// Program texts and query strings. One grammar serves both: a program is
// one or more rules each ending in ".", a query one or more goals separated
// by "," with no final ".". A failed parse prints its error line on standard
// output and returns the error as a value; it never ends the process.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "parser/pterm.h"

namespace zelko {

// error is empty on success. errorOffset is the byte offset in the input of
// the token the parse stopped at, or the input's length when it stopped at
// the end or the text was of the wrong kind. store owns every record.
struct RulesResult {
  Prules rules;
  std::string error;  // "syntax error in Rules"
  size_t errorOffset = 0;
  std::shared_ptr<ParseStore> store;
};

struct GoalsResult {
  Pterms goals;
  std::string error;  // "syntax error in Query"
  size_t errorOffset = 0;
  std::shared_ptr<ParseStore> store;
};

// A goal list given as a program, or rules given as a query, is an error
// that prints no error line.
RulesResult ParseRules(std::string_view input);
GoalsResult ParseQuery(std::string_view input);

// 1-based line and column of a byte offset; the column counts bytes, so a
// multi-byte character before the offset counts once per byte.
struct SourcePos {
  size_t line;
  size_t column;
};
SourcePos LineColumn(std::string_view input, size_t offset);

}  // namespace zelko
