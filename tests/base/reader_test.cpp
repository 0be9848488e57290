#include "base/reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <thread>
#include <utility>
#include <vector>

namespace zelko {
namespace {

// All lines of `input` as a Reader hands them out through a pipe.
std::vector<std::string> readAll(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
  });
  Reader r(fds[0]);
  std::vector<std::string> lines;
  std::string line = "junk";
  while (r.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(r.ReadLine(line));  // stays at the end
  writer.join();
  close(fds[0]);
  return lines;
}

TEST(Reader, SplitsLinesAtLineFeeds) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"", {}},
      {"\n", {""}},
      {"y\n", {"y"}},
      {"y", {"y"}},
      {"y\nn", {"y", "n"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {" 3 \r\n", {"3"}},
      {"\xe3\x80\x80n\xc2\xa0\n", {"n"}},  // Unicode spaces are white space too
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(readAll(c.input), c.lines);
  }
}

// However long the line, its answer is what the whole line trimmed would
// be, and memory stays bounded: white space is skipped, and an answer
// longer than any that counts comes back cut and marked.
TEST(Reader, LongLinesKeepTheirAnswer) {
  const size_t big = size_t{1} << 16;
  const std::string blanks(big, ' ');
  const std::string tabs(big, '\t');
  std::string ideographic;  // U+3000, split across blocks somewhere
  for (size_t i = 0; i < big / 3; i++) ideographic += "\xe3\x80\x80";
  const std::string cut = std::string(Reader::kMaxAnswer, 'x') + "...";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"blanks then n", blanks + "n\n", {"n"}},
      {"n then blanks", "n" + blanks + "\ny\n", {"n", "y"}},
      {"blanks around a number", tabs + "-12" + blanks + "\n", {"-12"}},
      {"Unicode spaces then n", ideographic + "n" + ideographic + "\n", {"n"}},
      {"only blanks", blanks + blanks + "\n", {""}},
      {"last line without a line feed", blanks + "N", {"N"}},
      {"long text", std::string(3 * big + 7, 'x') + "\nn\n", {cut, "n"}},
      {"long text ending in n", std::string(big, 'x') + blanks + "n\n", {cut}},
      // Numerically 5, but no answer that long counts.
      {"leading zeros", std::string(100, '0') + "5\n", {std::string(64, '0') + "..."}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.input), c.lines);
  }
  // Text after the white space makes it another answer: it keeps both ends
  // apart (how much white space stays between them is of no account).
  const std::pair<std::string, std::string> kApart[] = {{"n", "x"}, {"5", "5"}, {"y", "\xe3"}};
  for (const auto& [first, last] : kApart) {
    SCOPED_TRACE(first + last);
    std::vector<std::string> got = readAll(first + blanks + last + "\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(0, 2), first + " ");
    EXPECT_EQ(got[0].substr(got[0].size() - last.size()), last);
  }
}

// A descriptor left non-blocking has no data yet, not an end.
TEST(Reader, NonBlockingDescriptorWaitsForData) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(write(fds[1], "n\n", 2), 2);
    close(fds[1]);
  });
  Reader r(fds[0]);
  std::string line;
  EXPECT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "n");
  EXPECT_FALSE(r.ReadLine(line));
  writer.join();
  close(fds[0]);
}

TEST(Reader, ClosedDescriptorReadsAsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  Reader r(fds[0]);
  std::string line = "junk";
  EXPECT_FALSE(r.ReadLine(line));
  EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace zelko
