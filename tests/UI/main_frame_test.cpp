// The running instance as other instances reach it through its channel.

#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "QtApplication.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "System/InstanceLock.hpp"
#include "System/SystemError.hpp"

#include "TempDir.hpp"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>

namespace {


class RunningInstance : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
    }
    IsolatedEnvironment env;
    // Every MainFrame in this suite is built on this lock. Another lock with the same name stands
    // for a second instance.
    System::InstanceLock lock{"OsmarkNorvane4"};

    // Runs the event loop until `client` (on another thread) finishes.
    template <class Client>
    auto serve(Client client)
    {
        // The channel call waits for an answer that only this thread's event loop can give, so it
        // runs on another thread while exec() serves it.
        auto result = std::async(std::launch::async, client);
        QTimer poll;
        // Checks every 10 ms whether the client is done and leaves exec() with 0 when it is. The
        // 20 s timer leaves with 1 instead, which fails the expectation.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) QCoreApplication::exit(0);
        });
        poll.start(10);
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the client did not finish";
        return result.get();
    }
};

TEST_F(RunningInstance, ActivateReachesTheRunningWindow)
{
    UI::MainFrame frame(lock);
    EXPECT_TRUE(lock.Held());
    int activations = 0;
    QObject::connect(&frame, &UI::MainFrame::Activated, [&] { ++activations; });
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Activate(); }));
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(frame.ShuttingDown());
    frame.Shutdown();
}

TEST_F(RunningInstance, CloseIsAnsweredOnlyAfterTheLockIsFree)
{
    UI::MainFrame frame(lock);
    std::string lockFile = lock.Path();
    const bool answered = serve([&] {
        // Close returns once it is answered, and the answer must come only after the lock is
        // released, so TryTake right away must succeed.
        const bool closed = UI::InstanceChannel::Close(10000);
        // The answer has arrived: another instance must be able to take the lock now.
        System::InstanceLock other("OsmarkNorvane4");
        return closed && other.TryTake();
    });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(frame.ShuttingDown());
    EXPECT_FALSE(lock.Held());
    // With the frame shut down, nothing answers on the channel within 200 ms.
    EXPECT_FALSE(UI::InstanceChannel::Reachable(200));
}

TEST_F(RunningInstance, SecondMainFrameIsBusy)
{
    System::InstanceLock held("OsmarkNorvane4");
    // The lock is already taken, so constructing a frame throws ApplicationBusy and leaves `lock`
    // unheld.
    ASSERT_TRUE(held.TryTake());
    EXPECT_THROW(UI::MainFrame frame(lock), ApplicationBusy);
    EXPECT_FALSE(lock.Held());
}

}  // namespace

namespace {

TEST_F(RunningInstance, ChannelWordsOpenTheWindowsOfTheMenu)
{
    UI::MainFrame frame(lock);
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Send(UI::ChannelRequest::EntryManager); }));
    // OpenWindow returns null for a window that is not open. The null checks before each request
    // show that a request opens only its own window.
    EXPECT_NE(frame.OpenWindow(UI::Window::EntryManager), nullptr);
    EXPECT_EQ(frame.OpenWindow(UI::Window::EventLog), nullptr);
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Send(UI::ChannelRequest::EventLog); }));
    EXPECT_NE(frame.OpenWindow(UI::Window::EventLog), nullptr);
    EXPECT_EQ(frame.OpenWindow(UI::Window::About), nullptr);
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Send(UI::ChannelRequest::About); }));
    EXPECT_NE(frame.OpenWindow(UI::Window::About), nullptr) << "the About box without any tray";
    frame.Shutdown();
}

TEST_F(RunningInstance, ActivateBringsTheWindowUsedLastBeforeTheViewer)
{
    UI::MainFrame frame(lock);
    frame.ShowWindow(UI::Window::About);
    QWidget* about = frame.OpenWindow(UI::Window::About);
    ASSERT_NE(about, nullptr);
    about->activateWindow();
    QApplication::setActiveWindow(about);
    QCoreApplication::processEvents();
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Activate(); }));
    // With About active last, Activate brings About forward and opens no viewer.
    EXPECT_EQ(frame.OpenWindow(UI::Window::EventLog), nullptr) << "About was used last: it comes forward";

    about->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(serve([] { return UI::InstanceChannel::Activate(); }));
    // Once About is closed, Activate opens the event-log viewer.
    EXPECT_NE(frame.OpenWindow(UI::Window::EventLog), nullptr) << "nothing else open: the viewer";
    frame.Shutdown();
}

}  // namespace
