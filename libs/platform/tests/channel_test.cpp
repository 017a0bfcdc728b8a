// The worker-to-UI channel: values arrive in order, and the end of all senders is seen only after
// everything they sent has been taken.
#include <gtest/gtest.h>

#include <thread>

#include "platform/channel.hpp"

namespace platform {
namespace {

TEST(Channel, SendersGoneOnlyAfterTheLastCopyAndTheLastItem) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_FALSE(receiver.senders_gone());
  {
    Sender<int> copy = sender;
    Sender<int> moved = std::move(sender);
    copy.send(1);
    moved.send(2);
  }
  EXPECT_FALSE(receiver.senders_gone());  // two values still wait
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_TRUE(receiver.senders_gone());
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

TEST(Channel, WorkerThreadEndIsSeen) {
  auto [sender, receiver] = make_channel<int>();
  std::thread worker([s = std::move(sender)]() mutable {
    for (int i = 0; i < 1000; ++i) s.send(i);
  });
  worker.join();
  int count = 0;
  while (receiver.try_receive()) ++count;
  EXPECT_EQ(count, 1000);
  EXPECT_TRUE(receiver.senders_gone());
}

TEST(Channel, AssigningASenderReleasesTheOldChannel) {
  auto [a, ra] = make_channel<int>();
  auto [b, rb] = make_channel<int>();
  a = std::move(b);
  EXPECT_TRUE(ra.senders_gone());
  EXPECT_FALSE(rb.senders_gone());
}

}  // namespace
}  // namespace platform
