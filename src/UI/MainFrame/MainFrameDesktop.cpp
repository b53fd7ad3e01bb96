// The main window's side of the desktop around it: the desktop's notification service,
// whether a tray host shows the icon, and the session manager.

#include "Norvane/UI/MainFrame/MainFrame.hpp"

#include "Monitoring/NoticeFlags.hpp"
#include "Norvane/UI/Desktop/DesktopNotifications.hpp"
#include "Norvane/UI/Desktop/NotificationStyle.hpp"
#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/EventWindows/EventNotifications.hpp"
#include "Norvane/UI/MainFrame/PopupMenu.hpp"
#include "Settings/Config.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QEvent>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace UI {

namespace {

// How often the program looks again whether a tray host shows its icon (one may start
// after the program, or go).
constexpr int desktopCheckMs = 5000;

// The end of the desktop session as Qt delivers it: the session manager's Die (and any
// quit asked of the application) arrives as a Quit event to the application object.
class QuitWatch : public QObject {
public:
    QuitWatch(std::function<void()> onQuit, QObject* parent) : QObject(parent), onQuit_(std::move(onQuit))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit) return false;
        // The orderly shutdown ends the loops itself; Qt's own handling would first ask
        // every window to close, and a window that declined would keep the program on.
        onQuit_();
        return true;
    }

private:
    std::function<void()> onQuit_;
};

bool WaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

}  // namespace

void MainFrame::StartDesktopNotifications()
{
    NotificationSetting::Load(Config::Instance().NotificationStyle());
    desktop_ = new DesktopNotifications(this);
    EventNotifications::Windows windows;
    windows.eventLog = [this] { OnTrayDoubleClick(); };
    windows.notices = [this] {
        if (shuttingDown_) return;
        MachineEvent::GetNoticeFlags().openInNoticeView = true;
        ShowWindow(Window::EventLog);
        if (auto* viewer = qobject_cast<EventLogDlg*>(OpenWindow(Window::EventLog))) viewer->SwitchView(true);
    };
    notifications_ = new EventNotifications(manager_, *desktop_, std::move(windows), this);
    // Due-date notices: the reminder as a notification where the style says so; the
    // viewer comes up by itself where the popups are in force.
    EventLogDlg::SetNoticeTeller([notifications = QPointer<EventNotifications>(notifications_)](int count, int overdue) {
        if (!notifications) return true;
        const Reach reach = notifications->CurrentReach();
        if (reach.notification) notifications->AnnounceNotices(count, overdue);
        return reach.popup;
    });

    // A host that draws the menu itself gets it exported.
    tray_->ExportMenu(menu_->Menu(), [this] {
        menu_->ConstructSubMenu();
        menu_->EnableWindowItems(QApplication::activeModalWidget() == nullptr);
    });

    CheckDesktop();
    desktopTimer_ = new QTimer(this);
    connect(desktopTimer_, &QTimer::timeout, this, &MainFrame::CheckDesktop);
    desktopTimer_->start(desktopCheckMs);
}

void MainFrame::CheckDesktop()
{
    if (shuttingDown_) return;
    const bool trayHost = QSystemTrayIcon::isSystemTrayAvailable();
    notifications_->SetDesktop(trayHost, WaylandSession());
    // The first look comes at once, when a panel starting beside the program may not
    // be up yet; the person is told only once the next look still finds no host.
    if (!trayHost && !reachTold_ && desktopTimer_) TellHowToReach();
}

void MainFrame::TellHowToReach()
{
    reachTold_ = true;
    auto showLog = [this] {
        if (!shuttingDown_) OnTrayDoubleClick();
    };
    if (!desktop_->Available()) {
        showLog();
        return;
    }
    notifications_->Tell(QString::fromStdWString(LoadString(StringId::ReachSummary)),
                         QString::fromStdWString(LoadString(StringId::ReachBody)),
                         [showLog](bool told) {
                             if (!told) showLog();
                         });
}

void MainFrame::SaveForSession()
{
    if (shuttingDown_) return;
    SaveData();
}

void MainFrame::FollowTheSession()
{
    // A session save, with or without the end of the session, saves the data file and
    // leaves the program running; at the end of the session the manager then ends it
    // (its Die, which Qt turns into a quit; or SIGTERM), which runs the orderly shutdown.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SaveForSession(); });
    new QuitWatch([this] { Shutdown(); }, this);
    // The autostart entry starts the program at every log-in: a session manager that
    // restarted it as well would start a second one. It is asked not to.
    connect(qApp, &QGuiApplication::saveStateRequest, this,
            [](QSessionManager& manager) { manager.setRestartHint(QSessionManager::RestartNever); });
}

}  // namespace UI
