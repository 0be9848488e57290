// zelko on a pseudo-terminal, as a person sees it: a session that types
// its answers after the questions, and the screen those bytes leave.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelko_pty {

inline const char* const kQuestion = "continue [y/n/number]? ";

// The questions asked so far: continue questions and coinductive ones.
inline size_t questions(const std::string& raw) {
  size_t n = 0;
  // The terminal ends a line with "\r\n".
  for (const char* q : {kQuestion, "[y/n]?\r\n"})
    for (size_t at = raw.find(q); at != std::string::npos; at = raw.find(q, at + 1)) n++;
  return n;
}

struct Session {
  std::string raw;  // every byte the terminal received
  int status = -1;
};

// Runs zelko on a new pseudo-terminal (standard error to errFile unless
// empty) and types answers[k] once the (k+1)-th question has come, the
// continue question or a coinductive one.
inline Session onTerminal(const std::vector<std::string>& args, const std::string& errFile = "",
                          const std::vector<std::string>& answers = {"n\n"}) {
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
  size_t answered = 0;
  bool closed = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {  // EIO once the child has closed the terminal
      closed = true;
      break;
    }
    r.raw.append(buf, static_cast<size_t>(n));
    if (answered < answers.size() && questions(r.raw) > answered) {
      const std::string& a = answers[answered++];
      EXPECT_EQ(write(master, a.data(), a.size()), static_cast<ssize_t>(a.size()));
    }
  }
  int status = 0;
  // A run still going at the deadline fails the test instead of holding it.
  if (!closed) {
    ADD_FAILURE() << "zelko still runs; the terminal shows:\n" << r.raw;
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// What the screen shows at the end: carriage returns, line feeds and
// "erase to the end of the line" applied.
inline std::vector<std::string> screen(const std::string& raw) {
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

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// A folder of this process's own: each test runs in a process of its own,
// at the same time as others (and as other checkouts' runs), and a file
// that another one rewrites under a running zelko reads as no program.
inline const std::string& privateDir() {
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

inline std::string program(const std::string& name, const std::string& text) {
  std::string path = privateDir() + name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace zelko_pty
