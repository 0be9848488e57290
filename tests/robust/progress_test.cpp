// The progress line of a long search, seen through a pseudo-terminal as a
// person would: it appears once nothing has been printed for a second, is
// erased before the question, and never reaches a file; a search that runs
// out of work says so on the terminal.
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

}  // namespace
