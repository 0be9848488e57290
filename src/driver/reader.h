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

  // The next line without its line feed; a last line without one counts.
  // False, with `line` empty, at the end of input or when reading fails.
  // A line longer than kMaxLine comes back cut to that length, the rest of
  // it read and dropped, so input without line feeds (/dev/zero, a binary
  // file) cannot fill the memory.
  bool ReadLine(std::string& line);

  // Far longer than any answer (y, n or a number).
  static constexpr size_t kMaxLine = size_t{1} << 16;

 private:
  // Appends one block; false at the end of input or on an error. Not sticky:
  // on a terminal the user may type on after an end-of-file key.
  bool fill();

  int fd;
  std::string buf;
  size_t pos = 0;  // start of the unread part of buf
};

inline Reader reader{0};

}  // namespace zelko
