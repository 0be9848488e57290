// The terminal as a person sees it, through a pseudo-terminal. The progress
// line of a long search appears once nothing has been printed for a second,
// is erased before the question, and never reaches a file; a search that
// runs out of work says so on the terminal. Names with control bytes show
// them escaped, so they can neither forge a line nor drive the terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <vector>

namespace {

const char* const kQuestion = "continue [y/n/number]? ";
const std::string kStatus = " co-trees expanded (";

struct Session {
  std::string raw;  // every byte the terminal received
  int status = -1;
};

// Runs zelko on a new pseudo-terminal (standard error to errFile unless
// empty), answers `answer` to the first continue question.
Session onTerminal(const std::vector<std::string>& args, const std::string& errFile = "",
               const std::string& answer = "n\n") {
  Session r;
  int master = -1;
  struct winsize ws = {24, 200, 0, 0};
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (!errFile.empty()) {
      int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
    }
    std::vector<char*> argv;
    std::string bin = ZELKO_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  bool answered = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    r.raw.append(buf, static_cast<size_t>(n));
    if (!answered && r.raw.find(kQuestion) != std::string::npos) {
      answered = true;
      EXPECT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// What the screen shows at the end: carriage returns, line feeds and
// "erase to the end of the line" applied.
std::vector<std::string> screen(const std::string& raw) {
  std::vector<std::string> lines(1);
  size_t col = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      col = 0;
    } else if (c == '\033' && raw.compare(i, 3, "\033[K") == 0) {
      lines.back().resize(std::min(col, lines.back().size()));
      i += 2;
    } else {
      std::string& l = lines.back();
      if (col >= l.size()) l.resize(col + 1, ' ');
      l[col++] = c;
    }
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A folder of this process's own: each test runs in a process of its own,
// at the same time as others (and as other checkouts' runs), and a file
// that another one rewrites under a running zelko reads as no program.
const std::string& privateDir() {
  struct Dir {
    std::string path = testing::TempDir() + "zelko-progress-XXXXXX";
    Dir() {
      EXPECT_NE(mkdtemp(path.data()), nullptr);
      path += "/";
    }
    ~Dir() { std::filesystem::remove_all(path); }
  };
  static const Dir dir;
  return dir.path;
}

std::string program(const std::string& name, const std::string& text) {
  std::string path = privateDir() + name;
  std::ofstream(path) << text;
  return path;
}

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
