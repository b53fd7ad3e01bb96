/*
 * Drives the ostrel actor through its life: start, stop, interrupt, wait_for_end, exit codes and a
 * stored exception, under two policies, one that interrupts a Boost thread and one whose run must
 * poll for the request. Each actor subclass counts or records what its hooks and run saw, in
 * atomics where the thread writes them, and stops itself in its destructor. The last test runs an
 * ostrel worker that drains a sync_queue into a handler and ends once the queue is disabled.
 */
#include <ostrel/thread/actor.hpp>
#include <ostrel/thread/sync_queue.hpp>
#include <ostrel/thread/worker.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Sleeps until interrupted; counts its runs and hook calls.
class SleepyActor : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    // Stopping here ends the thread before the counters it writes go away, even when a failed
    // assertion leaves the test early.
    ~SleepyActor() override { stop(); }
    std::atomic<int> runs{0}, starts{0}, interrupts{0};
    std::thread::id startThread;

protected:
    void on_start() override
    {
        ++starts;
        startThread = std::this_thread::get_id();
    }
    void on_interrupt() override { ++interrupts; }
    // The 60 s sleep is a Boost interruption point: stop ends it with thread_interrupted, and
    // returning 42 rather than 0 lets a test tell an interrupted run from a full sleep.
    int run() override
    {
        ++runs;
        try {
            boost::this_thread::sleep_for(boost::chrono::seconds(60));
        } catch (const boost::thread_interrupted&) {
            return 42;
        }
        return 0;
    }
};

TEST(Actor, StartTwiceLaunchesOneThreadAndStopReturnsTheExitCode)
{
    SleepyActor actor;
    actor.start();
    // A second start on a running actor is expected to do nothing: starts stays at 1.
    actor.start();
    EXPECT_TRUE(actor.running());
    EXPECT_EQ(actor.starts, 1);
    EXPECT_EQ(actor.startThread, std::this_thread::get_id());  // on_start runs in the caller
    actor.stop();
    EXPECT_FALSE(actor.running());
    EXPECT_EQ(actor.runs, 1);
    // 42 shows that stop ended run by interrupting its sleep.
    EXPECT_EQ(actor.exit_code(), 42);
    EXPECT_NO_THROW(actor.rethrow());
}

// Ends by itself once told to through its own flag; its last step checks whether the
// thread was interrupted, as a request on the way out does.
class FinishingActor : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    ~FinishingActor() override { stop(); }
    std::atomic<bool> finish{false}, lastStepInterrupted{false};

protected:
    // The loop uses std sleeps, which are no Boost interruption points, so only the finish flag
    // ends it; the last 20 ms step then records whether an interruption was requested meanwhile.
    int run() override
    {
        while (!finish) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // the last request
        lastStepInterrupted = boost::this_thread::interruption_requested();
        return 7;
    }
};

TEST(Actor, WaitForEndLetsAThreadFinishItsLastStepUninterrupted)
{
    FinishingActor actor;
    actor.start();
    actor.finish = true;
    // Unlike stop, wait_for_end is expected to request no interruption, so the last step sees none
    // and run returns 7.
    actor.wait_for_end();
    EXPECT_FALSE(actor.running());
    EXPECT_FALSE(actor.lastStepInterrupted);
    EXPECT_EQ(actor.exit_code(), 7);
    actor.wait_for_end();  // a stopped actor: nothing to wait for

    actor.finish = false;
    actor.start();  // and it starts again as after stop
    EXPECT_TRUE(actor.running());
    // Set before stop because run watches only this flag; the interruption stop requests cannot
    // break its std sleeps.
    actor.finish = true;
    actor.stop();
    EXPECT_FALSE(actor.running());
}

TEST(Actor, StopOnNeverStartedActorReturnsAtOnce)
{
    SleepyActor actor;
    const auto start = std::chrono::steady_clock::now();
    actor.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // No on_interrupt call for an actor that never ran.
    EXPECT_EQ(actor.interrupts, 0);
}

