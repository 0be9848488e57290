// A user at the other end of zelko's pipes: answers y to every coinductive
// question and ANSWER to the first continue question (an answer that ends
// the search: n, or a negative number), then stops reading (the pipes stay
// open, as with a reader that has what it wanted) and waits for zelko to
// end by itself. Whatever zelko wrote after the question that was answered
// is reported as late.
//
//   dialogue SECONDS ANSWER ZELKO ARGS...
//
// Exit status 0 when zelko ended within SECONDS with status 0 and wrote
// nothing after that question; 1 otherwise, with the reason on stderr.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kContinue = "number of requested solutions reached; continue [y/n/number]? ";
const std::string kCoinductive = "[y/n]?\n";

bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: dialogue SECONDS ANSWER ZELKO ARGS...\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int seconds = std::atoi(argv[1]);
  const std::string answer = std::string(argv[2]) + "\n";
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);

  std::string text;
  size_t scanned = 0;
  size_t stop = std::string::npos;  // end of the question answered ANSWER
  char block[1 << 16];
  while (stop == std::string::npos) {
    ssize_t n = read(out[0], block, sizeof block);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
    for (;;) {
      size_t c = text.find(kCoinductive, scanned);
      size_t q = text.find(kContinue, scanned);
      if (q != std::string::npos && (c == std::string::npos || q < c)) {
        stop = q + kContinue.size();
        writeAll(in[1], answer);
        break;
      }
      if (c == std::string::npos) break;
      scanned = c + kCoinductive.size();
      writeAll(in[1], "y\n");
    }
    if (stop == std::string::npos && text.size() > kContinue.size())
      scanned = std::max(scanned, text.size() - kContinue.size());
  }
  if (stop == std::string::npos) {
    std::fprintf(stderr, "dialogue: output ended before a continue question\n");
    kill(pid, SIGKILL);
    return 1;
  }

  // Not reading any more: zelko must end by itself.
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    std::fprintf(stderr, "dialogue: zelko did not end within %d s of the answer %s\n", seconds,
                 argv[2]);
    return 1;
  }
  for (;;) {
    ssize_t n = read(out[0], block, sizeof block);
    if (n <= 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  if (text.size() > stop) {
    std::fprintf(stderr, "dialogue: written after the answer %s: %.100s\n", argv[2],
                 text.c_str() + stop);
    return 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "dialogue: zelko ended with %s %d\n",
                 WIFEXITED(status) ? "status" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return 1;
  }
  return 0;
}
