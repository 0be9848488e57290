// The terminal as a person sees it, through a pseudo-terminal. The progress
// line of a long search appears once nothing has been printed for a second,
// is erased before the question, and never reaches a file; a search that
// runs out of work says so on the terminal. Names with control bytes show
// them escaped, so they can neither forge a line nor drive the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "robust/pty_session.h"

namespace {

using namespace zelko_pty;

const std::string kStatus = " co-trees expanded (";

// Thousands of permutations of nine, none printed: seconds without a line.
std::vector<std::string> longSearch() {
  std::string perm = program("perm.pl",
                             "perm(nil, nil).\n"
                             "perm(L, cons(H, T)) :- sel(H, L, R), perm(R, T).\n"
                             "sel(X, cons(X, T), T).\n"
                             "sel(X, cons(H, T), cons(H, R)) :- sel(X, T, R).\n");
  return {"-workers", "1",  "-output=false", "-solutions", "30000", perm,
          "perm(cons(1,cons(2,cons(3,cons(4,cons(5,cons(6,cons(7,cons(8,cons(9,nil))))))))), P)"};
}

TEST(Progress, StatusLineShowsDuringALongSearchAndIsGoneAtTheEnd) {
  Session r = onTerminal(longSearch());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.raw.find(kStatus), std::string::npos) << r.raw.substr(0, 300);
  std::string shown = joined(screen(r.raw));
  EXPECT_EQ(shown.find(kStatus), std::string::npos) << shown;
  EXPECT_NE(shown.find("Program is guarded.\n"
                       "number of requested solutions reached; continue [y/n/number]? n\n"),
            std::string::npos)
      << shown;
  // Stopped by the answer, not out of work.
  EXPECT_EQ(shown.find("no more solutions"), std::string::npos) << shown;
}

TEST(Progress, NothingReachesAFile) {
  std::string err = privateDir() + "progress.err";
  Session r = onTerminal(longSearch(), err);
  EXPECT_EQ(r.status, 0);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "");
  EXPECT_EQ(r.raw.find(kStatus), std::string::npos);
}

TEST(Progress, SearchOutOfWorkSaysSoOnTheTerminal) {
  std::string abc = program("abc.pl", "p(a).\np(b).\np(c).\n");
  Session r = onTerminal({"-workers", "1", "-solutions", "10", abc, "p(X)"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(joined(screen(r.raw)),
            "Program is guarded.\nsolution: 1 p(a)\nsolution: 1 p(c)\nsolution: 1 p(b)\n"
            "no more solutions: 3 found, 1 co-tree expanded\n\n");
}

TEST(Terminal, ControlBytesInNamesShowEscaped) {
  std::string forged = program("forged.pl",
                               "p(\"a\nsolution: 1 p(forged)\").\n"
                               "q(\"\033]0;title\007\").\n");
  Session r = onTerminal({"-workers", "1", forged, "p(X), q(Y)"}, privateDir() + "forged.err");
  EXPECT_EQ(r.status, 0);
  size_t solutions = 0;
  for (const std::string& line : screen(r.raw)) solutions += line.starts_with("solution:");
  EXPECT_EQ(solutions, 1u) << r.raw;
  EXPECT_EQ(r.raw.find_first_of("\007"), std::string::npos) << r.raw;
  EXPECT_EQ(r.raw.find("\033]"), std::string::npos) << r.raw;
  EXPECT_NE(r.raw.find("solution: 2 p(a\\x0Asolution: 1 p(forged))/nq(\\x1B]0;title\\x07)"),
            std::string::npos)
      << r.raw;
}

}  // namespace
