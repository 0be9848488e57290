// Syntax errors and parse notes as standard-error lines.
#include "parser/diagnostic.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/util.h"
#include "parser/lexer.h"

namespace zelko {

namespace {

unsigned char byteAt(std::string_view s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// A character of n bytes at s[i] that a terminal may act on instead of
// showing: C0 controls, DEL, and the C1 controls U+0080..U+009F.
bool isControl(std::string_view s, size_t i, size_t n) {
  unsigned c = byteAt(s, i);
  if (n == 1) return c < 0x20 || c == 0x7F;
  return n == 2 && c == 0xC2 && byteAt(s, i + 1) < 0xA0;
}

std::string hexByte(unsigned c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

}  // namespace

std::string Shown(std::string_view s, size_t max) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); chars++) {
    if (chars == max) return out + "...";
    size_t n = Utf8Width(s, i);
    if (n == 0 || isControl(s, i, n)) {
      for (size_t k = 0; k < std::max<size_t>(n, 1); k++) out += hexByte(byteAt(s, i + k));
      i += std::max<size_t>(n, 1);
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

// Characters of the source line on either side of the caret at most; a
// longer line is cut to a window around it.
constexpr size_t kHalfWindow = 36;

// The line holding offset, indented, and a caret under the character at
// offset (or just after the line's end). Tabs stay tabs on both lines so
// the caret stands right; other control bytes and bytes that are not UTF-8
// show as "?".
std::string excerpt(std::string_view text, size_t offset) {
  size_t nl = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
  size_t end = text.find('\n', offset);
  if (end == std::string_view::npos) end = text.size();
  if (end > begin && text[end - 1] == '\r') end--;
  std::string_view line = text.substr(begin, end - begin);
  size_t at = std::min(offset - begin, line.size());

  // The character at line[i] as shown, and its bytes. Nothing is kept per
  // character: a line may be the whole of a large file.
  auto unit = [&](size_t i) -> std::pair<std::string_view, size_t> {
    size_t n = Utf8Width(line, i);
    if (byteAt(line, i) == '\t') return {"\t", 1};
    if (n == 0 || isControl(line, i, n)) return {"?", n == 0 ? 1 : n};
    return {line.substr(i, n), n};
  };
  size_t caret = 0;  // characters wholly before the offset
  for (size_t i = 0; i < line.size();) {
    i += unit(i).second;
    if (i > at) break;
    caret++;
  }
  size_t first = caret > kHalfWindow ? caret - kHalfWindow : 0;
  size_t last = caret + kHalfWindow;
  std::string src = "  ", mark = "  ";
  if (first > 0) {
    src += "...";
    mark += "   ";
  }
  size_t i = 0;
  for (size_t k = 0; k < last && i < line.size(); k++) {
    auto [u, n] = unit(i);
    i += n;
    if (k < first) continue;
    src += u;
    if (k < caret) mark += u == "\t" ? '\t' : ' ';
  }
  if (i < line.size()) src += "...";
  return src + "\n" + mark + "^\n";
}

std::string endOf(bool query) { return query ? "end of the query" : "end of the text"; }

// What stands at the offending token, as the message names it.
std::string found(std::string_view text, const SyntaxError& e) {
  switch (e.token) {
    case 0:
      return endOf(e.query);
    case IMPL:
      return "':-'";
    case '"':
      return "'\"' without a closing '\"'";
    case NAME:
      break;
    default:
      return "'" + std::string(1, static_cast<char>(byteAt(text, e.offset))) + "'";
  }
  if (e.length > 0) {
    std::string_view name = text.substr(e.offset, e.length);
    if (name[0] == '"') return "name " + Shown(name);
    return "name '" + Shown(name) + "'";
  }
  // A character no token starts with: the lexer read it as an empty name.
  size_t n = Utf8Width(text, e.offset);
  unsigned c = byteAt(text, e.offset);
  if (n == 0 || isControl(text, e.offset, n)) return "byte 0" + hexByte(c).substr(1);
  std::string ch(text.substr(e.offset, n));
  return c == '\'' ? "character \"'\"" : "character '" + ch + "'";
}

std::string expected(unsigned set, bool query) {
  std::vector<std::string> items;
  if (set & kExpectName) items.push_back("a name");
  if (set & kExpectComma) items.push_back("','");
  if (set & kExpectClose) items.push_back("')'");
  if (set & kExpectDot) items.push_back("'.'");
  if (set & kExpectImpl) items.push_back("':-'");
  if (set & kExpectEnd) items.push_back("the " + endOf(query));
  std::string s;
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) s += i + 1 == items.size() ? " or " : ", ";
    s += items[i];
  }
  return s;
}

bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

constexpr const char* kNoArithmetic =
    "there is no arithmetic: numbers are plain names; count with terms such as s(s(z))";
constexpr const char* kNoSign =
    "numbers have no sign or decimal point: a number is a name of digits";

// A one-line hint where the offending token looks like Prolog that this
// language does not have; empty when there is nothing to say.
std::string hint(std::string_view text, const SyntaxError& e) {
  size_t at = e.offset;
  unsigned c = byteAt(text, at), next = byteAt(text, at + 1);
  unsigned prev = at > 0 ? byteAt(text, at - 1) : 0;
  if (e.token == NAME && e.length == 0) {
    switch (c) {
      case '_':
        return at > 0 && isNameByte(static_cast<unsigned char>(prev))
                   ? "names are letters and digits only: '_' cannot be part of one"
                   : "there is no anonymous variable '_': give the variable a name";
      case '!':
        return "there is no cut '!'";
      case ';':
        return "there is no disjunction ';': write one clause for each alternative";
      case '[':
      case ']':
      case '|':
        return "there is no list syntax: use terms such as cons(X, L) and nil";
      case '\'':
        return "there are no quoted atoms: write the name without quotes";
      case '\\':
        if (next == '+') return "there is no negation '\\+'";
        return kNoArithmetic;
      case '-':
        if (next == '>') return "there is no if-then-else '->': write one clause for each case";
        [[fallthrough]];
      case '+':
        if (isDigit(next)) return kNoSign;
        return kNoArithmetic;
      case '*':
      case '<':
      case '>':
        return kNoArithmetic;
      default:
        if (c >= 0x80) return "names are read byte by byte: use ASCII letters and digits";
        return "";
    }
  }
  if (e.token == NAME && text.substr(at, e.length) == "is") return kNoArithmetic;
  if (e.token == '"') return "there are no strings: a pair of double quotes encloses a name";
  if (e.token == '.' && isDigit(prev) && isDigit(next)) return kNoSign;
  if (e.token == ')' && prev == '(')
    return "a name with brackets has at least one argument: write p, not p()";
  if (e.token == TERMOP)
    return "'=' and '/' join two plain terms: they do not chain, and there is no '=='";
  if (e.token == ':') {
    if (prev == '=') return kNoArithmetic;
    std::string_view rest = skipBlank(text.substr(at + 1));
    if (!rest.empty() && rest[0] == '-') return "':-' is written without a space";
  }
  return "";
}

}  // namespace

