// Reads the descriptor in blocks and hands out answer lines; a failed or
// closed descriptor reads as the end of input.
#include "base/reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/util.h"

namespace zelko {

namespace {

// What a line may hold before it is compacted; a block is added at a time.
constexpr size_t kKeep = 4096;

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes at the end of s that begin a UTF-8 character not yet complete.
size_t incompleteTail(const std::string& s) {
  for (size_t k = 1; k <= 3 && k <= s.size(); k++) {
    unsigned char b = static_cast<unsigned char>(s[s.size() - k]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t width = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return width > k ? k : 0;
  }
  return 0;
}

}  // namespace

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
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Left non-blocking by another program: no data yet is not the end.
      struct pollfd p = {fd, POLLIN, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return false;
  }
}

void Reader::take(const char* data, size_t n) {
  if (overlong) return;
  if (line.empty())
    while (n > 0 && isAsciiSpace(*data)) data++, n--;
  line.append(data, n);
  if (line.size() <= kKeep) return;
  // Trim what is held; white space dropped at the end is remembered as one
  // blank, so that "n", blanks and "x" never read as "nx" or as "n".
  size_t tail = incompleteTail(line);
  std::string body = line.substr(0, line.size() - tail);
  std::string trimmed = TrimSpace(body);
  size_t lead = trimmed.empty() ? body.size() : body.find(trimmed);
  bool trailing = lead + trimmed.size() < body.size();
  if (trimmed.size() > kMaxAnswer) {
    trimmed.resize(kMaxAnswer);
    line = trimmed;
    overlong = true;
    return;
  }
  if (trailing && !trimmed.empty()) trimmed += ' ';
  line = trimmed + line.substr(line.size() - tail);
}

bool Reader::ReadLine(std::string& out) {
  line.clear();
  overlong = false;
  bool any = false;  // a byte or a line feed of this line was seen
  for (;;) {
    if (pos == buf.size()) {
      if (!fill()) break;
    }
    size_t nl = buf.find('\n', pos);
    size_t end = nl == std::string::npos ? buf.size() : nl;
    any = true;
    take(buf.data() + pos, end - pos);
    if (nl != std::string::npos) {
      pos = nl + 1;
      return finish(out);
    }
    pos = end;
  }
  if (!any) {
    out.clear();
    return false;
  }
  return finish(out);
}

bool Reader::finish(std::string& out) {
  if (!overlong) {
    out = TrimSpace(line);
    if (out.size() <= kMaxAnswer) return true;
    out.resize(kMaxAnswer);
  } else {
    out = line;
  }
  out += "...";
  return true;
}

}  // namespace zelko
