// The pipeline stops where a program must end, with the text to print, and
// the same text converted elsewhere from the counter it reports gives the
// same Ids: what zelko-mpi's ranks rely on.
#include "driver/pipeline.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zelko {
namespace {

std::string queryText(const Query& q) {
  std::string out;
  for (const Term* g : q) out += g->String() + ";";
  return out;
}

TEST(Pipeline, EndsWhereTheProgramMustStop) {
  struct Case {
    const char* text;
    const char* query;  // null: no query
    std::optional<PipelineEnd> end;
    const char* message;  // a part of message()
  };
  const Case kCases[] = {
      {"p(a).\n", "p(X)", std::nullopt, ""},
      {"p(a).\n", nullptr, std::nullopt, ""},
      {"p(a) :- .\n", "p(X)", PipelineEnd::ProgramSyntax, "p.pl:1:"},
      {":- foo(x).\np(a).\n", "p(X)", PipelineEnd::UnknownDirective, "foo"},
      {"p(X) :- p(X).\n", "p(X)", PipelineEnd::NotGuarded, "non guarded program"},
      {"p(a).\n", "p(X", PipelineEnd::QuerySyntax, "the hint"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ResetRunState();
    Pipeline p(PipelineOptions{
        .programfile = "p.pl",
        .text = c.text,
        .query = c.query ? std::optional<std::string>(c.query) : std::nullopt,
        .queryHint = "the hint",
    });
    bool ready = false;
    std::optional<PipelineEnd> end = p.run({.ready = [&](const Pipeline&) { ready = true; }});
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(ready, !c.end);
    EXPECT_NE(p.message().find(c.message), std::string::npos) << p.message();
    // The check runs on every program that compiles.
    EXPECT_EQ(p.verdict().has_value(),
              c.end != PipelineEnd::ProgramSyntax && c.end != PipelineEnd::UnknownDirective);
  }
}

// A second process compiles the same text without the check, which takes
// Ids, and sets the counter before its query to where the first one's
// stood: the query's terms, Ids included, are the first one's.
TEST(Pipeline, SameTextFromTheReportedCounterGivesTheSameIds) {
  const std::string text = "nat(z).\nnat(s(X)) :- nat(X).\nq(X, Y) :- nat(X), nat(Y).\n";
  const std::string query = "q(A, s(B)), nat(A)";
  ResetRunState();
  Pipeline first(PipelineOptions{.programfile = "p.pl", .text = text, .query = query});
  ASSERT_FALSE(first.run({}));
  ASSERT_TRUE(first.verdict());
  Id before = first.beforeQuery();
  std::string want = queryText(first.query().goals);

  ResetRunState();
  Pipeline second(
      PipelineOptions{.programfile = "p.pl", .text = text, .query = query, .guardcheck = false});
  ASSERT_FALSE(second.run({.query = [&](const Pipeline&) { genid.store(before); }}));
  EXPECT_FALSE(second.verdict());
  EXPECT_EQ(second.beforeQuery(), before);
  EXPECT_EQ(queryText(second.query().goals), want);
}

TEST(Pipeline, WarningsInTextOrderThenTheQuerys) {
  ResetRunState();
  std::string warned;
  Pipeline p(PipelineOptions{.programfile = "p.pl",
                             .text = "p(X) :- q(X).\nr(a) :- s(a).\n",
                             .query = "p(X), t(X)",
                             .guardcheck = false});
  ASSERT_FALSE(p.run({.warn = [&](const std::string& w) { warned += w; }}));
  size_t q = warned.find("no clause for q/1"), s = warned.find("no clause for s/1"),
         t = warned.find("query:1:7: warning: no clause for t/1");
  ASSERT_NE(t, std::string::npos) << warned;
  EXPECT_LT(q, s);
  EXPECT_LT(s, t);
}

}  // namespace
}  // namespace zelko
