// Log lines, spans of time and text helpers. A log line goes out in one
// write so that lines from different threads never interleave.
#include "base/util.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "base/ending.h"
#include "base/number.h"

namespace zelko {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// One decoded UTF-8 character. `rune` is -1 for a byte that does not start a
// valid, shortest-form sequence; `width` is then 1.
struct Decoded {
  int32_t rune;
  size_t width;
};

Decoded decodeUtf8(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  size_t n;
  int32_t r;
  int32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {-1, 1};
  }
  if (i + n > s.size()) return {-1, 1};
  for (size_t k = 1; k < n; k++) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {-1, 1};
    r = (r << 6) | (b & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {-1, 1};
  return {r, n};
}

bool isSpaceRune(int32_t r) {
  if (r == ' ' || (r >= '\t' && r <= '\r')) return true;
  if (r == 0x85 || r == 0xA0 || r == 0x1680 || r == 0x202F || r == 0x205F || r == 0x3000)
    return true;
  return (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029;
}

// Characters outside ASCII that print as themselves. Without the Unicode
// tables this singles out controls, spaces other than the blank, format
// characters, private use, surrogates and non-characters; unassigned code
// points inside assigned blocks count as printable.
bool isPrintRune(int32_t r) {
  struct Range {
    int32_t lo, hi;
  };
  static constexpr Range kHidden[] = {
      {0x80, 0xA0},        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
      {0x6DD, 0x6DD},      {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
      {0x1680, 0x1680},    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},    {0x3000, 0x3000},   {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF},    {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0x40000, 0xE00FF},
      {0xE01F0, 0x10FFFF},
  };
  if ((r & 0xFFFE) == 0xFFFE) return false;  // the last two of every plane
  for (const Range& g : kHidden)
    if (r >= g.lo && r <= g.hi) return false;
  return true;
}

// The fraction of v / 10^prec without trailing zeros (and without the point
// when it is zero) is appended to `frac`; returns v / 10^prec.
uint64_t fraction(uint64_t v, int prec, std::string& frac) {
  char buf[10];
  int n = 0;
  bool print = false;
  for (int i = 0; i < prec; i++) {
    uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) buf[n++] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) {
    frac += '.';
    while (n > 0) frac += buf[--n];
  }
  return v;
}

}  // namespace

std::string Version::String() const {
  std::string s;
  AppendInt(s, major);
  s += '.';
  AppendInt(s, minor);
  s += '.';
  AppendInt(s, patch);
  return s;
}

[[noreturn]] void exitProcess(int status) {
  RemoveTemporaries();
  std::cout.flush();
  // Held to the end: a write of another thread (a worker still busy) is
  // either whole or not begun, so no line is cut.
  flockfile(stdout);
  // Output lost to a full disk or a closed descriptor must not end as a
  // success: the caller would take a missing answer for no answer.
  errno = 0;
  bool failed = fflush_unlocked(stdout) != 0;
  int err = errno;
  if ((failed || ferror_unlocked(stdout)) && status == 0) {
    std::string msg = "zelko: cannot write to standard output";
    if (failed && err != 0) msg += std::string(": ") + std::strerror(err);
    msg += '\n';
    std::fputs(msg.c_str(), stderr);
    status = 1;
  }
  std::fflush(nullptr);
  // The same for log lines: under benchmark the timings are the run's only
  // result. Nothing can be said about it where it could not be written.
  if (std::ferror(stderr) && status == 0) status = 1;
  std::_Exit(status);
}

std::string logText(const std::tm& local, std::string_view text) {
  char prefix[64];
  int n =
      std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(prefix, n > 0 ? static_cast<size_t>(n) : 0);
  line += text;
  if (text.empty() || text.back() != '\n') line += '\n';
  return line;
}

void logLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = logText(local, text);
  // Standard output may hold text in its buffer; what was printed before
  // the log line must come before it where both streams go to one place.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void logFatal(std::string_view text) {
  logLine(text);
  exitProcess(1);
}

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  bool neg = ns < 0;
  // Through unsigned, so that the most negative span negates too.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string out;
  if (neg) out += '-';
  if (u == 0) return "0s";
  std::string frac;
  if (u < 1000) {
    AppendInt(out, static_cast<int64_t>(u));
    out += "ns";
  } else if (u < 1000'000) {
    AppendInt(out, static_cast<int64_t>(fraction(u, 3, frac)));
    out += frac + "\u00b5s";
  } else if (u < 1000'000'000) {
    AppendInt(out, static_cast<int64_t>(fraction(u, 6, frac)));
    out += frac + "ms";
  } else {
    uint64_t secs = fraction(u, 9, frac);
    uint64_t mins = secs / 60;
    uint64_t hours = mins / 60;
    if (hours > 0) {
      AppendInt(out, static_cast<int64_t>(hours));
      out += 'h';
    }
    if (mins > 0) {
      AppendInt(out, static_cast<int64_t>(mins % 60));
      out += 'm';
    }
    AppendInt(out, static_cast<int64_t>(secs % 60));
    out += frac + "s";
  }
  return out;
}

void timeTrack(std::chrono::steady_clock::time_point start, std::string_view caller) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  std::string text = "function ";
  text += caller;
  text += " took ";
  text += formatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
  logLine(text);
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    Decoded d = decodeUtf8(s, i);
    int32_t r = d.rune;
    if (r < 0) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r >= 0x20 && r < 0x7F) {
      out += static_cast<char>(r);
    } else if (r >= 0x80 && isPrintRune(r)) {
      out.append(s.substr(i, d.width));
    } else {
      static constexpr char kShort[] = "abtnvfr";  // \a (7) to \r (13)
      if (r >= '\a' && r <= '\r') {
        out += '\\';
        out += kShort[r - '\a'];
      } else if (r < 0x80) {
        out += "\\x";
        out += kHex[r >> 4];
        out += kHex[r & 0xF];
      } else if (r < 0x10000) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
      } else {
        out += "\\U";
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
      }
    }
    i += d.width;
  }
  out += '"';
  return out;
}

bool ParseBool(std::string_view s, bool& out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"})
    if (s == t) return out = true, true;
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"})
    if (s == f) return out = false, true;
  return false;
}

size_t Utf8Width(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  Decoded d = decodeUtf8(s, i);
  return d.rune < 0 ? 0 : d.width;
}

size_t SpaceWidth(std::string_view s) {
  if (s.empty()) return 0;
  Decoded d = decodeUtf8(s, 0);
  return isSpaceRune(d.rune) ? d.width : 0;
}

std::string TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    Decoded d = decodeUtf8(s, begin);
    if (!isSpaceRune(d.rune)) break;
    begin += d.width;
  }
  size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character: at most three
    // continuation bytes precede it.
    size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      start--;
    Decoded d = decodeUtf8(s, start);
    if (start + d.width != end || !isSpaceRune(d.rune)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

int64_t cpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace zelko
