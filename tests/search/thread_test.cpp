/*
 * Checks that work run on a big-stack thread gets the large stack, by asking pthreads and by
 * recursing deeply, and that a moved thread handle still joins.
 */
#include "search/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

namespace zelko {
namespace {

// Returns 0 if the attributes can't be read, so the size check then fails.
size_t ownStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  void* addr = nullptr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

// Uses about 1 KiB of stack per level.
int descend(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (depth == 0) return pad[0];
  // The pad terms cancel even when the char wraps, so each level adds 1: descend(2) gives 2.
  return descend(depth - 1) + pad[0] - static_cast<char>(depth) + 1;
}

TEST(BigStackThread, RunsWithTheRequestedStack) {
  size_t size = 0;
  RunOnBigStack([&] { size = ownStackSize(); });
  EXPECT_GE(size, kBigStack);
}

TEST(BigStackThread, RecursionFarBeyondADefaultStack) {
  // 64 MiB deep: eight times a default thread stack.
  int result = -1;
  RunOnBigStack([&] { result = descend(64 * 1024); });
  EXPECT_EQ(result, 64 * 1024);
}

TEST(BigStackThread, MovesAndJoins) {
  std::atomic<int> ran{0};
  BigStackThread a([&] { ++ran; });
  BigStackThread b(std::move(a));
  EXPECT_FALSE(a.joinable());
  ASSERT_TRUE(b.joinable());
  // Joining first guarantees the increment is visible below.
  b.join();
  EXPECT_FALSE(b.joinable());
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace zelko
