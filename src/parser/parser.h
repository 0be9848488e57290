// Program texts and query strings. One grammar serves both: a program is
// one or more rules each ending in ".", a query one or more goals separated
// by "," with no final ".". A failed parse prints its error line on standard
// output and returns the error as a value; it never ends the process.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/pterm.h"

namespace zelko {

// Tokens, as members of the set of what the grammar accepts at a point.
enum Expect : unsigned {
  kExpectName = 1,
  kExpectImpl = 2,  // ":-"
  kExpectDot = 4,
  kExpectComma = 8,
  kExpectClose = 16,  // ")"
  kExpectEnd = 32,
};

// Why a parse was refused, and where: enough for a message that names the
// offending token and what would have done, without lexing the text again.
struct SyntaxError {
  enum class Kind {
    Unexpected,  // a token no production takes here, the end of the text included
    Empty,       // no token at all
    NotRules,    // a goal list given as a program (no error line printed)
    NotGoals,    // rules given as a query (no error line printed)
  };
  Kind kind;
  bool query;         // which entry point refused it
  size_t offset;      // the offending token; the end of the last token at the
                      // end of the text; the first full stop for NotGoals
  int token;          // its code (lexer.h), 0 at the end of the text
  size_t length;      // its bytes in the text, quotes included; 0 for an empty name
  unsigned expected;  // Expect bits; an optional infix operator is left out

  // "syntax error in Rules" or "syntax error in Query".
  std::string message() const;
};

// Places that parse but rarely mean what a Prolog user meant by them.
struct ParseNote {
  enum class Kind {
    Quoted,        // a double-quoted name: quotes make no string
    DecimalPoint,  // a full stop between two digits: no decimal numbers
  };
  Kind kind;
  size_t offset;
  size_t length;
};

// store owns every record. notes are those met before the parse ended.
struct RulesResult {
  Prules rules;
  std::optional<SyntaxError> error;
  std::vector<ParseNote> notes;
  std::shared_ptr<ParseStore> store;
};

struct GoalsResult {
  Pterms goals;
  std::optional<SyntaxError> error;
  std::vector<ParseNote> notes;
  std::shared_ptr<ParseStore> store;
};

// A goal list given as a program, or rules given as a query, is an error
// that prints no error line.
RulesResult ParseRules(std::string_view input);
GoalsResult ParseQuery(std::string_view input);

// Byte offset in the parsed text where a parse term's name stands.
size_t NameOffset(const ParseStore& store, const Pterm* t);

// 1-based line and column of a byte offset; the column counts bytes, so a
// multi-byte character before the offset counts once per byte.
struct SourcePos {
  size_t line;
  size_t column;
};
SourcePos LineColumn(std::string_view input, size_t offset);

}  // namespace zelko
