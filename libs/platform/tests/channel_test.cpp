// The channel: values arrive in order, the end of all senders is seen only after everything they
// sent has been taken, blocking receives tell a value, a timeout and that end apart, and releasing
// the receiver destroys what is queued.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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

TEST(Channel, BlockingReceiveWaitsForAValueOrTheLastSender) {
  auto [sender, receiver] = make_channel<int>();
  std::thread worker([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the spin: the receiver sleeps
    s.send(7);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_EQ(receiver.receive(), 7);
  EXPECT_EQ(receiver.receive(), std::nullopt);  // wakes when the worker's sender dies
  worker.join();
}

TEST(Channel, ReceiveForTellsValueTimeoutAndSendersGoneApart) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(2)), std::unexpected(ReceiveError::timeout));
  sender.send(1);
  EXPECT_EQ(receiver.receive_for(std::chrono::milliseconds(0)), 1);
  sender.send(2);
  { auto gone = std::move(sender); }
  EXPECT_EQ(receiver.receive_for(std::chrono::hours(1)), 2);  // queued values outlive their senders
  EXPECT_EQ(receiver.receive_for(std::chrono::hours(1)), std::unexpected(ReceiveError::senders_gone));
}

TEST(Channel, ReleasingTheReceiverDestroysTheQueueAndWakesWhoWaitsOnIt) {
  // A queued value owning the sending end of another channel: a worker blocked there must wake.
  auto [reply_sender, reply_receiver] = make_channel<int>();
  auto [sender, receiver] = make_channel<std::unique_ptr<Sender<int>>>();
  sender.send(std::make_unique<Sender<int>>(std::move(reply_sender)));
  std::thread worker([r = std::move(reply_receiver)]() mutable { EXPECT_EQ(r.receive(), std::nullopt); });
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  { auto released = std::move(receiver); }
  worker.join();
  EXPECT_FALSE(sender.send(nullptr));
}

TEST(Channel, PingPongKeepsOrderAcrossThreads) {
  auto [to_worker, worker_in] = make_channel<int>();
  auto [to_main, main_in] = make_channel<int>();
  std::thread worker([in = std::move(worker_in), out = std::move(to_main)]() mutable {
    while (auto v = in.receive()) out.send(*v + 1);
  });
  for (int i = 0; i < 2000; ++i) {
    to_worker.send(i);
    ASSERT_EQ(main_in.receive(), i + 1);
  }
  { auto done = std::move(to_worker); }
  worker.join();
  EXPECT_EQ(main_in.receive(), std::nullopt);
}

TEST(Channel, OneShotSendersServeASeriesOfRepliesOnOneReceiver) {
  // Each round the worker gets a fresh one-shot end: it answers once (a second send is refused),
  // or drops the end unsent, which must wake the waiting receiver without a value.
  auto [to_worker, worker_in] = make_channel<Sender<int>>();
  auto [unused, replies] = make_channel<int>();
  { auto released = std::move(unused); }
  std::thread worker([in = std::move(worker_in)]() mutable {
    for (int i = 0; auto reply = in.receive(); ++i) {
      if (i % 3 == 2) continue;
      EXPECT_TRUE(reply->send(i));
      EXPECT_FALSE(reply->send(-1));
    }
  });
  for (int i = 0; i < 600; ++i) {
    to_worker.send(replies.one_shot_sender());
    if (i % 3 == 2)
      ASSERT_EQ(replies.receive(), std::nullopt) << i;
    else
      ASSERT_EQ(replies.receive(), i);
  }
  { auto done = std::move(to_worker); }
  worker.join();
  EXPECT_TRUE(replies.senders_gone());
  Sender<int> late = replies.one_shot_sender();
  { auto released = std::move(replies); }
  EXPECT_FALSE(late.send(1));
}

}  // namespace
}  // namespace platform
