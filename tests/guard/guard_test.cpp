#include "guard/guard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include "search/thread.h"
#include "support/program.h"
#include "termtext.h"

namespace zelko {
namespace {

std::string v(Term* t) { return "v" + std::to_string(t->Deref()->id()); }

struct Checked {
  GuardVerdict verdict;
  std::string out;  // standard output during the check
};

Checked check(const Program& p, bool debug, bool shortcuts = true) {
  ::testing::internal::CaptureStdout();
  // On a stack as large as the driver's: a walk to the trail bound is
  // deeper than a test thread's stack holds in a sanitizer build.
  GuardVerdict verdict;
  RunOnBigStack([&] {
    verdict = guardCheckProgram(p.tmap(), GuardOptions{.debug = debug, .shortcuts = shortcuts});
  });
  std::fflush(stdout);
  return {verdict, ::testing::internal::GetCapturedStdout()};
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> l;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) l.push_back(line);
  return l;
}

// Whether text is pattern with each "#" standing for a run of digits (the
// Id of a variable); the runs found go to ids.
bool like(const std::string& text, const std::string& pattern, std::vector<std::string>* ids = nullptr) {
  size_t t = 0;
  for (char c : pattern) {
    if (c != '#') {
      if (t == text.size() || text[t] != c) return false;
      t++;
      continue;
    }
    size_t start = t;
    while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) t++;
    if (t == start) return false;
    if (ids) ids->push_back(text.substr(start, t - start));
  }
  return t == text.size();
}

TEST(GuardCheck, Verdicts) {
  struct Case {
    const char* program;
    GuardVerdict::Kind kind;
    const char* message;  // "#" for a variable's Id
  };
  const Case kCases[] = {
      // The loop needs three entries on the trail: it is met at the fourth
      // goal, against the goal at trail position 1.
      {"p(X) :- p(X).", GuardVerdict::Unguarded,
       "non guarded program. goal p(v#) in path [(p:1), (p:1), (p:1)] is unguarded.\n"},
      {"p(s(X)) :- p(X). p(z).", GuardVerdict::Guarded, "Program is guarded.\n"},
      {"p(z). p(s(X)) :- p(X).", GuardVerdict::Guarded, "Program is guarded.\n"},
      {"nat(z). nat(s(X)) :- nat(X).", GuardVerdict::Guarded, "Program is guarded.\n"},
      // The new goal has more structure than the earlier one.
      {"p(X) :- p(s(X)).", GuardVerdict::Unguarded,
       "non guarded program. goal p(s(v#)) in path [(p:1), (p:1), (p:1)] is unguarded.\n"},
      // The binding of Y below q(X, Y) does not reach the sibling p(Y).
      {"p(X) :- q(X, Y), p(Y). q(s(Y), Y).", GuardVerdict::Unguarded,
       "non guarded program. goal p(v#) in path [(p:1), (p:1), (p:1)] is unguarded.\n"},
      {"p(a). q(b, c). r.", GuardVerdict::Guarded, "Program is guarded.\n"},
      // q has no clauses and counts as guarded.
      {"p :- q.", GuardVerdict::Guarded, "Program is guarded.\n"},
      {"p(X) :- q(X). q(a).", GuardVerdict::Guarded, "Program is guarded.\n"},
      // Mutual recursion through two predicates, each call shrinking.
      {"even(z). even(s(X)) :- odd(X). odd(s(X)) :- even(X).", GuardVerdict::Guarded,
       "Program is guarded.\n"},
      // Each round through odd consumes an s.
      {"even(z). even(X) :- odd(X). odd(s(X)) :- even(X).", GuardVerdict::Guarded,
       "Program is guarded.\n"},
      {"even(z). even(X) :- odd(X). odd(X) :- even(X).", GuardVerdict::Unguarded,
       "non guarded program. goal odd(z) in path [(even:2), (odd:1), (even:2)] is unguarded.\n"},
      {"app(nil, L, L). app(cons(H, T), L, cons(H, R)) :- app(T, L, R).", GuardVerdict::Guarded,
       "Program is guarded.\n"},
      // q's Id comes first (from the fact's argument), p's clauses come first.
      {"f(q(a)). p(X) :- p(X). q(X) :- q(X).", GuardVerdict::Unguarded,
       "non guarded program. goal q(v#) in path [(q:1), (q:1), (q:1)] is unguarded.\n"},
      // Of two unguarded clauses of one predicate, the earlier is reported.
      {"p(a, X) :- p(a, X). p(b, X) :- p(b, X).", GuardVerdict::Unguarded,
       "non guarded program. goal p(a,v#) in path [(p:1), (p:1), (p:1)] is unguarded.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    Program p(c.program);
    Checked run = check(p, false);
    EXPECT_EQ(run.verdict.kind, c.kind);
    EXPECT_TRUE(like(run.verdict.message, c.message)) << run.verdict.message;
    EXPECT_EQ(run.out, "");  // without debug the check prints nothing itself
  }
}

TEST(GuardCheck, EmptyProgramIsGuarded) {
  NodeTemplateMap empty;
  ::testing::internal::CaptureStdout();
  GuardVerdict verdict = guardCheckProgram(empty, GuardOptions{.debug = true});
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(verdict.kind, GuardVerdict::Guarded);
  EXPECT_EQ(verdict.message, "Program is guarded.\n");
}

// Every variable node of t, bound or not.
std::vector<Term*> variables(Term* t) {
  std::vector<Term*> vars, work{t};
  while (!work.empty()) {
    Term* s = work.back();
    work.pop_back();
    if (s->isVar()) vars.push_back(s);
    else work.insert(work.end(), s->args().begin(), s->args().end());
  }
  return vars;
}

TEST(GuardCheck, TemplatesAreLeftUnbound) {
  for (const char* text : {"p(X) :- q(X, Y), p(Y). q(s(Y), Y).", "nat(z). nat(s(X)) :- nat(X).",
                           "r(s(s(X)), z) :- r(Y, z)."}) {
    SCOPED_TRACE(text);
    Program p(text);
    check(p, false);
    size_t seen = 0;
    for (Id id : p.tmap().Ids())
      for (const NodeTemplate* nt : p.tmap().at(id)) {
        std::vector<Term*> goals{nt->Head};
        for (const OrNode* g : nt->Body->And) goals.push_back(g->Head);
        for (Term* g : goals)
          for (Term* var : variables(g)) {
            EXPECT_EQ(var->link, nullptr) << v(var);
            seen++;
          }
      }
    EXPECT_GT(seen, 0u);
  }
}

// Returns the lines of out from the first that starts with from.
std::vector<std::string> after(const std::string& out, const std::string& from) {
  std::vector<std::string> l = lines(out);
  auto it = std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(from, 0) == 0; });
  return {it, l.end()};
}

