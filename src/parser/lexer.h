// The lexer of the clause language. It holds only the unread rest of the
// input; names it returns are views into that input, so the text must
// outlive every token taken from it.
#pragma once

#include <string_view>

namespace zelko {

// Token codes. Single-character tokens are their own byte value; 0 is the
// end of input.
constexpr int NAME = 57346;
constexpr int IMPL = 57347;    // ":-"
constexpr int TERMOP = 57348;  // "/" or "="

// What the lexer hands the parser with a token: the text of a NAME (quotes
// removed) or of a TERMOP. Left untouched for every other token.
struct TermSymType {
  std::string_view name;
};

struct TermLex {
  std::string_view s;  // input not yet consumed
  int pos = 0;         // unused

  // Next token's code. At the end of input s is left as it was, trailing
  // white space and comments included, so Error shows them.
  int Lex(TermSymType& lval);
  // "syntax error: <unconsumed input> <msg>" on standard output.
  void Error(std::string_view msg) const;
};

// s without its leading white space and comments: where the next token
// starts, or empty at the end of input.
std::string_view skipBlank(std::string_view s);

// Bytes taken as code points U+0000..U+00FF: letters and numbers.
bool isNameByte(unsigned char c);

}  // namespace zelko
