/*
 * Feeds bytes to a Reader through a pipe and compares the lines it returns with the expected ones.
 * The table-driven tests share a helper that drains the Reader; the last test passes a closed
 * descriptor instead.
 */
#include "driver/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace zelko {
namespace {

// All lines of `input` as a Reader hands them out through a pipe.
std::vector<std::string> readAll(const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // A pipe holds a limited number of bytes, so writing a long input from the reading thread could
  // block forever.
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Without this close the reader would wait for more bytes instead of seeing the end.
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
  const std::string longLine(10000, 'x');  // spans several blocks
  const Case kCases[] = {
      {"", {}},
      {"\n", {""}},
      {"y\n", {"y"}},
      {"y", {"y"}},
      {"y\nn", {"y", "n"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {" 3 \r\n", {" 3 \r"}},
      {longLine + "\n" + longLine, {longLine, longLine}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(readAll(c.input), c.lines);
  }
}

TEST(Reader, OverlongLinesAreCut) {
  const std::string head(Reader::kMaxLine, 'x');
  const std::string tail(3 * Reader::kMaxLine + 7, 'z');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  // Exactly kMaxLine bytes stay whole. In the last row 4 * kMaxLine + 7 bytes give only the x's,
  // and the rest is dropped up to the line feed, so n remains a line.
  const Case kCases[] = {
      {head + "\n", {head}},
      {head + "q\ny\n", {head, "y"}},
      {head + tail + "\nn\n" + head + tail, {head, "n", head}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(readAll(c.input), c.lines);
  }
}

TEST(Reader, ClosedDescriptorReadsAsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  Reader r(fds[0]);
  // The old content must be cleared even when nothing can be read.
  std::string line = "junk";
  EXPECT_FALSE(r.ReadLine(line));
  EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace zelko
