/*
 * Pins down the exact output of the base helpers for version text, durations, log lines, quoting,
 * UTF-8 widths, trimming and integer parsing. The tests share no state and can run in any order.
 * Those with many inputs loop over a local table, where SCOPED_TRACE names the row in a failure
 * message. The checks are EXPECT rather than ASSERT, so one wrong row does not hide the rows after
 * it.
 */
#include "base/util.h"

#include <gtest/gtest.h>

#include "base/number.h"

namespace zelko {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(Version, TextForm) {
  EXPECT_EQ(Version{}.String(), "2.1.0");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Version{10, 0, 32}.String()), "10.0.32");
}

TEST(FormatDuration, ShortForm) {
  struct Case {
    nanoseconds d;
    const char* text;
  };
  // Below one second a single unit carries the fraction: 1500 ns gives 1.5µs. From one minute up,
  // smaller units stay even when zero, so 3600 s plus 1 ms gives 1h0m0.001s. INT64_MIN has no
  // positive counterpart in int64_t, so its magnitude cannot come from plain signed negation.
  const Case kCases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(999), "999ns"},
      {nanoseconds(1000), "1\u00b5s"},
      {nanoseconds(1500), "1.5\u00b5s"},
      {nanoseconds(1001), "1.001\u00b5s"},
      {milliseconds(1), "1ms"},
      {microseconds(2500), "2.5ms"},
      {nanoseconds(999'999'999), "999.999999ms"},
      {seconds(1), "1s"},
      {milliseconds(2500), "2.5s"},
      {seconds(60), "1m0s"},
      {seconds(62) + milliseconds(500), "1m2.5s"},
      {hours(1) + milliseconds(1), "1h0m0.001s"},
      {hours(1) + minutes(1) + nanoseconds(1), "1h1m0.000000001s"},
      {hours(100), "100h0m0s"},
      {nanoseconds(-1500), "-1.5\u00b5s"},
      {seconds(-90), "-1m30s"},
      {nanoseconds(INT64_MAX), "2562047h47m16.854775807s"},
      {nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.d.count());
    EXPECT_EQ(formatDuration(c.d), c.text);
  }
}

TEST(LogText, DatePrefixAndOneNewline) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 0 must print as 01.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(logText(t, "start with 4 workers"), "2024/01/05 07:03:09 start with 4 workers\n");
  EXPECT_EQ(logText(t, "done\n"), "2024/01/05 07:03:09 done\n");
  EXPECT_EQ(logText(t, ""), "2024/01/05 07:03:09 \n");
  // Only the end of the message decides whether a line feed is added; inner ones stay as they are.
  EXPECT_EQ(logText(t, "a\nb"), "2024/01/05 07:03:09 a\nb\n");
}

TEST(Quote, EscapesWhatDoesNotPrint) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case kCases[] = {
      {"", "\"\""},
      {"abc 1", "\"abc 1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r\a\b\f\v", "\"\\n\\t\\r\\a\\b\\f\\v\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"\xff", "\"\\xff\""},                    // not UTF-8
      {"\xc3", "\"\\xc3\""},                    // cut short
      {"\xc0\x80", "\"\\xc0\\x80\""},           // overlong
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate
      {"h\u00e9\u4e16", "\"h\u00e9\u4e16\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\u00a0\u0085\u200b\ufeff", "\"\\u00a0\\u0085\\u200b\\ufeff\""},
      {"\U000F0000", "\"\\U000f0000\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote(c.in), c.out);
  }
}

TEST(Utf8Width, OnlyWellFormedShortestForms) {
  struct Case {
    const char* in;
    size_t at;
    size_t width;
  };
  // Width 0 means no well-formed character starts at that offset. E0 9F BF would decode to U+07FF,
  // which fits in two bytes, so it is refused; E0 A0 80 is the first valid three-byte form.
  const Case kCases[] = {
      {"a", 0, 1},
      {"a", 1, 0},                 // past the end
      {"\xC2\xA0", 0, 2},          // U+00A0
      {"\xC2\xA0", 1, 0},          // a continuation byte on its own
      {"\xC1\xBF", 0, 0},          // overlong two-byte form
      {"\xE0\x9F\xBF", 0, 0},      // overlong three-byte form
      {"\xE0\xA0\x80", 0, 3},      // U+0800
      {"\xED\x9F\xBF", 0, 3},      // U+D7FF
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four-byte form
      {"\xF4\x8F\xBF\xBF", 0, 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xE2\x80", 0, 0},          // cut short
      {"\xE2\x80x", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(Utf8Width(c.in, c.at), c.width);
  }
}

TEST(TrimSpace, StripsAsciiAndUnicodeSpace) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"", ""},
      {"y", "y"},
      {"  y \n", "y"},
      {"\t\v\f\r\n", ""},
      {" a b ", "a b"},
      {"\u00a0n\u3000", "n"},
      {"\u0085\u2000\u200a\u2028\u2029\u202f\u205f\u16805\r\n", "5"},
      {"\u200bn", "\u200bn"},  // zero width space is a format character
      {"n\xa0", "n\xa0"},      // a stray continuation byte is no space
      {"\xc2 n", "\xc2 n"},
      {"x\xe2\x80\x80", "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TrimSpace(c.in), c.out);
  }
}

TEST(ParseDecimalInt64, SignAndDigitsOnly) {
  struct Case {
    const char* in;
    bool ok;
    int64_t value;
  };
  const Case kCases[] = {
      {"0", true, 0},
      {"17", true, 17},
      {"+17", true, 17},
      {"-17", true, -17},
      {"007", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"0x10", false, 0},
      {"1_000", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"y", false, 0},
      {"--1", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    // A value no row expects, so the last check shows that a failed parse leaves the output
    // untouched.
    int64_t v = 12345;
    EXPECT_EQ(ParseDecimalInt64(c.in, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);
  }
}

}  // namespace
}  // namespace zelko
