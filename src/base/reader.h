// The buffered line reader on standard input, shared by the continue
// question and the coinductive questions. It does no locking: every
// question and its answer are one exchange under the caller's terminal lock.
#pragma once

#include <cstddef>
#include <string>

namespace zelko {

class Reader {
 public:
  explicit Reader(int fd) : fd(fd) {}

  // The next answer: one line without its line feed (a last line without
  // one counts), with white space trimmed at both ends. False, with `line`
  // empty, at the end of input or when reading fails.
  //
  // Memory stays bounded whatever the line's length (input without line
  // feeds, /dev/zero, a binary file), yet the answer is what the whole
  // line trimmed would be: white space is skipped without being stored,
  // and an answer longer than kMaxAnswer comes back as its first
  // kMaxAnswer bytes followed by "...", which is no answer anyone asks for.
  bool ReadLine(std::string& line);

  // Far longer than any answer (y, n, or a number within 64 bits: 20 bytes).
  static constexpr size_t kMaxAnswer = 64;

 private:
  // Appends one block; false at the end of input or on an error. Not sticky:
  // on a terminal the user may type on after an end-of-file key. A
  // descriptor without data yet (non-blocking, EAGAIN) is waited on.
  bool fill();

  // Adds part of the current line to `line`, keeping it bounded.
  void take(const char* data, size_t n);
  // The answer of the line taken so far; always true.
  bool finish(std::string& out);

  int fd;
  std::string buf;
  size_t pos = 0;  // start of the unread part of buf
  std::string line;       // the current line, compacted as it grows
  bool overlong = false;  // the current line's answer is past kMaxAnswer
};

inline Reader reader{0};

}  // namespace zelko