TEST(Actor, InterruptTwiceCallsTheHookOnceAndRestartClearsTheRequest)
{
    SleepyActor actor;
    actor.start();
    actor.interrupt();
    actor.interrupt();
    // The hook fires once per run however often interrupt is called, and the stop that follows
    // adds no call.
    EXPECT_EQ(actor.interrupts, 1);
    actor.stop();
    EXPECT_EQ(actor.interrupts, 1);
    actor.start();
    EXPECT_FALSE(actor.interruption_requested());
    actor.stop();
    EXPECT_EQ(actor.runs, 2);
    // Two runs and two hook calls: the restart cleared the request, so the second stop's
    // interruption counted again.
    EXPECT_EQ(actor.interrupts, 2);
}

class ThrowingActor : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    ~ThrowingActor() override { stop(); }
    bool fail = true;

protected:
    int run() override
    {
        // An exception leaving run is expected to be kept by the actor rather than lost with the
        // thread.
        if (fail) throw std::out_of_range("boom");
        return 1;
    }
};

TEST(Actor, ExceptionIsStoredUntilTheNextStart)
{
    ThrowingActor actor;
    actor.start();
    std::this_thread::sleep_for(50ms);
    // run has long thrown, yet the actor is expected to report running until stop.
    EXPECT_TRUE(actor.running());  // a dead thread stays started until stopped
    actor.stop();
    EXPECT_THROW(actor.rethrow(), std::out_of_range);
    actor.fail = false;
    actor.start();
    actor.stop();
    // The second start cleared the stored exception, and run's return value 1 became the exit
    // code.
    EXPECT_NO_THROW(actor.rethrow());
    EXPECT_EQ(actor.exit_code(), 1);
}

// The UI-thread policy never interrupts the thread: it polls the request.
class PollingActor : public ostrel::actor<ostrel::ui_thread_actor_impl> {
public:
    ~PollingActor() override { stop(); }
    std::atomic<int> polls{0};

protected:
    // Under this policy nothing wakes a sleep, so run checks interruption_requested every 5 ms and
    // ends at most one sleep after stop asks.
    int run() override
    {
        while (!interruption_requested()) {
            ++polls;
            std::this_thread::sleep_for(5ms);
        }
        return 7;
    }
};

TEST(Actor, UiThreadPolicyEndsWhenTheThreadSeesTheRequest)
{
    PollingActor actor;
    actor.start();
    std::this_thread::sleep_for(30ms);
    actor.stop();
    EXPECT_FALSE(actor.running());
    EXPECT_GT(actor.polls, 0);
    EXPECT_EQ(actor.exit_code(), 7);
}

TEST(Worker, HandsEveryItemToTheHandlerAndStopsWhenTheQueueIsDisabled)
{
    // Capacity 4 is below the 20 items pushed, so the pushing loop must wait on the full queue
    // while the worker drains it.
    ostrel::sync_queue<int> queue(4);
    std::mutex mutex;
    std::vector<int> handled;
    ostrel::worker<ostrel::sync_queue<int>, int> worker(queue, [&](const int& item) {
        std::lock_guard lock(mutex);
        handled.push_back(item);
    });
    worker.start();
    for (int i = 0; i < 20; ++i) queue.push(i);
    // Waits at most 200 × 10 ms = 2 s for all 20 items to reach the handler.
    for (int wait = 0; wait < 200; ++wait) {
        {
            std::lock_guard lock(mutex);
            if (handled.size() == 20) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Disabled before stop, since the worker is expected to end when the queue is disabled; exit
    // code 0 is then checked.
    queue.disable();
    worker.stop();
    EXPECT_EQ(worker.exit_code(), 0);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(handled.size(), 20u);
        // One worker taking items in queue order gives them to the handler in push order.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(handled[i], i);
    }

    // Re-enabled before the restart; whether 99 is handled before the next disable is not checked.
    queue.enable();
    worker.start();  // restartable
    queue.push(99);
    queue.disable();
    worker.stop();
}

}  // namespace