TEST(GuardCheck, NatReachesItsFixpointAtTheFourthGoal) {
  Program p("nat(z). nat(s(X)) :- nat(X).");
  Checked run = check(p, true);
  EXPECT_EQ(run.verdict.kind, GuardVerdict::Guarded);
  Term* x = p.head("nat", 1, 1)->args()[0]->args()[0];
  const std::string gc = "[{1 | s(" + v(x) + ") | [0]}]";

  // The lines of the guarding-context step, each after the path line of the
  // goal and clause it belongs to.
  std::vector<std::string> steps;
  std::string lastPath;
  for (const std::string& l : after(run.out, "checking clause 2 ")) {
    if (l.find(" path: [") != std::string::npos) lastPath = l;
    bool step = l.rfind("found guarding context", 0) == 0 || l.rfind("found no guarding", 0) == 0 ||
                l.rfind("comparing guarding", 0) == 0 || l.rfind("checking if fixpoint", 0) == 0;
    if (step) steps.push_back(lastPath + " => " + l);
  }
  const std::string p2 = "2 path: [(nat:2), (nat:2), (nat:2)]";
  const std::string p3 = "3 path: [(nat:2), (nat:2), (nat:2), (nat:2)]";
  const std::vector<std::string> expect = {
      // The third goal: nat(z) has no earlier entry of its clause.
      "2 path: [(nat:2), (nat:2), (nat:1)] => found no guarding context",
      p2 + " => found guarding context: " + gc,
      p2 + " => checking if fixpoint...",
      p2 + " => comparing guarding contexts [] with " + gc,
      p2 + " => comparing guarding contexts [] with " + gc,
      // The fourth goal.
      "3 path: [(nat:2), (nat:2), (nat:2), (nat:1)] => found no guarding context",
      p3 + " => found guarding context: " + gc,
      p3 + " => checking if fixpoint...",
      p3 + " => comparing guarding contexts [] with " + gc,
      p3 + " => comparing guarding contexts [] with " + gc,
      p3 + " => comparing guarding contexts " + gc + " with " + gc,
      p3 + " => found guarding context fixpoint",
  };
  EXPECT_EQ(steps, expect);
  // The fixpoint ends the branch: no fifth goal.
  EXPECT_EQ(run.out.find("4 path: ["), std::string::npos);
  // The head nat(z) does not unify with nat(s(X)): only T9 to T11 for it.
  std::vector<std::string> c2 = after(run.out, "checking clause 2 ");
  ASSERT_GE(c2.size(), 6u);
  EXPECT_EQ(c2[2].rfind("testing clause 1 for goal nat(s(", 0), 0u);
  EXPECT_EQ(c2[3].rfind("std apart nat(z) to nat(z) with {}", 0), 0u);
  EXPECT_EQ(c2[4].rfind("checking if nat(z) is unifiable with nat(s(", 0), 0u);
  EXPECT_EQ(c2[5].rfind("testing clause 2 for goal", 0), 0u);
}

