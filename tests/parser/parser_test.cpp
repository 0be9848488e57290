/*
 * Checks the parser from text to records, errors, notes and printed lines. The helper parse runs
 * either ParseRules or ParseQuery with standard output captured, because a syntax error is printed
 * as well as returned, and puts both kinds of result into one Parsed so that a single table can
 * mix them. Accepted text is compared through String, and rejected text through the printed line,
 * kind, offset, token and set of expected tokens. The last tests turn offsets into lines and
 * columns, and check that records don't depend on the caller's text.
 */
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/lexer.h"

namespace zelko {
namespace {

struct Parsed {
  std::string out;  // what the parse printed
  std::optional<SyntaxError> error;
  std::vector<ParseNote> notes;
  std::vector<std::string> forms;  // String of each rule or goal
};

Parsed parse(std::string_view input, bool rules) {
  Parsed p;
  // GoogleTest allows one capture of standard output at a time, so each start must be matched by
  // the GetCapturedStdout below before parse runs again.
  testing::internal::CaptureStdout();
  if (rules) {
    RulesResult r = ParseRules(input);
    p.error = r.error;
    p.notes = r.notes;
    // Kept as strings rather than pointers, so that Parsed doesn't depend on r, which ends with
    // this branch.
    for (const Prule* x : r.rules) p.forms.push_back(String(x));
  } else {
    GoalsResult r = ParseQuery(input);
    p.error = r.error;
    p.notes = r.notes;
    for (const Pterm* x : r.goals) p.forms.push_back(String(x));
  }
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

constexpr bool kRules = true;
constexpr bool kQuery = false;

TEST(Parser, Accepts) {
  struct Case {
    const char* input;
    bool rules;
    std::vector<std::string> forms;
  };
  // String isn't the input again: an infix operator comes out in prefix form, so f(a)=g(b) gives
  // =(f(a),g(b)), and quotes are dropped, so the empty name in the quoted row leaves nothing
  // before its comma.
  const Case kCases[] = {
      {"p(a). q(X) :- p(X).", kRules, {"p(a).", "q(X) :- p(X)."}},
      {":- coinductive(p/1).", kRules, {":- coinductive(/(p,1))."}},
      {"f(a)=g(b).", kRules, {"=(f(a),g(b))."}},
      {"p :- q, r = s, t(u). :- a, b.\nc.", kRules, {"p :- q,=(r,s),t(u).", ":- a,b.", "c."}},
      {"p(a) :- X / f(Y).", kRules, {"p(a) :- /(X,f(Y))."}},
      {"p. % a comment without a final line feed", kRules, {"p."}},
      {"# head\np.\n# tail", kRules, {"p."}},
      {"p(X), q(Y)", kQuery, {"p(X)", "q(Y)"}},
      {"p(X = Y, a/b)", kQuery, {"p(=(X,Y),/(a,b))"}},
      {"f(g(h(a, b)), c) = k(l)", kQuery, {"=(f(g(h(a,b)),c),k(l))"}},
      {"X", kQuery, {"X"}},
      {"\"p q\"(\"\", \"a.b\")", kQuery, {"p q(,a.b)"}},
      {" p \xC2\xA0", kQuery, {"p"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Parsed p = parse(c.input, c.rules);
    EXPECT_EQ(p.out, "");
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.forms, c.forms);
  }
}

TEST(Parser, Records) {
  RulesResult r = ParseRules("p(a). :- coinductive(p/1).");
  ASSERT_EQ(r.rules.size(), 2u);
  ASSERT_NE(r.rules[0]->Head, nullptr);
  EXPECT_TRUE(r.rules[0]->Body.empty());
  // A null Head is what marks a rule that starts with ":-"; a fact is the reverse, with a Head and
  // an empty Body.
  EXPECT_EQ(r.rules[1]->Head, nullptr);
  ASSERT_EQ(r.rules[1]->Body.size(), 1u);
  const Pterm* d = r.rules[1]->Body[0];
  EXPECT_EQ(d->Name, "coinductive");
  ASSERT_EQ(d->Args.size(), 1u);
  // The operator is an ordinary record named "/" with its two operands as Args, and the number 1
  // is just a name without arguments.
  const Pterm* op = d->Args[0];
  EXPECT_EQ(op->Name, "/");
  ASSERT_EQ(op->Args.size(), 2u);
  EXPECT_EQ(op->Args[0]->Name, "p");
  EXPECT_EQ(op->Args[1]->Name, "1");
  EXPECT_TRUE(op->Args[1]->Args.empty());
}

// Masks that a row joins with |. The same stop can take different ones: after "p(a)" a program
// expects kDot or kImpl, a query kComma or kEnd.
constexpr unsigned kName = kExpectName, kImpl = kExpectImpl, kDot = kExpectDot,
                   kComma = kExpectComma, kClose = kExpectClose, kEnd = kExpectEnd;

// The parse stops at the same token as an LALR(1) parser of the grammar
// (the error line shows what follows it), and says what it found there
// and what the grammar takes at that point, for the program or query the
// caller asked for.
TEST(Parser, Errors) {
  using K = SyntaxError::Kind;
  struct Case {
    std::string input;
    bool rules;
    // Shows the text after the token the parse stopped at, between two fixed parts. In "p(a)
    // q(b)." the parse stops at q, so the line shows "(b)." although offset 5 points at q itself.
    const char* line;  // the printed error line
    size_t offset;
    // A punctuation mark is its own character code, and 0 is the end of the text.
    int token;
    unsigned expected;
    // Rows that leave this out expect Unexpected, so a row names a kind only when it is another
    // one.
    K kind = K::Unexpected;
  };
  // The opening tokens settle the form, whatever the caller asked for: after ":- p" even a query
  // expects a comma or full stop, and after "p, q" even a program expects a comma or the end.
  // Operators don't chain, so in "a = b = c" the second "=" at offset 6 is the error. The rows at
  // the end parse to their end or to a full stop as the other form, and so have no printed line
  // and no expected tokens.
  const Case kCases[] = {
      {"p(a) q(b).", kRules, "syntax error: (b). syntax error\n", 5, NAME, kDot | kImpl},
      {"p(a) q(b)", kQuery, "syntax error: (b) syntax error\n", 5, NAME, kComma | kEnd},
      {"", kRules, "syntax error:  syntax error\n", 0, 0, kName | kImpl, K::Empty},
      {" ", kQuery, "syntax error:   syntax error\n", 0, 0, kName, K::Empty},
      {"  % only\n# comments\n", kRules, "syntax error:   % only\n# comments\n syntax error\n", 0,
       0, kName | kImpl, K::Empty},
      {"# no line feed", kRules, "syntax error: # no line feed syntax error\n", 0, 0, kName | kImpl,
       K::Empty},
      {"a: -b.", kRules, "syntax error:  -b. syntax error\n", 1, ':', kDot | kImpl},
      {"foo_bar.", kRules, "syntax error: _bar. syntax error\n", 3, NAME, kDot | kImpl},
      // The character is read as an empty name and then once more: the
      // parse stops at the second, where a name was wanted.
      {"_", kQuery, "syntax error: _ syntax error\n", 0, NAME, kName},
      {"p :- q, !.", kRules, "syntax error: !. syntax error\n", 8, NAME, kName},
      {"p(\"abc).", kRules, "syntax error: abc). syntax error\n", 2, '"', kName},
      {"a = b = c", kQuery, "syntax error:  c syntax error\n", 6, TERMOP, kComma | kEnd},
      {"a = b = c.", kRules, "syntax error:  c. syntax error\n", 6, TERMOP, kDot | kImpl},
      {"p(a = b = c)", kQuery, "syntax error:  c) syntax error\n", 8, TERMOP, kComma | kClose},
      {"p().", kRules, "syntax error: . syntax error\n", 2, ')', kName},
      {"p(a,).", kRules, "syntax error: . syntax error\n", 4, ')', kName},
      {"p(a)).", kRules, "syntax error: . syntax error\n", 4, ')', kDot | kImpl},
      {"p(a", kQuery, "syntax error:  syntax error\n", 3, 0, kComma | kClose},
      {"a, b.", kQuery, "syntax error:  syntax error\n", 4, '.', kComma | kEnd},
      {":", kRules, "syntax error:  syntax error\n", 0, ':', kName | kImpl},
      {"=", kQuery, "syntax error:  syntax error\n", 0, TERMOP, kName},
      {"a/", kQuery, "syntax error:  syntax error\n", 2, 0, kName},
      {"a/(b)", kQuery, "syntax error: b) syntax error\n", 2, '(', kName},
      {"a/b/c", kQuery, "syntax error: c syntax error\n", 3, TERMOP, kComma | kEnd},
      // At the end of the text the place is just after the last token.
      {"p(a).\n:- q, r\n", kRules, "syntax error: \n syntax error\n", 13, 0, kComma | kDot},
      {"p(a) :- .", kRules, "syntax error:  syntax error\n", 8, '.', kName},
      {":- .", kRules, "syntax error:  syntax error\n", 3, '.', kName},
      {":- p", kQuery, "syntax error:  syntax error\n", 4, 0, kComma | kDot},
      {"p(a). q(b), r.", kRules, "syntax error:  r. syntax error\n", 10, ',', kDot | kImpl},
      {"p(a). q(b)", kRules, "syntax error:  syntax error\n", 10, 0, kDot | kImpl},
      {"p :- q :- r.", kRules, "syntax error:  r. syntax error\n", 7, IMPL, kComma | kDot},
      {"p. .", kRules, "syntax error:  syntax error\n", 3, '.', kName | kImpl},
      {"p. =", kRules, "syntax error:  syntax error\n", 3, TERMOP, kName | kImpl},
      {"p(a)\n  q", kQuery, "syntax error:  syntax error\n", 7, NAME, kComma | kEnd},
      {"p(a, \"b)", kQuery, "syntax error: b) syntax error\n", 5, '"', kName},
      {"p, q :- r.", kRules, "syntax error:  r. syntax error\n", 5, IMPL, kComma | kEnd},
      // Parsed, but of the other kind: no line. Rules given as a query went
      // wrong at their first full stop.
      {"p(a)", kRules, "", 4, 0, 0, K::NotRules},
      {"p(a), q  ", kRules, "", 7, 0, 0, K::NotRules},
      {"p(X). % done", kQuery, "", 4, '.', 0, K::NotGoals},
      {"p(X).\xC2\xA0", kQuery, "", 4, '.', 0, K::NotGoals},
      {":- p. q.", kQuery, "", 4, '.', 0, K::NotGoals},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Parsed p = parse(c.input, c.rules);
    EXPECT_EQ(p.out, c.line);
    // Has to stop the test on failure, since the checks below read through the optional.
    ASSERT_TRUE(p.error);
    // The message depends only on which parse was asked for; what went wrong is in the fields
    // checked next.
    EXPECT_EQ(p.error->message(), c.rules ? "syntax error in Rules" : "syntax error in Query");
    EXPECT_EQ(p.error->kind, c.kind);
    EXPECT_EQ(p.error->offset, c.offset);
    EXPECT_EQ(p.error->token, c.token);
    EXPECT_EQ(p.error->expected, c.expected);
    // Holds even where whole rules came before the error, as in "p(a). q(b)": a failed parse gives
    // back none of them.
    EXPECT_TRUE(p.forms.empty());
  }
}

// Quoted names and full stops between digits parse, but are noted, up to
// the place a parse stops.
TEST(Parser, Notes) {
  using K = ParseNote::Kind;
  struct Case {
    const char* input;
    bool rules;
    std::vector<std::pair<K, size_t>> notes;  // kind and offset
  };
  // "1.5" parses because the full stop ends the clause after 1 and "5." is then a fact, so the
  // note points at that full stop, offset 10. In the third row the parse stops at q, before the
  // second quoted name is read, so there is one note. A quote inside a comment gives none.
  const Case kCases[] = {
      {"greet(\"Hello\"). p(\"\").", kRules, {{K::Quoted, 6}, {K::Quoted, 18}}},
      {"p :- X = 1.5.", kRules, {{K::DecimalPoint, 10}}},
      {"p(\"a\") q(\"b\")", kQuery, {{K::Quoted, 2}}},
      {"p(1.5)", kQuery, {}},  // the error itself
      {"p(a). # \"not\" a name", kRules, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Parsed p = parse(c.input, c.rules);
    std::vector<std::pair<K, size_t>> got;
    for (const ParseNote& n : p.notes) got.push_back({n.kind, n.offset});
    EXPECT_EQ(got, c.notes);
  }
}

TEST(Parser, LineColumn) {
  std::string text = "p(a).\nq(b) r(c).\n";
  // The parse fails and prints its error line, so the output is captured and dropped.
  RulesResult r = [&] {
    testing::internal::CaptureStdout();
    RulesResult res = ParseRules(text);
    testing::internal::GetCapturedStdout();
    return res;
  }();
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->offset, 11u);
  SourcePos pos = LineColumn(text, r.error->offset);
  EXPECT_EQ(pos.line, 2u);
  EXPECT_EQ(pos.column, 6u);

  SourcePos start = LineColumn(text, 0);
  EXPECT_EQ(start.line, 1u);
  EXPECT_EQ(start.column, 1u);
  // The offset just past the text is valid too. After a final line feed it counts as the start of
  // a new line.
  SourcePos end = LineColumn(text, text.size());
  EXPECT_EQ(end.line, 3u);
  EXPECT_EQ(end.column, 1u);
}

// Records outlive the caller's text: names point into the store's copy.
TEST(Parser, RecordsOwnTheirText) {
  RulesResult r;
  {
    std::string text = "aXnameLongEnoughForTheHeap(a) :- q.";
    text.erase(1, 1);
    r = ParseRules(text);
    // Overwrites the characters before the string is destroyed, so a name still pointing into text
    // would no longer read as expected.
    text.assign(text.size(), 'z');
  }
  ASSERT_FALSE(r.error);
  EXPECT_EQ(String(r.rules[0]), "anameLongEnoughForTheHeap(a) :- q.");
}

}  // namespace
}  // namespace zelko
