// Reads the descriptor in blocks and hands out lines; a failed or closed
// descriptor reads as the end of input.
#include "driver/reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zelko {

bool Reader::fill() {
  char block[4096];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      buf.erase(0, pos);
      pos = 0;
      buf.append(block, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool Reader::ReadLine(std::string& line) {
  line.clear();
  size_t scanned = pos;
  bool cut = false;  // longer than kMaxLine: line holds its start, the rest is dropped
  for (;;) {
    size_t nl = buf.find('\n', scanned);
    if (nl != std::string::npos) {
      if (!cut) line.assign(buf, pos, std::min(nl - pos, kMaxLine));
      pos = nl + 1;
      return true;
    }
    if (!cut && buf.size() - pos > kMaxLine) {
      line.assign(buf, pos, kMaxLine);
      cut = true;
    }
    if (cut) pos = buf.size();
    size_t offset = buf.size() - pos;  // fill() moves the unread part to the front
    if (!fill()) break;
    scanned = offset;
  }
  if (cut) return true;
  if (pos == buf.size()) return false;
  line.assign(buf, pos);
  pos = buf.size();
  return true;
}

}  // namespace zelko