TEST(GuardCheck, RecursiveReductionTrace) {
  Program p("nat(z). nat(s(X)) :- nat(X).");
  Checked run = check(p, true);
  // The pair of the third goal's step: positions 0 and 1, later first.
  std::vector<std::string> l = after(run.out, "checking clause 2 ");
  auto it = std::find_if(l.begin(), l.end(),
                         [](const std::string& s) { return s.rfind("computing reduction in loop", 0) == 0; });
  ASSERT_NE(it, l.end());
  std::vector<std::string> ids;
  ASSERT_TRUE(like(*it, "computing reduction in loop nat(s(s(v#))) to nat(s(v#)) , 1 to 0", &ids)) << *it;
  // The earlier goal unfolds the later one's variable once more.
  ASSERT_EQ(ids[0], ids[1]);
  std::string var = "v" + ids[0];
  std::string g1 = "nat(s(s(" + var + ")))", g2 = "nat(s(" + var + "))";
  // The reduct carries the earlier goal's clause.
  std::string reduct = "{1 | s(" + var + ") | [0 ,0]}";
  EXPECT_EQ(*++it, "checking reduction " + reduct + " in loop " + g1 + " to " + g2);
  Term* x = p.head("nat", 1, 1)->args()[0]->args()[0];
  EXPECT_EQ(*++it, "found projection {1 | s(" + v(x) + ") | [0]} in recursive reduction " + reduct +
                       " for " + g1 + " |> " + g2 + " in loop from 0 to 1");
}

TEST(GuardCheck, UnguardedLoopTraceNamesThePositions) {
  Program p("p(X) :- p(s(X)).");
  Checked run = check(p, true);
  std::vector<std::string> l = lines(run.out);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[l.size() - 4], "found total of 1 loops from 2 possible");
  EXPECT_EQ(l[l.size() - 3], "found loop position 2 to position 1");
  // The child has two more s than the parent: no place where the parent
  // has structure and the child a variable.
  std::vector<std::string> ids;
  ASSERT_TRUE(like(l[l.size() - 2], "parent p(s(v#)) ... child p(s(s(s(v#))))", &ids)) << l[l.size() - 2];
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(l.back(), "is unguarded!");
}

TEST(GuardCheck, GuardedLoopTraceListsItsReducts) {
  Program p("p(s(X)) :- p(X).");
  Checked run = check(p, true);
  EXPECT_EQ(run.verdict.kind, GuardVerdict::Guarded);
  // The earlier goal p(s(s(V))) has s(s(V)) where the new goal p(V) has V.
  bool seen = false;
  for (const std::string& l : lines(run.out))
    seen = seen || like(l, "is guarded with 1 recursive reducts: [{0 | s(s(v#)) | [0]}]");
  EXPECT_TRUE(seen);
}

