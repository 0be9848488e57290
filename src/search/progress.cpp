/*
 * Draws the status line of a running search from a thread of its own. The constructor starts that
 * thread only when the line can be shown; run then wakes at each refresh, sums the workers'
 * counts, smooths the rate and hands the text to the terminal. The published figures are relaxed
 * atomics, so one line may mix values of slightly different moments. The ending flag is guarded by
 * mu, and stop sets it to wake and join the thread.
 */
#include "search/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "search/terminal.h"

namespace zelko {

namespace {

using std::chrono::milliseconds;

// Quiet for this long before the line shows; then refreshed at this pace.
constexpr milliseconds kQuiet{1000};
constexpr milliseconds kRefresh{250};

std::string elapsedText(std::chrono::steady_clock::duration d) {
  long long s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  char buf[32];
  if (s < 60)
    std::snprintf(buf, sizeof buf, "%llds", s);
  else if (s < 3600)
    std::snprintf(buf, sizeof buf, "%lldm%02llds", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lldh%02lldm", s / 3600, s / 60 % 60);
  return buf;
}

// Resident memory in MiB, 0 if unknown.
uint64_t residentMiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  int got = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  // The product is taken before the shift: 2560 pages of 4096 bytes are 10485760 bytes, or 10 MiB.
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) >> 20;
}

}  // namespace

std::string groupDigits(uint64_t v) {
  std::string digits = std::to_string(v);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1234567 gets one at i = 1 and at i
    // = 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Progress::Progress(const ExpandCount* counts, size_t workers, bool shown)
    : counts(counts),
      workers(workers),
      start(std::chrono::steady_clock::now()),
      active(shown && TerminalHasStatusLine()) {
  if (active) refresher = std::thread([this] { run(); });
}

void Progress::stop() {
  {
    // With mu held, the refresher cannot miss the flag between testing it and going to sleep; a
    // second call returns early.
    std::lock_guard<std::mutex> lock(mu);
    if (ending) return;
    ending = true;
  }
  cv.notify_all();
  if (refresher.joinable()) refresher.join();
}

uint64_t Progress::expanded() const {
  uint64_t sum = 0;
  for (size_t i = 0; i < workers; ++i) sum += counts[i].n.load(std::memory_order_relaxed);
  return sum;
}

std::string Progress::line(double rate) const {
  // The most telling first: the terminal's width cuts the rest.
  std::string s = groupDigits(expanded()) + " co-trees expanded (" +
                  groupDigits(static_cast<uint64_t>(rate)) + "/s), " +
                  groupDigits(queue.load(std::memory_order_relaxed)) + " waiting";
  int64_t fewest = least.load(std::memory_order_relaxed);
  if (fewest >= 0) s += " (fewest steps " + groupDigits(static_cast<uint64_t>(fewest)) + ")";
  s += ", " + groupDigits(static_cast<uint64_t>(solutions.load(std::memory_order_relaxed))) +
       " found, " + elapsedText(std::chrono::steady_clock::now() - start);
  if (uint64_t mib = residentMiB()) s += ", " + groupDigits(mib) + " MiB";
  return s;
}

void Progress::run() {
  uint64_t before = expanded();
  auto then = std::chrono::steady_clock::now();
  // Zero means no rate yet, so the first one counts whole; later, 1000 followed by a measured 2000
  // gives 1250.
  double rate = 0;
  std::unique_lock<std::mutex> lock(mu);
  while (!cv.wait_for(lock, kRefresh, [this] { return ending; })) {
    auto now = std::chrono::steady_clock::now();
    uint64_t count = expanded();
    double seconds = std::chrono::duration<double>(now - then).count();
    // Smoothed over about a second, so the figure does not jump.
    if (seconds > 0) rate = rate == 0 ? (count - before) / seconds
                                      : 0.75 * rate + 0.25 * ((count - before) / seconds);
    before = count;
    then = now;
    TerminalShowStatus(line(rate), kQuiet);
  }
}

}  // namespace zelko
