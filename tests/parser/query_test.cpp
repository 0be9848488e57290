/*
 * Checks how query text becomes a list of goals and how that list is printed, rejected and copied.
 * Each test parses with makeQuery into its own PnameMap and Region, then builds a PidMap from the
 * names so the goals can be printed. Goals of one query share their variable terms, and the
 * printing and copying tests both depend on this.
 */
#include "parser/query.h"

#include <gtest/gtest.h>

#include <string>

#include "term/scratch.h"

namespace zelko {
namespace {

// Overwrites *out with whatever makeQuery prints to stdout, so a test can check the printed text
// apart from the returned error.
QueryResult quietQuery(std::string_view input, PnameMap& pmap, Region& r, std::string* out) {
  testing::internal::CaptureStdout();
  QueryResult q = makeQuery(input, pmap, r);
  *out = testing::internal::GetCapturedStdout();
  return q;
}

TEST(Query, PrettyJoinsGoalsWithSlashN) {
  PnameMap pmap;
  Region r;
  QueryResult q = makeQuery("p(X), q(a)", pmap, r);
  ASSERT_FALSE(q.error);
  PidMap pids = MakePidMap(pmap);
  Term* x = q.goals[0]->args()[0];
  EXPECT_EQ(prettyString(q.goals, pids), "p(" + x->Name() + ")/nq(a)\n");

  // Bindings in force show in every goal.
  QueryResult shared = makeQuery("p(X), q(X)", pmap, r);
  ASSERT_EQ(shared.goals[0]->args()[0], shared.goals[1]->args()[0]);
  // Both goals hold the same X term, so this one link to the constant a changes how both print.
  shared.goals[0]->args()[0]->link = q.goals[1]->args()[0];
  EXPECT_EQ(prettyString(shared.goals, pids), "p(a)/nq(a)\n");

  QueryResult one = makeQuery("p", pmap, r);
  std::string out = "> ";
  AppendPretty(out, one.goals, MakePidMap(pmap));
  EXPECT_EQ(out, "> p\n");
}

TEST(Query, Errors) {
  PnameMap pmap;
  Region r;
  std::string out;
  QueryResult rules = quietQuery("p(X).", pmap, r, &out);
  ASSERT_TRUE(rules.error);
  EXPECT_EQ(rules.error->kind, SyntaxError::Kind::NotGoals);
  EXPECT_EQ(rules.error->message(), "syntax error in Query");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(rules.goals.empty());

  QueryResult broken = quietQuery("p(X", pmap, r, &out);
  ASSERT_TRUE(broken.error);
  EXPECT_EQ(broken.error->message(), "syntax error in Query");
  // Offset 3 is the end of the three-character input, where the closing parenthesis is missing.
  EXPECT_EQ(broken.error->offset, 3u);
  EXPECT_EQ(out, "syntax error:  syntax error\n");
  // The broken query had already read p, yet neither failed parse leaves a name in the map.
  EXPECT_TRUE(pmap.empty());
}

TEST(Query, CopyMapSharesOneMap) {
  TermScratch ts;
  PnameMap pmap;
  Region r;
  QueryResult q = makeQuery("p(X, Y), q(X, Y)", pmap, r);
  ASSERT_FALSE(q.error);
  PidMap pids = MakePidMap(pmap);
  std::string before = prettyString(q.goals, pids);
  Term* x = q.goals[0]->args()[0];
  Term* y = q.goals[0]->args()[1];

  QueryResult c = makeQuery("c", pmap, r);
  TermMap substs;
  // Only X is mapped beforehand. copyMap gives Y a fresh variable and records it in substs, so the
  // second goal reuses that variable instead of getting another.
  substs.add(x->id(), c.goals[0]);
  Query copy = copyMap(ts, q.goals, substs, r);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0]->args()[0], c.goals[0]);
  EXPECT_EQ(copy[1]->args()[0], c.goals[0]);
  Term* y2 = copy[0]->args()[1];
  EXPECT_TRUE(y2->isVar());
  EXPECT_NE(y2, y);
  EXPECT_EQ(copy[1]->args()[1], y2);
  EXPECT_EQ(substs.find(y->id()), y2);
  EXPECT_EQ(prettyString(copy, MakePidMap(pmap)), "p(c," + y2->Name() + ")/nq(c," + y2->Name() + ")\n");
  EXPECT_EQ(prettyString(q.goals, pids), before);
}

}  // namespace
}  // namespace zelko
