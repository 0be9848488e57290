#include "parser/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelko {
namespace {

struct Tok {
  int code;
  std::string name;  // checked for NAME and TERMOP only
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.code << ",\"" << t.name << "\"}";
}

// The first n tokens of input (a stray byte makes the lexer repeat empty
// NAMEs forever, so the count bounds the run).
std::vector<Tok> lexN(std::string_view input, size_t n) {
  TermLex lex{input};
  std::vector<Tok> out;
  while (out.size() < n) {
    TermSymType lval;
    int code = lex.Lex(lval);
    out.push_back({code, code == NAME || code == TERMOP ? std::string(lval.name) : ""});
    if (code == 0) break;
  }
  return out;
}

TEST(Lexer, Tokens) {
  struct Case {
    std::string input;
    std::vector<Tok> want;
  };
  const Case kCases[] = {
      {"p(X):-q(X).",
       {{NAME, "p"}, {'(', ""}, {NAME, "X"}, {')', ""}, {IMPL, ""}, {NAME, "q"}, {'(', ""},
        {NAME, "X"}, {')', ""}, {'.', ""}, {0, ""}}},
      {"a: -b.", {{NAME, "a"}, {':', ""}, {NAME, ""}, {NAME, ""}}},
      {"a:", {{NAME, "a"}, {':', ""}, {0, ""}}},
      {"42 x/y=z,", {{NAME, "42"}, {NAME, "x"}, {TERMOP, "/"}, {NAME, "y"}, {TERMOP, "="},
                     {NAME, "z"}, {',', ""}, {0, ""}}},
      {"foo_bar", {{NAME, "foo"}, {NAME, ""}, {NAME, ""}}},
      {"\"p q\"", {{NAME, "p q"}, {0, ""}}},
      {"\"\"x", {{NAME, ""}, {NAME, "x"}, {0, ""}}},
      {"\"a,%\n#b.\"", {{NAME, "a,%\n#b."}, {0, ""}}},
      {"\"abc", {{'"', ""}, {NAME, "abc"}, {0, ""}}},
      {"", {{0, ""}}},
      {"% c\np # x\n.% end", {{NAME, "p"}, {'.', ""}, {0, ""}}},
      {"p #", {{NAME, "p"}, {0, ""}}},
      {"p %\n\n  %\n", {{NAME, "p"}, {0, ""}}},
      // Every white-space character, ASCII and multi-byte.
      {"\t\n\v\f\r p \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8"
       "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80q",
       {{NAME, "p"}, {NAME, "q"}, {0, ""}}},
      // White space after a comment's line feed is skipped too.
      {"%c\n\xE3\x80\x80.", {{'.', ""}, {0, ""}}},
      // Not white space: U+200B, and an overlong encoding of a space. The lead
      // bytes are then letters taken on their own.
      {"\xE2\x80\x8B", {{NAME, "\xE2"}, {NAME, ""}}},
      {"\xC0\xA0", {{NAME, "\xC0"}, {NAME, ""}}},
      {"\xC2", {{NAME, "\xC2"}, {0, ""}}},
      // Lead bytes of multi-byte spaces are letters, so a name runs into them.
      {"p\xC2\xA0", {{NAME, "p\xC2"}, {NAME, ""}}},
      // Latin-1 letters and numbers are name bytes; × ÷ and © are not, so
      // the UTF-8 é splits after its first byte.
      {"\xAA\xB5\xBA\xB2\xB3\xB9\xBC\xBD\xBE\xC0\xD6\xD8\xF6\xF8\xFF.",
       {{NAME, "\xAA\xB5\xBA\xB2\xB3\xB9\xBC\xBD\xBE\xC0\xD6\xD8\xF6\xF8\xFF"}, {'.', ""}}},
      {"a\xD7", {{NAME, "a"}, {NAME, ""}}},
      {"a\xF7", {{NAME, "a"}, {NAME, ""}}},
      {"\xC3\xA9", {{NAME, "\xC3"}, {NAME, ""}}},
      {"a\xB4", {{NAME, "a"}, {NAME, ""}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(lexN(c.input, c.want.size()), c.want);
  }
}

TEST(Lexer, EndLeavesTrailingTextAndEmptyNameConsumesNothing) {
  TermLex lex{"p.  % c\n "};
  TermSymType lval;
  EXPECT_EQ(lex.Lex(lval), NAME);
  EXPECT_EQ(lex.Lex(lval), '.');
  EXPECT_EQ(lex.s, "  % c\n ");
  EXPECT_EQ(lex.Lex(lval), 0);
  EXPECT_EQ(lex.s, "  % c\n ");

  lex = TermLex{"a  _b"};
  EXPECT_EQ(lex.Lex(lval), NAME);
  EXPECT_EQ(lex.Lex(lval), NAME);
  EXPECT_EQ(lval.name, "");
  EXPECT_EQ(lex.s, "_b");
}

TEST(Lexer, ErrorLine) {
  TermLex lex{"p(a) q(b)."};
  TermSymType lval;
  for (int i = 0; i < 5; ++i) lex.Lex(lval);
  testing::internal::CaptureStdout();
  lex.Error("syntax error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "syntax error: (b). syntax error\n");
}

TEST(Lexer, SkipBlank) {
  EXPECT_EQ(skipBlank(" \n% c\n  p"), "p");
  EXPECT_EQ(skipBlank(" # c"), "");
  EXPECT_EQ(skipBlank("_"), "_");
}

}  // namespace
}  // namespace zelko
