#include <gtest/gtest.h>

#include <thread>

#include "term/id.h"

namespace zelko {
namespace {

// Each test leaves the thread as it found it: one Id at a time.
class IdBlocks : public ::testing::Test {
 protected:
  void TearDown() override { UseIdBlocks(false); }
};

TEST_F(IdBlocks, OffTakesOneIdAtATimeFromTheCounter) {
  UseIdBlocks(false);
  Id a = NewId();
  EXPECT_EQ(NewId(), a + 1);
  SkipIds(IdSkip::HeadCopy, 5);
  EXPECT_EQ(NewId(), a + 7);
  EXPECT_EQ(IdMark(), genid.load());
  IdsAbove(genid.load() + 100);  // no effect without blocks
  EXPECT_EQ(NewId(), a + 8);
}

TEST_F(IdBlocks, ABlockIsContiguousAndAboveEverythingBefore) {
  Id before = NewId();
  UseIdBlocks(true);
  Id first = NewId();
  EXPECT_GT(first, before);
  for (Id i = 1; i < kIdBlockSize; ++i) ASSERT_EQ(NewId(), first + i);
  Id taken = genid.load();
  EXPECT_GE(taken, first + kIdBlockSize - 1);
  EXPECT_GT(NewId(), taken);  // the next block
}

TEST_F(IdBlocks, SkippingPastTheEndMovesToANewBlock) {
  UseIdBlocks(true);
  Id a = NewId();
  SkipIds(IdSkip::HeadCopy, 10);
  EXPECT_EQ(NewId(), a + 11);
  Id mark = IdMark();
  SkipIds(IdSkip::HeadCopy, kIdBlockSize);
  // The skipped Ids are never handed out, so only the order matters.
  EXPECT_GT(NewId(), mark);
}

// A tree made by another worker, whose block lies above this thread's, has
// its Ids below this thread's next ones once IdsAbove has seen its mark.
TEST_F(IdBlocks, IdsAboveATreeFromAnotherWorker) {
  UseIdBlocks(true);
  Id mine = NewId();
  Id theirs = 0, theirMark = 0;
  std::thread other([&] {
    UseIdBlocks(true);
    theirs = NewId();
    theirMark = IdMark();
  });
  other.join();
  ASSERT_GT(theirs, mine);
  EXPECT_GE(theirMark, theirs);
  IdsAbove(mine);  // below this thread's next Id: the block is kept
  EXPECT_EQ(NewId(), mine + 1);
  IdsAbove(theirMark);
  Id next = NewId();
  EXPECT_GT(next, theirMark);
  EXPECT_GE(IdMark(), next);
}

// The sole taker counts without the shared counter and hands it the count
// back: the Ids are those one at a time would give, and a thread that takes
// blocks keeps them.
TEST_F(IdBlocks, ASoleTakerGivesTheCounterItsIdsBack) {
  UseIdBlocks(false);
  Id before = NewId();
  {
    SoleIdTaker sole;
    EXPECT_EQ(NewId(), before + 1);
    SkipIds(IdSkip::HeadCopy, 5);
    EXPECT_EQ(IdMark(), before + 6);
    EXPECT_EQ(NewId(), before + 7);
  }
  EXPECT_EQ(genid.load(), before + 7);
  EXPECT_EQ(NewId(), before + 8);

  UseIdBlocks(true);
  Id inBlock = NewId();
  {
    SoleIdTaker sole;
    EXPECT_EQ(NewId(), inBlock + 1);
  }
  EXPECT_EQ(NewId(), inBlock + 2);
}

TEST(Shortcuts, SwitchNames) {
  struct Case {
    const char* text;
    bool known;
    uint32_t mask;
  };
  const uint32_t frozen = 1u << static_cast<int>(IdSkip::FrozenCopy);
  const uint32_t child = 1u << static_cast<int>(IdSkip::UnsolvableChild);
  const Case kCases[] = {
      {"", true, 0},
      {"all", true, kAllShortcuts},
      {"frozen-copy", true, frozen},
      {"frozen-copy,unsolvable-child", true, frozen | child},
      {",unsolvable-child,", true, child},
      {"frozen-copy,nonsense", false, 0},
  };
  for (const Case& c : kCases) {
    uint32_t mask = 12345;
    EXPECT_EQ(ParseShortcutsOff(c.text, mask), c.known) << c.text;
    if (c.known) {
      EXPECT_EQ(mask, c.mask) << c.text;
    }
  }
  for (int i = 0; i < static_cast<int>(IdSkip::Count); i++) {
    uint32_t mask = 0;
    EXPECT_TRUE(ParseShortcutsOff(IdSkipName(static_cast<IdSkip>(i)), mask));
    EXPECT_EQ(mask, 1u << i);
  }
}

}  // namespace
}  // namespace zelko
