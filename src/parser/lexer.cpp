// Tokens of the clause language. White space is decoded as UTF-8, but name
// characters are classified byte by byte (a byte 0x80..0xFF stands for the
// code point of the same value), so a multi-byte letter is not one name.
#include "parser/lexer.h"

#include <array>
#include <cstdio>
#include <string>

#include "base/util.h"

namespace zelko {

namespace {

constexpr std::array<bool, 256> makeNameBytes() {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  // Latin-1 letters: ª µ º and À..ÿ without × and ÷.
  t[0xAA] = t[0xB5] = t[0xBA] = true;
  for (int c = 0xC0; c <= 0xFF; ++c) t[c] = c != 0xD7 && c != 0xF7;
  // Latin-1 numbers: ² ³ ¹ ¼ ½ ¾.
  t[0xB2] = t[0xB3] = t[0xB9] = true;
  t[0xBC] = t[0xBD] = t[0xBE] = true;
  return t;
}

constexpr std::array<bool, 256> kNameBytes = makeNameBytes();

std::string_view skipSpace(std::string_view s) {
  size_t i = 0;
  for (size_t n; (n = SpaceWidth(s.substr(i))) != 0;) i += n;
  return s.substr(i);
}

}  // namespace

bool isNameByte(unsigned char c) { return kNameBytes[c]; }

std::string_view skipBlank(std::string_view s) {
  for (;;) {
    s = skipSpace(s);
    if (s.empty() || (s[0] != '#' && s[0] != '%')) return s;
    size_t nl = s.find('\n', 1);
    if (nl == std::string_view::npos) return s.substr(s.size());
    s.remove_prefix(nl + 1);
  }
}

int TermLex::Lex(TermSymType& lval) {
  std::string_view t = skipBlank(s);
  if (t.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(t[0]);
  switch (c) {
    case '(':
    case ')':
    case ',':
    case '.':
      s = t.substr(1);
      return c;
    case '/':
    case '=':
      lval.name = t.substr(0, 1);
      s = t.substr(1);
      return TERMOP;
    case ':':
      if (t.size() > 1 && t[1] == '-') {
        s = t.substr(2);
        return IMPL;
      }
      s = t.substr(1);
      return ':';
    case '"': {
      size_t close = t.find('"', 1);
      if (close == std::string_view::npos) {
        s = t.substr(1);
        return '"';
      }
      lval.name = t.substr(1, close - 1);
      s = t.substr(close + 1);
      return NAME;
    }
    default: {
      // May be empty: a byte outside the language is an empty NAME that
      // consumes nothing, and the next call returns the same again.
      size_t n = 0;
      while (n < t.size() && kNameBytes[static_cast<unsigned char>(t[n])]) ++n;
      lval.name = t.substr(0, n);
      s = t.substr(n);
      return NAME;
    }
  }
}

void TermLex::Error(std::string_view msg) const {
  std::string line = "syntax error: ";
  line.append(s);
  line += ' ';
  line.append(msg);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zelko
