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
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Templates, SyntaxErrorIsStatusTwo) {
  PnameMap names;
  testing::internal::CaptureStdout();
  Compiled r = makeTemplates("p(a)", names);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r.status, 2);
  ASSERT_TRUE(r.syntax);
  EXPECT_EQ(r.syntax->message(), "syntax error in Rules");
}

}  // namespace
}  // namespace zelko
