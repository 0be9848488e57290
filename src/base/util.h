// Log lines, spans of time, small text helpers and the CPU count, shared by
// every layer. The only place besides the command-line parser that ends the
// process is here: exitProcess.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zelko {

// The version both programs print.
struct Version {
  int64_t major = 2;
  int64_t minor = 1;
  int64_t patch = 0;
  std::string String() const;
};

// Removes the temporaries of unfinished outputs (base/ending.h), flushes
// standard output and standard error and ends the process at once.
// No global destructor runs, so a worker still busy cannot trip over one.
// A status of 0 becomes 1, with a message, when standard output could not
// be written, and without one when standard error could not.
[[noreturn]] void exitProcess(int status);

// The text of a log line: "YYYY/MM/DD HH:MM:SS " from `local`, then `text`,
// then a newline unless `text` already ends in one.
std::string logText(const std::tm& local, std::string_view text);

// Writes one log line, stamped with the local time, to standard error in a
// single write.
void logLine(std::string_view text);

// Writes a log line and ends the process with status 1.
[[noreturn]] void logFatal(std::string_view text);

// A span in its short form: "0s", "123ns", "1.5µs", "2.5ms", "1m2.5s",
// "1h0m0.001s"; trailing fraction zeros are dropped.
std::string formatDuration(std::chrono::nanoseconds d);

// Logs "function <caller> took <span since start>".
void timeTrack(std::chrono::steady_clock::time_point start, std::string_view caller);

// `s` in double quotes, with `"` and `\` escaped and every byte or character
// that does not print written as an escape (\n, \t, \x01, \u00a0, ...).
std::string quote(std::string_view s);

// Bytes of the well-formed UTF-8 character at s[i] (shortest form, no
// surrogates, at most U+10FFFF), 0 if there is none or i is past the end.
size_t Utf8Width(std::string_view s, size_t i);

// Bytes of the white-space character at the front of `s`, Unicode spaces
// included, 0 if there is none. Only the shortest (valid) UTF-8 form of a
// space counts.
size_t SpaceWidth(std::string_view s);

// The words flags take for a boolean: 1, t, T, TRUE, true, True and their
// opposites 0, f, F, FALSE, false, False. On failure `out` is left alone.
bool ParseBool(std::string_view s, bool& out);

// `s` without leading and trailing white space, Unicode spaces included.
std::string TrimSpace(std::string_view s);

// CPUs this process may run on (at least 1).
int64_t cpuCount();

}  // namespace zelko
