/*
 * Checks an event that stays posted until reset and counts its posts: waiting never consumes a
 * post, reset returns how many posts it cleared, and a post from another thread wakes every
 * waiting thread. Constructing with true starts it posted, which counts as one post.
 */
#include "platform/event_semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t elapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(EventSemaphoreTest, StaysPostedUntilResetAndCountsPosts) {
    EventSemaphore event(true);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));  // waiting does not consume the post
    event.post();
    // Two posts: the one from construction and the explicit one.
    EXPECT_EQ(event.reset(), 2u);
    EXPECT_FALSE(event.posted());
    EXPECT_EQ(event.reset(), 0u);
}

TEST(EventSemaphoreTest, WaitTimesOutWhenNothingIsPosted) {
    EventSemaphore event;
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(event.wait(100));
    // The wait must last at least the full 100 ms before it reports false.
    EXPECT_GE(elapsedMs(start), 100);
}

TEST(EventSemaphoreTest, PostFromAnotherThreadWakesEveryWaiter) {
    EventSemaphore event;
    bool woken[2] = {false, false};
    std::thread first([&] { woken[0] = event.wait(); });
    std::thread second([&] { woken[1] = event.wait(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Clock::time_point start = Clock::now();
    event.post();
    first.join();
    second.join();
    EXPECT_TRUE(woken[0]);
    EXPECT_TRUE(woken[1]);
    // Both waiters, one without a timeout, must be woken well before the second one's 5000 ms
    // limit.
    EXPECT_LT(elapsedMs(start), 1000);
}

}  // namespace
