/*
 * Exercises a channel passed between threads, and the wait that sleeps until a predicate over
 * shared state holds. A capacity of 0 makes send and recv meet, while a larger one buffers that
 * many values. Tests that must catch a thread in the middle of a send give the channel a Notifier
 * and wait on the channel's size instead of sleeping. Threads are joined before their plain
 * results are read, and closing is checked both for draining what is buffered and for releasing
 * blocked calls.
 */
#include "search/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zelko {
namespace {

// Blocks until pred holds; whatever pred looks at must bump n when it
// changes. Coordinates without sleeps.
template <class P>
void waitUntil(const Notifier& n, P pred) {
  WaitAny(n, pred);
}

TEST(Channel, RendezvousSendCompletesOnlyWhenTaken) {
  Notifier n;
  Channel<int> ch(0, &n);
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(ch.send(7));
    sent = true;
  });
  waitUntil(n, [&] { return ch.size() == 1; });  // the offer is up
  EXPECT_FALSE(sent.load());                     // and nobody took it yet
  std::optional<int> v = ch.recv();
  sender.join();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, 7);
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(ch.size(), 0u);
}

TEST(Channel, RendezvousTryRecvTakesAPendingOffer) {
  Notifier n;
  Channel<int> ch(0, &n);
  EXPECT_FALSE(ch.tryRecv().has_value());  // nobody offers
  std::thread sender([&] { EXPECT_TRUE(ch.send(3)); });
  std::optional<int> v;
  // The predicate itself takes the value, so v already holds it when the wait ends; an empty
  // result counts as not ready.
  WaitAny(n, [&] { return static_cast<bool>(v = ch.tryRecv()); });
  sender.join();
  EXPECT_EQ(*v, 3);
}

TEST(Channel, RendezvousManySendersEachDeliverOnce) {
  Channel<int> ch(0);
  constexpr int kSenders = 8, kEach = 200;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(ch.send(s * kEach + i));
    });
  // Each sender has its own range of values, so sender 3 with i = 5 sends 605, and a lost or
  // doubled value shows as a count other than 1.
  std::vector<int> seen(kSenders * kEach, 0);
  for (int i = 0; i < kSenders * kEach; ++i) ++seen[*ch.recv()];
  for (auto& t : senders) t.join();
  for (int c : seen) EXPECT_EQ(c, 1);
}

TEST(Channel, CapacityBoundsBufferAndKeepsOrder) {
  Notifier n;
  Channel<int> ch(2, &n);
  std::atomic<int> done{0};
  std::thread sender([&] {
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(ch.send(i));
      done = i;
    }
  });
  waitUntil(n, [&] { return ch.size() == 2; });
  // The size reaches 2 before the sender stores done = 2, so done may still be 1 here; only 3 is
  // ruled out.
  EXPECT_LT(done.load(), 3);  // the third send waits for room
  EXPECT_EQ(ch.size(), 2u);
  EXPECT_EQ(*ch.recv(), 1);
  EXPECT_EQ(*ch.recv(), 2);
  EXPECT_EQ(*ch.recv(), 3);
  sender.join();
  EXPECT_EQ(done.load(), 3);
}

TEST(Channel, CloseDrainsBufferedThenEnds) {
  Channel<std::unique_ptr<int>> ch(3);
  EXPECT_TRUE(ch.send(std::make_unique<int>(1)));
  EXPECT_TRUE(ch.send(std::make_unique<int>(2)));
  ch.close();
  ch.close();  // twice is harmless
  EXPECT_FALSE(ch.send(std::make_unique<int>(3)));
  EXPECT_EQ(**ch.recv(), 1);
  EXPECT_EQ(**ch.tryRecv(), 2);
  EXPECT_FALSE(ch.recv().has_value());
  EXPECT_FALSE(ch.tryRecv().has_value());
}

TEST(Channel, CloseWakesBlockedReceiversAndSenders) {
  struct Case {
    size_t capacity;
    bool blockSender;  // else a receiver blocks
  };
  const Case kCases[] = {{0, false}, {2, false}, {0, true}, {1, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " sender " << c.blockSender);
    Notifier n;
    Channel<int> ch(c.capacity, &n);
    // Fill the buffer so that one more send must wait.
    for (size_t i = 0; c.blockSender && i < c.capacity; ++i) ASSERT_TRUE(ch.send(0));
    std::atomic<bool> started{false};
    // Starts as true so that only a call ended by the close can make it false. It needs no atomic
    // because it is read after the join.
    bool result = true;
    std::thread t([&] {
      started = true;
      // The flag is not part of the channel, so the thread bumps by hand, and only after setting
      // it, or the waiter could check too early and sleep on.
      n.bump();
      if (c.blockSender)
        result = ch.send(9);
      else
        result = ch.recv().has_value();
    });
    // This shows that the thread runs, not that it already blocks. If close comes first, the call
    // must still return false.
    waitUntil(n, [&] { return started.load(); });
    ch.close();
    t.join();
    EXPECT_FALSE(result);
    if (c.blockSender) {
      // The buffered values survive; the withdrawn one does not.
      for (size_t i = 0; i < c.capacity; ++i) EXPECT_EQ(ch.recv(), std::optional<int>(0));
      EXPECT_FALSE(ch.recv().has_value());
    }
  }
}

TEST(Channel, RendezvousOfferWithdrawnAtClose) {
  Notifier n;
  Channel<int> ch(0, &n);
  bool result = true;
  std::thread sender([&] { result = ch.send(5); });
  waitUntil(n, [&] { return ch.size() == 1; });
  ch.close();
  sender.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ch.tryRecv().has_value());
  EXPECT_EQ(ch.size(), 0u);
}

TEST(WaitAny, TakesInFixedPriorityWhenSeveralAreReady) {
  Notifier n;
  Channel<int> high(4, &n), low(4, &n);
  for (int i = 0; i < 3; ++i) {
    // Low is filled before high in each round, so taking by arrival would give 100 first; the
    // expected order comes from the predicate alone.
    ASSERT_TRUE(low.send(100 + i));
    ASSERT_TRUE(high.send(i));
  }
  std::vector<int> order;
  for (int k = 0; k < 6; ++k) {
    WaitAny(n, [&] {
      std::optional<int> v = high.tryRecv();
      if (!v) v = low.tryRecv();
      if (v) order.push_back(*v);
      return v.has_value();
    });
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 100, 101, 102}));
}

// Producers race the consumer's check-then-sleep on two channels; a lost
// wake-up would hang the consumer with values still to come.
TEST(WaitAny, NoLostWakeUp) {
  Notifier n;
  // One buffered channel and one rendezvous channel share the notifier, so a wake-up from either
  // kind of send must reach the same sleeper.
  Channel<int> a(1, &n), b(0, &n);
  constexpr int kEach = 20000;
  std::thread pa([&] {
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(a.send(i));
  });
  std::thread pb([&] {
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(b.send(i));
  });
  int nextA = 0, nextB = 0;
  while (nextA < kEach || nextB < kEach) {
    WaitAny(n, [&] {
      if (std::optional<int> v = a.tryRecv()) {
        // Comparing with the next expected number checks order as well as loss: each channel has
        // one sender, which counts up from 0.
        EXPECT_EQ(*v, nextA++);
        return true;
      }
      if (std::optional<int> v = b.tryRecv()) {
        EXPECT_EQ(*v, nextB++);
        return true;
      }
      return false;
    });
  }
  pa.join();
  pb.join();
  EXPECT_EQ(nextA, kEach);
  EXPECT_EQ(nextB, kEach);
}

}  // namespace
}  // namespace zelko