std::string Location(std::string_view where, std::string_view text, size_t offset) {
  SourcePos pos = LineColumn(text, offset);
  return std::string(where) + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) +
         ": ";
}

std::string DescribeSyntaxError(std::string_view where, std::string_view text, const SyntaxError& e,
                                std::string_view given) {
  std::string out = Location(where, text, e.offset) + e.message() + ": ";
  switch (e.kind) {
    case SyntaxError::Kind::Empty:
      return out + (e.query ? "the query has no goals\n" : "the program has no clauses\n");
    case SyntaxError::Kind::NotRules:
      out += "unexpected end of the text; does every clause end with a full stop?\n";
      break;
    case SyntaxError::Kind::NotGoals:
      out += "a query has no final full stop\n";
      break;
    case SyntaxError::Kind::Unexpected:
      out += "unexpected " + found(text, e) + "; expected " + expected(e.expected, e.query) + "\n";
      break;
  }
  out += excerpt(text, e.offset);
  if (!given.empty()) return out + "hint: " + std::string(given) + "\n";
  if (!e.query && text.starts_with("\xEF\xBB\xBF"))
    return out + "hint: the file starts with a UTF-8 byte-order mark: save it without one\n";
  if (e.kind == SyntaxError::Kind::Unexpected) {
    std::string h = hint(text, e);
    if (!h.empty()) out += "hint: " + h + "\n";
  }
  return out;
}

std::string DescribeNotes(std::string_view where, std::string_view text,
                          std::span<const ParseNote> notes) {
  std::string out;
  for (const ParseNote& n : notes) {
    out += Location(where, text, n.offset) + "warning: ";
    if (n.kind == ParseNote::Kind::Quoted) {
      std::string_view name = text.substr(n.offset + 1, n.length - 2);
      std::string quoted = Shown(text.substr(n.offset, n.length));
      if (name.empty())
        out += quoted + " reads as the empty name";
      else if (isVariableName(std::string(name)))
        out += quoted + " reads as the variable " + Shown(name);
      else
        out += quoted + " reads as the name " + Shown(name);
      out += "; quotes make no string";
      // Printed as it is, such a name could forge a line of output or drive
      // the terminal that shows it.
      bool control = false;
      for (size_t i = 0; i < name.size() && !control; i += std::max<size_t>(Utf8Width(name, i), 1))
        control = isControl(name, i, Utf8Width(name, i));
      if (control) out += "; on a terminal its control bytes print as \\xNN";
      out += "\n";
    } else {
      size_t b = n.offset, e = n.offset + 1;
      while (b > 0 && isDigit(byteAt(text, b - 1))) b--;
      while (isDigit(byteAt(text, e))) e++;
      std::string number = Shown(text.substr(b, e - b));
      out += "'" + number + "' reads as " + Shown(text.substr(b, n.offset - b)) +
             ", a full stop and " + Shown(text.substr(n.offset + 1, e - n.offset - 1)) +
             "; there are no decimal numbers\n";
    }
  }
  return out;
}

}  // namespace zelko