// r(s(s(X)), z) :- r(Y, z): every loop has a reduct, but the trail's goals
// share no variables, so no guarding context and no fixpoint arise.
TEST(GuardCheck, EndlessWalkStopsAtTheBound) {
  // Every goal r(Y, z) repeats the one above it: the shortcuts see that the
  // walk can never end otherwise, the walk alone runs to the bound.
  Program p("r(s(s(X)), z) :- r(Y, z).");
  EXPECT_EQ(check(p, false).verdict.kind, GuardVerdict::Guarded);
  EXPECT_EQ(check(p, true).verdict.kind, GuardVerdict::Guarded);
  Checked run = check(p, false, false);
  EXPECT_EQ(run.verdict.kind, GuardVerdict::Undecided);
  EXPECT_EQ(run.out, "");
  std::string trail;
  for (size_t i = 0; i < kMaxTrail; i++) trail += i ? ", (r:1)" : "(r:1)";
  EXPECT_TRUE(like(run.verdict.message, "guardedness check gave up: goal r(v#,z) in path [" + trail +
                                            "] could not be shown guarded within " +
                                            std::to_string(kMaxTrail) +
                                            " trail entries; run with -guardcheck=false to skip the check.\n"))
      << run.verdict.message.substr(0, 200);
}

// Programs of the textbooks whose walks never end by themselves (each
// recursive call takes a constructor apart, but the calls' fresh variables
// share nothing with the goals above them): guarded, for a bounded amount
// of work, counted in bytes of terms made.
TEST(GuardCheck, TextbookProgramsAreDecidedWithBoundedWork) {
  std::string tree = "t(leaf).\nt(node(";
  for (int i = 0; i < 100; i++) tree += (i ? ", X" : "X") + std::to_string(i);
  tree += ")) :- ";
  for (int i = 0; i < 100; i++) tree += (i ? ", t(X" : "t(X") + std::to_string(i) + ")";
  tree += ".\n";
  const std::string travel =
      "byCar(auckland, hamilton). byCar(hamilton, raglan). byCar(valmont, saarbruecken).\n"
      "byCar(valmont, metz). byTrain(metz, frankfurt). byTrain(saarbruecken, frankfurt).\n"
      "byTrain(metz, paris). byTrain(saarbruecken, paris). byPlane(frankfurt, bangkok).\n"
      "byPlane(frankfurt, singapore). byPlane(paris, losAngeles). byPlane(bangkok, auckland).\n"
      "byPlane(singapore, auckland). byPlane(losAngeles, auckland).\n"
      "travel(S, D, byCar(S, D)) :- byCar(S, D).\n"
      "travel(S, D, byTrain(S, D)) :- byTrain(S, D).\n"
      "travel(S, D, byPlane(S, D)) :- byPlane(S, D).\n"
      "travel(S, D, byCar(S, I, R)) :- byCar(S, I), travel(I, D, R).\n"
      "travel(S, D, byTrain(S, I, R)) :- byTrain(S, I), travel(I, D, R).\n"
      "travel(S, D, byPlane(S, I, R)) :- byPlane(S, I), travel(I, D, R).\n";
  const std::string quicksort =
      "isnumber(zero). isnumber(s(X)) :- isnumber(X).\n"
      "lessthanequal(zero, X) :- isnumber(X).\n"
      "lessthanequal(s(X), s(Y)) :- lessthanequal(X, Y).\n"
      "less(zero, s(X)) :- isnumber(X). less(s(X), s(Y)) :- less(X, Y).\n"
      "app(nil, L, L). app(cons(H, T), L, cons(H, R)) :- app(T, L, R).\n"
      "partition(cons(X, Xs), Y, cons(X, Ls), Bs) :- lessthanequal(X, Y), partition(Xs, Y, Ls, Bs).\n"
      "partition(cons(X, Xs), Y, Ls, cons(X, Bs)) :- less(Y, X), partition(Xs, Y, Ls, Bs).\n"
      "partition(nil, Y, nil, nil).\n"
      "quicksort(cons(X, Xs), Ys) :- partition(Xs, X, Littles, Bigs), quicksort(Littles, Ls),\n"
      "  quicksort(Bigs, Bs), app(Ls, cons(X, Bs), Ys).\n"
      "quicksort(nil, nil).\n";
  const std::string mergesort =
      "split(nil, nil, nil). split(cons(X, nil), cons(X, nil), nil).\n"
      "split(cons(X, cons(Y, L)), cons(X, L1), cons(Y, L2)) :- split(L, L1, L2).\n"
      "leq(zero, X). leq(s(X), s(Y)) :- leq(X, Y). gt(s(X), zero). gt(s(X), s(Y)) :- gt(X, Y).\n"
      "merge(nil, L, L). merge(L, nil, L).\n"
      "merge(cons(X, L1), cons(Y, L2), cons(X, L)) :- leq(X, Y), merge(L1, cons(Y, L2), L).\n"
      "merge(cons(X, L1), cons(Y, L2), cons(Y, L)) :- gt(X, Y), merge(cons(X, L1), L2, L).\n"
      "msort(nil, nil). msort(cons(X, nil), cons(X, nil)).\n"
      "msort(cons(X, cons(Y, L)), S) :- split(cons(X, cons(Y, L)), L1, L2), msort(L1, S1),\n"
      "  msort(L2, S2), merge(S1, S2, S).\n";
  const std::string automaton =
      ":- coinductive(state/2).\n"
      "state(s0, cons(s0, T)) :- enter, state(s1, T).\n"
      "state(s1, cons(s1, T)) :- deposit, state(s2, T).\n"
      "state(s2, cons(s2, T)) :- confirm, state(s3, T).\n"
      "state(s3, cons(s3, T)) :- dispense, state(s4, T).\n"
      "state(s4, cons(s4, T)) :- exit, state(s0, T).\n"
      "state(s2, cons(s2, T)) :- cancel, state(s0, T).\n"
      "enter. deposit. confirm. dispense. exit.\n";
  const std::string kPrograms[] = {
      quicksort, mergesort, travel, automaton, tree, "p(s(X)) :- p(Y).",
      // Accumulators that grow at every level.
      "p(W,W,n(z,X)) :- p(Z,f(Y,W,z),Y).", "p(W,W,n(m(a,n(X)),z)) :- p(Z,g(n(z,n(f(W))),Y,a),Y).",
      // Wide: each recursive call takes apart every argument.
      [] {
        std::string h, b;
        for (int i = 0; i < 20000; i++) {
          h += (i ? ", f(X" : "f(X") + std::to_string(i) + ")";
          b += (i ? ", X" : "X") + std::to_string(i);
        }
        return "p(" + h + ") :- p(" + b + ").";
      }()};
  for (const std::string& text : kPrograms) {
    Program p(text);
    Checked run = check(p, false);
    EXPECT_EQ(run.verdict.kind, GuardVerdict::Guarded) << text.substr(0, 100) << run.verdict.message.substr(0, 300);
    EXPECT_LE(run.verdict.made, kProvenMade + (size_t{16} << 20)) << text.substr(0, 100);
  }
}

