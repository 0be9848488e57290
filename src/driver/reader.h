// The buffered line reader on standard input, shared by the continue
// question and the coinductive questions. It does no locking: every
// question and its answer are one exchange under the caller's terminal lock.
#pragma once

#include <string>

namespace zelko {

class Reader {
 public:
  explicit Reader(int fd) : fd(fd) {}

  // The next line without its line feed; a last line without one counts.
  // False, with `line` empty, at the end of input or when reading fails.
  bool ReadLine(std::string& line);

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
