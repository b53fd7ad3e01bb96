/*
 * Checks ostrel's bounded sync_queue: items leave in push order, push waits while the queue is at
 * its capacity and try_push returns false there, and pop waits for an item, or for a limit in
 * milliseconds after which it returns false. disable wakes every waiter with sync_queue_disabled
 * and refuses every later call, even with items left, until enable. A Boost thread waiting in push
 * is ended by interrupting it, and the queue keeps its contents.
 */
#include <ostrel/thread/sync_queue.hpp>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SyncQueue, ItemsComeOutInTheOrderTheyWentIn)
{
    ostrel::sync_queue<int> queue(10);
    for (int i = 0; i < 5; ++i) queue.push(i);
    // Capacity 10 holds five items, so the sixth is taken without waiting.
    EXPECT_TRUE(queue.try_push(5));
    for (int i = 0; i <= 5; ++i) {
        int item = -1;
        queue.pop(item);
        EXPECT_EQ(item, i);
    }
}

TEST(SyncQueue, PushOnFullQueueWaitsForPop)
{
    ostrel::sync_queue<int> queue(1);
    queue.push(1);
    std::atomic<bool> pushed{false};
    auto producer = std::async(std::launch::async, [&] {
        queue.push(2);
        pushed = true;
    });
    // 100 ms gives the producer time to reach its blocked push; pushed still being false shows
    // that push waits for room.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pushed);
    int item = 0;
    queue.pop(item);
    EXPECT_EQ(item, 1);
    // get waits until the pop has made room and the second push has returned.
    producer.get();
    EXPECT_TRUE(pushed);
    queue.pop(item);
    EXPECT_EQ(item, 2);
}

TEST(SyncQueue, TryPushOnFullQueueChangesNothing)
{
    ostrel::sync_queue<int> queue(2);
    queue.push(1);
    queue.push(2);
    EXPECT_FALSE(queue.try_push(3));
    // A refused try_push leaves both size and order as they were.
    EXPECT_EQ(queue.size(), 2u);
    int item = 0;
    queue.pop(item);
    EXPECT_EQ(item, 1);
}

TEST(SyncQueue, DisableWakesEveryBlockedThread)
{
    ostrel::sync_queue<int> full(1);
    full.push(0);
    ostrel::sync_queue<int> empty(1);
    auto blockedPush = std::async(std::launch::async, [&] { full.push(1); });
    auto blockedPop = std::async(std::launch::async, [&] {
        int item;
        empty.pop(item);
    });
    auto blockedTimedPop = std::async(std::launch::async, [&] {
        int item;
        // A 60 000 ms limit, so only disable can end this pop within the test.
        return empty.pop(item, 60000);
    });
    std::this_thread::sleep_for(100ms);
    full.disable();
    empty.disable();
    // get rethrows on this thread the exception each waiting call raised on its own.
    EXPECT_THROW(blockedPush.get(), ostrel::sync_queue_disabled);
    EXPECT_THROW(blockedPop.get(), ostrel::sync_queue_disabled);
    EXPECT_THROW(blockedTimedPop.get(), ostrel::sync_queue_disabled);
}

TEST(SyncQueue, DisabledQueueRefusesEveryOperationEvenWithItemsLeft)
{
    ostrel::sync_queue<int> queue(4);
    queue.push(1);
    queue.disable();
    int item = 0;
    EXPECT_THROW(queue.push(2), ostrel::sync_queue_disabled);
    EXPECT_THROW(queue.try_push(2), ostrel::sync_queue_disabled);
    EXPECT_THROW(queue.pop(item), ostrel::sync_queue_disabled);
    // A timed pop is refused too, although one item is still queued; after enable that item comes
    // out.
    EXPECT_THROW(queue.pop(item, 10), ostrel::sync_queue_disabled);
    queue.enable();
    queue.pop(item);
    EXPECT_EQ(item, 1);
}

TEST(SyncQueue, TimedPopTimesOutOnEmptyQueueAndTakesLateItemsAtOnce)
{
    ostrel::sync_queue<int> queue(4);
    int item = 0;
    auto start = Clock::now();
    EXPECT_FALSE(queue.pop(item, 300));
    // 295 rather than 300 ms leaves room for clock granularity.
    EXPECT_GE(Clock::now() - start, 295ms);

    auto producer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(50ms);
        queue.push(7);
    });
    start = Clock::now();
    EXPECT_TRUE(queue.pop(item, 5000));
    EXPECT_EQ(item, 7);
    // 4000 ms is well under the 5000 ms limit, so the pop ended because of the push.
    EXPECT_LT(Clock::now() - start, 4000ms);  // woken by the push, not by the limit
}

// A producer that waits on a full queue is a library thread its owner may stop: the
// interruption wakes it (no polling needed to notice it) and the queue stays as it was.
TEST(SyncQueue, InterruptingAProducerOnAFullQueueEndsItsWait)
{
    ostrel::sync_queue<int> queue(1);
    queue.push(1);
    std::atomic<bool> waiting{false}, interrupted{false}, pushed{false};
    // A boost::thread, because interrupt is a Boost call; the std::async threads above cannot be
    // interrupted.
    boost::thread producer([&] {
        try {
            waiting = true;
            queue.push(2);
            pushed = true;
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    while (!waiting) std::this_thread::sleep_for(1ms);
    producer.interrupt();
    // Generous: only a wait that the interruption does not reach misses it.
    ASSERT_TRUE(producer.try_join_for(boost::chrono::seconds(30)));
    EXPECT_TRUE(interrupted);
    EXPECT_FALSE(pushed);
    // The refused push left exactly the first item, which still comes out next.
    EXPECT_EQ(queue.size(), 1u);
    int item = 0;
    queue.pop(item);
    EXPECT_EQ(item, 1);
}