TEST(GuardCheck, DeepHeads) {
  const int n = 1000000;
  std::string deep;
  for (int i = 0; i < n; i++) deep += "s(";
  deep += "z";
  deep += std::string(n, ')');
  for (const std::string& text : {"p(" + deep + ").", "p(" + deep + ") :- p(z). p(z)."}) {
    Program p(text);
    Checked run = check(p, false);
    EXPECT_EQ(run.verdict.kind, GuardVerdict::Guarded);
  }
}

class GuardingContextTest : public ::testing::Test {
 protected:
  void SetUp() override { gpidmap.clear(); }
  context ctx(int64_t clause, const char* measure, std::vector<int64_t> node) {
    return {clause, terms(measure)->Deref(), MakePath(node, r)};
  }
  gtrail entry(const char* term, int64_t clause, std::vector<context> gc = {}) {
    Term* t = terms(term);
    return {t->id(), clause, t, {}, Freeze(gc, r)};
  }
  Region r;
  Terms terms{r};
  GuardOptions opts;
};

TEST_F(GuardingContextTest, ShortTrailsGiveNoContextAndNoTrace) {
  GuardContext ts;
  opts.debug = true;
  std::vector<context> proj{ctx(0, "s(X)", {0})};
  for (size_t n : {0, 1}) {
    gtrails old;
    for (size_t i = 0; i < n; i++) old.push_back(entry("p(s(A))", 0));
    gtrails goals = old;
    goals.push_back(entry("p(B)", 0));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(guardingContext(ts, old, goals, goals.back().id, proj, r, opts));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(goals.back().guardcontext.empty());
  }
}

