#include "cotree/template.h"

#include "fixture.h"

namespace zelko {
namespace {

TEST(Templates, CandidatesKeepProgramOrder) {
  Program p("q(a). q(X). q(b). r :- q(b). r :- s.");
  const NodeTemplates& r = p.tmap().at(p.id("r", 0));
  ASSERT_EQ(r.size(), 2u);
  const OrNode* goal = r[0]->Body->And[0];
  EXPECT_EQ(String(goal->Open), "[" + p.tmap().at(p.id("q", 1))[1]->Head->String() + "," +
                                    p.tmap().at(p.id("q", 1))[2]->Head->String() + "]");
  // A predicate without clauses: no candidates; a fact: no or-nodes.
  EXPECT_TRUE(r[1]->Body->And[0]->Open.empty());
  EXPECT_TRUE(p.tmap().at(p.id("q", 1))[0]->Body->And.empty());
}

TEST(Templates, OwnClauseIsCandidateOnlyWithoutOccursCheck) {
  Program nat("nat(s(X)) :- nat(X).");
  EXPECT_EQ(nat.tmap().at(nat.id("nat", 1))[0]->Body->And[0]->Open.size(), 1u);
  Program p("p(X,a) :- p(b,X).");
  EXPECT_TRUE(p.tmap().at(p.id("p", 2))[0]->Body->And[0]->Open.empty());
}

TEST(Templates, IdsAndPrintedForms) {
  Program p("p(X, f(Y, X)) :- q(a). q(a).");
  // p, X, f, Y, q, a: Ids 2..7 in the order names are met.
  const NodeTemplate* nt = p.tmap().at(2)[0];
  EXPECT_EQ(String(*nt), "p2(v3,p4(v5,v3))->[OR{p6(p7)|$or[]|$open[p6(p7)]}]");
  EXPECT_EQ(p.tmap().Ids(), (std::vector<Id>{2, 6}));
}

TEST(Templates, CoinductiveDirective) {
  for (const char* text : {":- coinductive(stream/1). stream(X) :- stream(X). stream(a, b).",
                           "stream(X) :- stream(X). stream(a, b). :- coinductive(stream/1)."}) {
    SCOPED_TRACE(text);
    Program p(text);
    EXPECT_EQ(gcoindpidmap.size(), 1u);
    EXPECT_EQ(gcoindpidmap.count(p.id("stream", 1)), 1u);
  }
}

TEST(Templates, UnrecognizedDirectives) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case kCases[] = {
      {":- coinductive(p/x).", "unrecognized directive: :- coinductive(/(p,x))\n"},
      {":- coinductive(p/1), q.", "unrecognized directive: :- coinductive(/(p,1))\n"},
      {":- dynamic(foo).", "unrecognized directive: :- dynamic(foo)\n"},
      {":- coinductive(p(a)/1).", "unrecognized directive: :- coinductive(/(p(a),1))\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    PnameMap names;
    Compiled r = makeTemplates(c.text, names);
    EXPECT_EQ(r.failure, Compiled::UnknownDirective);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Templates, SyntaxErrorIsReportedNotPrinted) {
  PnameMap names;
  testing::internal::CaptureStdout();
  Compiled r = makeTemplates("p(a)", names);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r.failure, Compiled::Syntax);
  ASSERT_TRUE(r.syntax);
  EXPECT_EQ(r.syntax->message(), "syntax error in Rules");
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// Body goals whose predicates have no clauses: once each, in text order,
// at the offset of the goal's name, with the defined predicate most likely
// meant.
TEST(Templates, MissingPredicates) {
  struct Case {
    const char* program;
    std::vector<std::string> missing;  // "name/arity@offset~nearest"
  };
  const Case kCases[] = {
      {"p :- q, q, r(a). s :- r(b).", {"q/0@5~", "r/1@11~"}},
      // The nearest arity, the smaller one on a tie.
      {"p(a). p(a, b, c). t :- p(a, b).", {"p/2@23~p/1"}},
      {"p(a, b, c). t :- p.", {"p/0@17~p/3"}},
      // A name an edit or two away; the same arity wins a tie.
      {"nats(z). t :- nat(X).", {"nat/1@14~nats/1"}},
      {"lenght(nil). t :- length(X).", {"length/1@18~lenght/1"}},
      {"ab(a, b). ac(a). t :- ad(X).", {"ad/1@22~ac/1"}},
      // Names of one letter, or rewritten whole, get no suggestion.
      {"q(a). t :- p(X).", {"p/1@11~"}},
      {"ab(a). t :- cd(X).", {"cd/1@12~"}},
      // Declared, defined, a variable goal, a variable head: nothing.
      {":- coinductive(s/1). t :- s(a), X. Even(z). u :- t.", {}},
      {"Even(z). even(s(X)) :- odd(X).", {"odd/1@23~"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    gcoindpidmap.clear();
    PnameMap names;
    Compiled r = makeTemplates(c.program, names);
    ASSERT_EQ(r.failure, Compiled::None);
    std::vector<std::string> got;
    for (const MissingPredicate& m : r.missing)
      got.push_back(m.name + "/" + std::to_string(m.arity) + "@" + std::to_string(m.offset) + "~" +
                    (m.nearest ? m.nearest->name + "/" + std::to_string(m.nearest->arrity) : ""));
    EXPECT_EQ(got, c.missing);
  }
  gcoindpidmap.clear();
}

}  // namespace
}  // namespace zelko
