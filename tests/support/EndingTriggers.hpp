#pragma once
// The ways a running program is asked to end, as the tests of the shutdown fire them
// at a MainFrame in this process: the menu's Exit, SIGTERM, the end of the desktop
// session and the instance channel's `close`. Header-only.

#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "Norvane/UI/MainFrame/PopupMenu.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QTimer>

#include <csignal>
#include <functional>
#include <future>
#include <optional>

namespace EndingTriggers {

enum class Trigger { Exit, Sigterm, ChannelClose, SessionEnd };

inline const Trigger All[] = {Trigger::Exit, Trigger::Sigterm, Trigger::ChannelClose, Trigger::SessionEnd};

inline const char* Name(Trigger trigger)
{
    switch (trigger) {
    case Trigger::Exit: return "Exit";
    case Trigger::Sigterm: return "SIGTERM";
    case Trigger::ChannelClose: return "close";
    case Trigger::SessionEnd: return "session end";
    }
    return "";
}

/// The session manager's request to save (a checkpoint, or the first step of the end).
inline void SaveSession()
{
    const QMetaMethod signal = QMetaMethod::fromSignal(&QGuiApplication::commitDataRequest);
    // Only the main window listens, and it does not look at the manager.
    void* manager = nullptr;
    void* arguments[] = {nullptr, &manager};
    QMetaObject::activate(qApp, signal.methodIndex(), arguments);
}

/// The desktop session's end as the session manager announces it: the save, then its Die,
/// which Qt delivers as a quit of the application.
inline void EndSession()
{
    SaveSession();
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
}

/// Runs the program's loop with `step` every few milliseconds until the loop ends (7 when
/// `limit` passes first), then completes the shutdown as Application::Run does. The loop's
/// result.
inline int RunProgram(UI::MainFrame& frame, const std::function<void()>& step, int limitMs)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, step);
    poll.start(5);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(limitMs);
    const int result = QCoreApplication::exec();
    poll.stop();
    watchdog.stop();
    frame.Shutdown();
    return result;
}

/// Fires `trigger` at `frame`; the channel's `close` answers in `closeAnswer` later.
inline void Fire(Trigger trigger, UI::MainFrame& frame, std::optional<std::future<bool>>& closeAnswer)
{
    switch (trigger) {
    case Trigger::Exit: emit frame.Menu().ExitRequested(); break;
    case Trigger::Sigterm: ::raise(SIGTERM); break;
    case Trigger::ChannelClose:
        closeAnswer = std::async(std::launch::async, [] { return UI::InstanceChannel::Close(10000); });
        break;
    case Trigger::SessionEnd: EndSession(); break;
    }
}

}  // namespace EndingTriggers