TEST_F(GuardingContextTest, EachReductTakesTheFirstMatchingProjection) {
  GuardContext ts;
  // Both projections match both recursive reducts s(A) at [0] and s(B) at [1].
  std::vector<context> proj{ctx(0, "s(X)", {0}), ctx(0, "s(Y)", {1})};
  struct Case {
    const char* later;
    const char* gc;
  };
  const Case kCases[] = {
      {"p(A, B)", "[{0 | s(vX) | [0]} {0 | s(vY) | [1]}]"},
      {"p(A, s(B))", "[{0 | s(vX) | [0]}]"},
      {"p(s(A), B)", "[{0 | s(vX) | [0]}]"},
      {"p(s(A), s(B))", "[]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.later);
    gtrails old{entry("p(s(A), s(B))", 0), entry(c.later, 0)};
    gtrails goals = old;
    goals.push_back(entry("p(C, D)", 0));
    EXPECT_FALSE(guardingContext(ts, old, goals, goals.back().id, proj, r, opts));
    std::string expect = c.gc;
    for (const char* var : {"X", "Y"})
      if (size_t at = expect.find(std::string("v") + var); at != std::string::npos)
        expect.replace(at, 2, v(terms.var(var)));
    EXPECT_EQ(String(goals.back().guardcontext), expect);
  }
}

TEST_F(GuardingContextTest, FixpointIsMultisetEqualityWithAnEarlierEntry) {
  GuardContext ts;
  context a = ctx(0, "s(X)", {0});
  context b = ctx(0, "s(Y)", {1});
  std::vector<context> proj{a, b};
  struct Case {
    const char* name;
    std::vector<context> earlier;
    bool fixpoint;
  };
  const Case kCases[] = {
      {"same order", {a, b}, true},
      {"other order", {b, a}, true},
      {"clause differs", {ctx(1, "s(X)", {0}), b}, false},
      {"path differs", {ctx(0, "s(X)", {1}), b}, false},
      {"fewer", {a}, false},
      {"none", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Positions 0, 1 and 2 are of the same predicate and clause; the pair
    // (0, 1) gives the context, position 2 holds the one to compare with.
    gtrails old{entry("p(s(A), s(B))", 0), entry("p(A, B)", 0), entry("p(E, F)", 0, c.earlier)};
    gtrails goals = old;
    goals.push_back(entry("p(C, D)", 0));
    EXPECT_EQ(guardingContext(ts, old, goals, goals.back().id, proj, r, opts), c.fixpoint);
    EXPECT_EQ(goals.back().guardcontext.size(), 2u);
  }
}

TEST_F(GuardingContextTest, OtherClausesAndPredicatesAreNotPaired) {
  GuardContext ts;
  opts.debug = true;
  std::vector<context> proj{ctx(0, "s(X)", {0})};
  // Only position 1 is of p with clause 0: no pair.
  gtrails old{entry("p(s(A))", 1), entry("p(A)", 0), entry("q(s(A))", 0)};
  gtrails goals = old;
  goals.push_back(entry("p(C)", 0));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(guardingContext(ts, old, goals, goals.back().id, proj, r, opts));
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "found no guarding context\n");
}

}  // namespace
}  // namespace zelko

namespace zelko {
namespace {

// The loop check alone: with no clauses the walk ends right after it.
TEST_F(GuardingContextTest, LoopPositionsAreTestedInAscendingOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> terms;  // the trail; the goal is p(C)
    std::vector<int64_t> clauses;
    int found;  // position whose term is returned, -1 for none
  };
  const Case kCases[] = {
      {"lower guarded, higher not", {"q", "p(s(A))", "q", "p(B)", "q"}, {0, 0, 0, 0, 0}, 3},
      {"lower unguarded first", {"q", "p(B)", "q", "p(s(A))", "q"}, {0, 0, 0, 0, 0}, 1},
      // The parent of position 3 was resolved with another clause.
      {"parent clause differs", {"q", "p(s(A))", "q", "p(B)", "q"}, {0, 0, 1, 0, 0}, -1},
      // Neither the root nor the parent itself starts a loop.
      {"root and parent", {"p(B)", "q", "p(B)"}, {0, 0, 0}, -1},
  };
  NodeTemplateMap none;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gtrails goals;
    for (size_t i = 0; i < c.terms.size(); i++) goals.push_back(entry(c.terms[i], c.clauses[i]));
    GuardResult res = isGuarded(none, terms("p(C)"), goals, r, opts);
    EXPECT_FALSE(res.bounded);
    if (c.found < 0) {
      EXPECT_EQ(res.term, nullptr);
      continue;
    }
    EXPECT_EQ(res.term, goals[c.found].term);
    EXPECT_EQ(res.trail.size(), goals.size());
  }
}

}  // namespace
}  // namespace zelko
