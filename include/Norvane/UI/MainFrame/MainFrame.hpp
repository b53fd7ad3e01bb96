#pragma once
// The hidden main window: it owns the running system from the moment the program is
// the one running instance until the orderly shutdown — the entry manager loaded from
// the data file, the tray icon and its menu, the timers and the instance channel.

#include "MonitoredEntry/BasicID.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/Window/View.hpp"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <mutex>

class QTimer;

namespace MonitoredEntry {
class EntryManager;
}
namespace System {
class InstanceLock;
}

namespace UI {

class DesktopNotifications;
class EventNotifications;
class GlobalShortcut;
class InstanceChannelServer;
class Job;
class PopupMenu;
class SingleWindow;
class SystemTrayIcon;
class TerminationSignals;

/// The dialogs the tray program opens, one of each at most.
enum class Window { EntryManager, EventLog, About };

class MainFrame : public View<QWidget> {
    Q_OBJECT
public:
    /// Takes the single-instance lock (or sends the running instance `request` and
    /// throws ApplicationBusy), loads the settings, makes the process-wide copy of the
    /// limits and creates the hidden window with everything it runs; then opens the
    /// window `request` names, if any.
    explicit MainFrame(System::InstanceLock& instanceLock, ChannelRequest request = ChannelRequest::Activate);
    ~MainFrame() override;

    /// The orderly shutdown: timers, engine, the data file saved, tray icon removed,
    /// lock released, message loop ended. Runs once; later calls do nothing. Called while
    /// a window's modal loop runs, it ends every loop and completes when called again
    /// from outside the main loop (the application does so when its loop has returned).
    void Shutdown();
    bool ShuttingDown() const { return shuttingDown_; }

    /// Saves the data file now, on the calling thread (the shutdown); false (after
    /// telling the person once) when it failed.
    bool SaveData();
    /// The periodic save: the data file is written by a job, off the GUI thread; a
    /// failure is told once (until a save succeeds again). Nothing starts while the
    /// previous save still runs or once the shutdown has begun.
    void SaveDataInBackground();
    /// Gives the keyboard to the newest popup on screen (the tray menu's item, Super+N,
    /// "norvane4 --popup"); false when none is shown.
    bool FocusNewestPopup();

    const std::shared_ptr<MonitoredEntry::EntryManager>& Manager() const { return manager_; }
    SystemTrayIcon& Tray() const { return *tray_; }
    PopupMenu& Menu() const { return *menu_; }
    /// The dialog if it is open.
    QWidget* OpenWindow(Window window) const;
    /// Shows a dialog: forced (menu, double-click) or on notice (the notice display).
    void ShowWindow(Window window, bool forced = true);
    /// One tick of the notice display timer.
    void NoticeDisplay();
    /// The events told through the desktop's notifications (with their server).
    EventNotifications& Notifications() const { return *notifications_; }
    /// The session manager asked to save (a checkpoint, or the end of the session):
    /// the data file is saved and the program runs on; the end itself comes as a quit.
    void SaveForSession();

    /// What another start asked for through the instance channel.
    void OnRequest(ChannelRequest request);

public slots:
    /// The tray icon's click or double-click: the event log viewer, in its event view
    /// (while a modal window is open, that window comes forward instead). Other
    /// windows of the program (the popup's event-log button) call it by name.
    void OnTrayDoubleClick();

signals:
    /// Another instance asked this one to come forward (the tray double-click action).
    void Activated();
    /// The shutdown could not save the data file: the process ends with this code.
    void ExitCodeChosen(int code);

protected:
    /// The unread check: the tray shows whether any event is unread.
    void OnUpdate() override;

private:
    void OnCreate();
    void BringForward();
    void LoadData();
    void StartEngine();
    /// Ends the engine; its requests still running end by `deadline` (none given: a
    /// short limit from now).
    void StopEngine(std::chrono::steady_clock::time_point deadline = {});
    void StartTimers();
    /// The machine's login page in the browser, opened by a job.
    void OpenLoginPage(ID entry);
    // The desktop around the program (MainFrameDesktop.cpp): its notifications, the
    // tray host or its absence, the session manager.
    void StartDesktopNotifications();
    void CheckDesktop();
    void TellHowToReach();
    void FollowTheSession();
    /// Writes the data file under the save lock (one save at a time, whoever starts it).
    void SaveDataFile();
    /// The event log viewer at one event (a popup's event-log button).
    void OpenEventInLog(const ID& entry, const ID& event);

    struct Engine;

    System::InstanceLock& instanceLock_;
    std::shared_ptr<MonitoredEntry::EntryManager> manager_;
    SystemTrayIcon* tray_ = nullptr;
    PopupMenu* menu_ = nullptr;
    InstanceChannelServer* channel_ = nullptr;
    TerminationSignals* signals_ = nullptr;
    DesktopNotifications* desktop_ = nullptr;
    EventNotifications* notifications_ = nullptr;
    QTimer* desktopTimer_ = nullptr;
    bool reachTold_ = false;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<SingleWindow> windows_[3];
    QTimer* serializeTimer_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
    GlobalShortcut* shortcut_ = nullptr;
    QPointer<Job> saveJob_;                                       // the periodic save while it runs
    std::shared_ptr<std::mutex> saveLock_ = std::make_shared<std::mutex>();
    QPointer<QWidget> lastUsed_;  // the window of ours that last had the keyboard
    bool unread_ = false;
    bool saveFailureShown_ = false;
    bool shuttingDown_ = false;
    bool shutdownDone_ = false;
    unsigned long savedRevision_ = 0;  // the entries' revision the shutdown saved first
    bool savedFirst_ = false;
};

}  // namespace UI
