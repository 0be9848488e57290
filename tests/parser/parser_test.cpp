#include "parser/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelko {
namespace {

struct Parsed {
  std::string out;    // what the parse printed
  std::string error;
  size_t offset;
  std::vector<std::string> forms;  // String of each rule or goal
};

Parsed parse(std::string_view input, bool rules) {
  Parsed p;
  testing::internal::CaptureStdout();
  if (rules) {
    RulesResult r = ParseRules(input);
    p.error = r.error;
    p.offset = r.errorOffset;
    for (const Prule* x : r.rules) p.forms.push_back(String(x));
  } else {
    GoalsResult r = ParseQuery(input);
    p.error = r.error;
    p.offset = r.errorOffset;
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
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.forms, c.forms);
  }
}

TEST(Parser, Records) {
  RulesResult r = ParseRules("p(a). :- coinductive(p/1).");
  ASSERT_EQ(r.rules.size(), 2u);
  ASSERT_NE(r.rules[0]->Head, nullptr);
  EXPECT_TRUE(r.rules[0]->Body.empty());
  EXPECT_EQ(r.rules[1]->Head, nullptr);
  ASSERT_EQ(r.rules[1]->Body.size(), 1u);
  const Pterm* d = r.rules[1]->Body[0];
  EXPECT_EQ(d->Name, "coinductive");
  ASSERT_EQ(d->Args.size(), 1u);
  const Pterm* op = d->Args[0];
  EXPECT_EQ(op->Name, "/");
  ASSERT_EQ(op->Args.size(), 2u);
  EXPECT_EQ(op->Args[0]->Name, "p");
  EXPECT_EQ(op->Args[1]->Name, "1");
  EXPECT_TRUE(op->Args[1]->Args.empty());
}

TEST(Parser, Errors) {
  struct Case {
    std::string input;
    bool rules;
    const char* line;  // the printed error line, "" when none
    size_t offset;
  };
  const Case kCases[] = {
      {"p(a) q(b).", kRules, "syntax error: (b). syntax error\n", 5},
      {"", kRules, "syntax error:  syntax error\n", 0},
      {"  % only\n# comments\n", kRules, "syntax error:   % only\n# comments\n syntax error\n", 20},
      {"# no line feed", kRules, "syntax error: # no line feed syntax error\n", 14},
      {"a: -b.", kRules, "syntax error:  -b. syntax error\n", 1},
      {"foo_bar.", kRules, "syntax error: _bar. syntax error\n", 3},
      {"_", kQuery, "syntax error: _ syntax error\n", 0},
      {"p(\"abc).", kRules, "syntax error: abc). syntax error\n", 2},
      {"a = b = c", kQuery, "syntax error:  c syntax error\n", 6},
      {"a = b = c.", kRules, "syntax error:  c. syntax error\n", 6},
      {"p().", kRules, "syntax error: . syntax error\n", 2},
      {"p(a,).", kRules, "syntax error: . syntax error\n", 4},
      {"p(a)).", kRules, "syntax error: . syntax error\n", 4},
      {"p(a", kQuery, "syntax error:  syntax error\n", 3},
      {"a, b.", kQuery, "syntax error:  syntax error\n", 4},
      {":", kRules, "syntax error:  syntax error\n", 0},
      {"=", kQuery, "syntax error:  syntax error\n", 0},
      {"a/", kQuery, "syntax error:  syntax error\n", 2},
      {"a/(b)", kQuery, "syntax error: b) syntax error\n", 2},
      {"a/b/c", kQuery, "syntax error: c syntax error\n", 3},
      {"p(a).\n:- q, r\n", kRules, "syntax error: \n syntax error\n", 14},
      {"p(a) :- .", kRules, "syntax error:  syntax error\n", 8},
      {":- .", kRules, "syntax error:  syntax error\n", 3},
      {":- p", kQuery, "syntax error:  syntax error\n", 4},
      {"p(a). q(b), r.", kRules, "syntax error:  r. syntax error\n", 10},
      {"p(a). q(b)", kRules, "syntax error:  syntax error\n", 10},
      {"p :- q :- r.", kRules, "syntax error:  r. syntax error\n", 7},
      {"p. .", kRules, "syntax error:  syntax error\n", 3},
      {"p. =", kRules, "syntax error:  syntax error\n", 3},
      {"p(a)\n  q", kQuery, "syntax error:  syntax error\n", 7},
      {"p(a, \"b)", kQuery, "syntax error: b) syntax error\n", 5},
      // Parsed, but of the other kind: no line.
      {"p(a)", kRules, "", 4},
      {"p(a), q", kRules, "", 7},
      {"p(X).", kQuery, "", 5},
      {":- p.", kQuery, "", 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Parsed p = parse(c.input, c.rules);
    EXPECT_EQ(p.out, c.line);
    EXPECT_EQ(p.error, c.rules ? "syntax error in Rules" : "syntax error in Query");
    EXPECT_EQ(p.offset, c.offset);
    EXPECT_TRUE(p.forms.empty());
  }
}

TEST(Parser, LineColumn) {
  std::string text = "p(a).\nq(b) r(c).\n";
  RulesResult r = [&] {
    testing::internal::CaptureStdout();
    RulesResult res = ParseRules(text);
    testing::internal::GetCapturedStdout();
    return res;
  }();
  EXPECT_EQ(r.errorOffset, 11u);
  SourcePos pos = LineColumn(text, r.errorOffset);
  EXPECT_EQ(pos.line, 2u);
  EXPECT_EQ(pos.column, 6u);

  SourcePos start = LineColumn(text, 0);
  EXPECT_EQ(start.line, 1u);
  EXPECT_EQ(start.column, 1u);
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
    text.assign(text.size(), 'z');
  }
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(String(r.rules[0]), "anameLongEnoughForTheHeap(a) :- q.");
}

}  // namespace
}  // namespace zelko
