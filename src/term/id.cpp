// The shortcut switches.
#include "term/id.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace zelko {

// Constant-initialized to zero, so it is already in place when kFromEnvironment's initializer
// stores the mask over it.
uint32_t gShortcutsOff = 0;

namespace {

// Indexed by IdSkip's value, which is also the bit in the mask, so the names must keep the enum's
// order; the assertion below checks only their number.
constexpr const char* kNames[] = {
    "frozen-copy",      "clashing-head",     "subsuming-head", "subsumption-copy",
    "indexed-clash",    "distinct-var-goal", "renamed-goal",   "head-copy",
    "unsolvable-child", "guard-scan",        "guard-walked",   "guard-clause-index",
    "guard-dangling",
};
static_assert(std::size(kNames) == static_cast<size_t>(IdSkip::Count));

// Before main: every thread that takes Ids starts after it.
[[maybe_unused]] const bool kFromEnvironment = [] {
  const char* text = std::getenv("ZELKO_SHORTCUTS_OFF");
  uint32_t mask = 0;
  if (!text) return true;
  // A misspelt name ignored would compare the shortcuts on against on.
  if (!ParseShortcutsOff(text, mask)) {
    std::fputs("zelko: ZELKO_SHORTCUTS_OFF is neither \"all\" nor a list of shortcut names\n",
               stderr);
    // Ends at once, running no static destructors, since main has not started.
    std::_Exit(2);
  }
  gShortcutsOff = mask;
  return true;
}();

}  // namespace

const char* IdSkipName(IdSkip s) { return kNames[static_cast<size_t>(s)]; }

void IdRuleBroken(IdSkip why, Id skipped, Id taken) {
  std::fprintf(stderr, "zelko: the shortcut %s took %lld Ids, the work it skips %lld\n",
               IdSkipName(why), static_cast<long long>(skipped), static_cast<long long>(taken));
  std::abort();
}

void SetShortcutsOff(uint32_t mask) { gShortcutsOff = mask & kAllShortcuts; }

// Names add up in any order: "clashing-head,head-copy" sets bits 1 and 7, mask 130. On false, mask
// keeps the bits read so far, so callers must not use it.
bool ParseShortcutsOff(const char* text, uint32_t& mask) {
  mask = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Stray commas and an empty text switch nothing off.
    if (name.empty()) continue;
    if (name == "all") {
      // The loop goes on, so an unknown name after "all" still fails.
      mask = kAllShortcuts;
      continue;
    }
    size_t i = 0;
    while (i < std::size(kNames) && name != kNames[i]) ++i;
    if (i == std::size(kNames)) return false;
    mask |= uint32_t{1} << i;
  }
  return true;
}

}  // namespace zelko
