// The hand-over of work from other threads to the GUI thread: it runs there, in the
// order posted; work for an object deleted meanwhile is dropped; a caller that waits is
// released once its work ran, or when the application object goes first. Run it under
// TSan too: every hand-over here must be visible to the thread checker.

#include "Norvane/UI/Window/GuiThread.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

class GuiThreadTest : public ::testing::Test {
protected:
    // Runs the event loop until `done` holds, 10 s at most.
    static void ProcessUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    int argc = 1;
    char name[16] = "gui_thread_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
};

TEST_F(GuiThreadTest, WorkFromOtherThreadsRunsOnTheGuiThreadInTheOrderPosted)
{
    // Both written by the GUI thread only.
    std::vector<int> order;
    bool elsewhere = false;
    const auto gui = std::this_thread::get_id();
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            UI::GuiThread::Post([&, i] {
                order.push_back(i);
                elsewhere = elsewhere || std::this_thread::get_id() != gui;
            });
    });
    ProcessUntil([&] { return order.size() == 200; });
    worker.join();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(elsewhere);
}

TEST_F(GuiThreadTest, WorkForAnObjectDeletedMeanwhileIsDropped)
{
    auto* gone = new QObject;
    QObject kept;
    bool ranForGone = false, ranForKept = false;
    std::thread([&] {
        UI::GuiThread::Post(gone, [&] { ranForGone = true; });
        UI::GuiThread::Post(&kept, [&] { ranForKept = true; });
    }).join();
    delete gone;
    ProcessUntil([&] { return ranForKept; });
    EXPECT_TRUE(ranForKept);
    EXPECT_FALSE(ranForGone);
}

// Work that opens a modal window runs an event loop of its own; work handed over
// meanwhile (a change notice while a question is open) runs in that loop.
TEST_F(GuiThreadTest, WorkHandedOverWhileQueuedWorkRunsAModalLoopRunsInThatLoop)
{
    bool innerRan = false, outerEnded = false;
    UI::GuiThread::Post([&] {
        std::thread([&] { UI::GuiThread::Post([&] { innerRan = true; }); }).join();
        QEventLoop modal;
        QTimer::singleShot(10000, &modal, &QEventLoop::quit);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &modal, [&] {
            if (innerRan) modal.quit();
        });
        check.start(10);
        modal.exec();
        outerEnded = true;
    });
    ProcessUntil([&] { return outerEnded; });
    EXPECT_TRUE(innerRan);
}

// Work queued behind it before the modal loop started does not wait for the loop to end.
TEST_F(GuiThreadTest, WorkQueuedBeforeAModalLoopStartsRunsInThatLoop)
{
    bool modalOpen = false, behindRanInLoop = false, outerEnded = false;
    std::thread([&] {
        UI::GuiThread::Post([&] {
            modalOpen = true;
            QEventLoop modal;
            QTimer::singleShot(10000, &modal, &QEventLoop::quit);
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, &modal, [&] {
                if (behindRanInLoop) modal.quit();
            });
            check.start(10);
            modal.exec();
            modalOpen = false;
            outerEnded = true;
        });
        UI::GuiThread::Post([&] { behindRanInLoop = modalOpen; });
    }).join();
    ProcessUntil([&] { return outerEnded; });
    EXPECT_TRUE(behindRanInLoop);
}

TEST_F(GuiThreadTest, AWaitingCallerIsReleasedOnceItsWorkRan)
{
    QObject context;
    bool ran = false;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        UI::GuiThread::Run(&context, [&] { ran = true; });
        returned = true;
    });
    ProcessUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_TRUE(ran);
}

TEST_F(GuiThreadTest, AWaitingCallerIsReleasedWhenTheApplicationGoesFirst)
{
    QObject context;
    bool ran = false;
    std::atomic<bool> calling{false};
    std::thread worker([&] {
        calling = true;
        UI::GuiThread::Run(&context, [&] { ran = true; });
    });
    while (!calling) std::this_thread::yield();
    // Gives the call time to be queued; had it not been, it returns at once instead.
    // Either way it must return without its work, or the join below never ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    app.reset();
    worker.join();
    EXPECT_FALSE(ran);
}

TEST_F(GuiThreadTest, PostedFromTheGuiThreadItselfTheWorkWaitsForTheEventLoop)
{
    bool ran = false;
    UI::GuiThread::Post([&] { ran = true; });
    EXPECT_FALSE(ran);
    ProcessUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

}  // namespace
