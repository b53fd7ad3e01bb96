/*
 * The hidden tool window that runs the program from the tray. It takes the single-instance lock,
 * loads the settings and the data file, and builds the tray icon, its menu and three windows that
 * are made on demand. It then starts the monitoring engine and two timers. The Engine struct holds
 * the event queue, detection, monitor managers, popups and sound; StartEngine links them as
 * observers, and StopEngine unlinks and destroys them. Shutdown can come from the menu,
 * termination signals, the instance channel or the session's end. It stops the program once and
 * completes only outside nested event loops.
 */
#include "Norvane/UI/MainFrame.hpp"

#include "Application/Config.hpp"
#include "Application/ExitCode.hpp"
#include "Application/Limits.hpp"
#include "HTTP/Error.hpp"
#include "Monitoring/DetectedEventManager.hpp"
#include "Monitoring/EventMonitorManager.hpp"
#include "Monitoring/EventSignalReceiver.hpp"
#include "Monitoring/MachineMonitorManager.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/AboutDlg.hpp"
#include "Norvane/UI/AddEntryWizard.hpp"
#include "Norvane/UI/EntryConfigSheet.hpp"
#include "Norvane/UI/EntryManagerDlg.hpp"
#include "Norvane/UI/EventLogDlg.hpp"
#include "Norvane/UI/EventPumping.hpp"
#include "Norvane/UI/InstanceChannel.hpp"
#include "Norvane/UI/Message.hpp"
#include "Norvane/UI/PopupMenu.hpp"
#include "Norvane/UI/PopupWindow.hpp"
#include "Norvane/UI/QtSoundOutput.hpp"
#include "Norvane/UI/SingleWindow.hpp"
#include "Norvane/UI/SystemTrayIcon.hpp"
#include "Norvane/UI/TerminationSignals.hpp"
#include "QH/QuillhavenServer.hpp"
#include "System/InstanceLock.hpp"
#include "System/SystemError.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QDate>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace UI {

namespace {
// The page a Login item opens: the machine's login page for the user.
constexpr int loginPageMode = 3;

std::size_t slot(Window window) { return static_cast<std::size_t>(window); }
}  // namespace

// The monitoring engine the main window runs, in the order it is built.
struct MainFrame::Engine {
    // The queue always gets at least one slot: a configured size of 0 or less gives a queue of 1.
    // Members are built in declaration order, so queue exists before detected and eventMonitors
    // take it, and popups and sound exist before popupManager takes them.
    explicit Engine(MonitoredEntry::EntryManager& manager)
        : queue(static_cast<std::size_t>(std::max(1, Limits::Current().detectedEventQueueSize))),
          detected(manager, queue),
          eventMonitors(manager, queue),
          machineMonitors(manager),
          popupManager(manager, popups, sound)
    {
        // Without the listener the program still reads every entry at its interval.
        try {
            // If Instance() throws, receiver stays null, and every later use checks for that.
            receiver = &Monitor::EventSignalReceiver::Instance();
        } catch (const std::exception&) {
            receiver = nullptr;
        }
    }

    MachineEvent::DetectedEventQueue queue;
    MachineEvent::DetectedEventManager detected;
    Monitor::EventMonitorManager eventMonitors;
    Monitor::MachineMonitorManager machineMonitors;
    PopupWindowFactory popups;
    QtSoundOutput sound;
    MachineEvent::PopupEventManager popupManager;
    Monitor::EventSignalReceiver* receiver = nullptr;
};

MainFrame::MainFrame(System::InstanceLock& instanceLock)
    : View<QWidget>(nullptr, Qt::Tool), instanceLock_(instanceLock)
{
    setObjectName(QLatin1String(InstanceChannelName));
    // How the program's other windows find the main window.
    setProperty(InstanceChannelName, true);
    // When another instance holds the lock, that instance is activated and this construction fails
    // with ApplicationBusy.
    if (!instanceLock_.TryTake()) {
        InstanceChannel::Activate();
        OSTREL_THROW(ApplicationBusy());
    }
    try {
        auto& config = Config::Instance();
        config.Load();
        config.MakeProcessWideCopy();
        OnCreate();
    } catch (...) {
        // Whatever had started is undone, and the lock is released so a later start can take it.
        // StopEngine returns at once if the failure came before the engine existed.
        StopEngine();
        DetachView();
        instanceLock_.Release();
        throw;
    }
}

MainFrame::~MainFrame()
{
    // If Shutdown already ran, StopEngine finds no engine and does nothing.
    StopEngine();
    DetachView();
}

void MainFrame::OnCreate()
{
    tray_ = new SystemTrayIcon(this);
    tray_->Initialize(QApplication::applicationDisplayName());
    tray_->Show(StatusTag::Normal);
    connect(tray_, &SystemTrayIcon::DoubleClicked, this, &MainFrame::OnTrayDoubleClick);

    // The data is loaded before the menu is built, because the menu is given manager_.
    LoadData();

    menu_ = new PopupMenu(manager_, this);
    connect(tray_, &SystemTrayIcon::MenuRequested, menu_, &PopupMenu::Popup);
    connect(menu_, &PopupMenu::ExitRequested, this, &MainFrame::Shutdown);
    connect(menu_, &PopupMenu::LoginRequested, this, &MainFrame::OpenLoginPage);
    connect(menu_, &PopupMenu::SettingsRequested, this, [this] { ShowWindow(Window::EntryManager); });
    connect(menu_, &PopupMenu::AboutRequested, this, [this] { ShowWindow(Window::About); });
    connect(menu_, &PopupMenu::EventLogRequested, this, [this] {
        MachineEvent::GetNoticeFlags().openInNoticeView = false;
        ShowWindow(Window::EventLog);
    });
    // Each SingleWindow gets a factory that builds its window when it is first shown. The
    // add-entry callback keeps its own shared_ptr copy of the manager rather than reaching back
    // through this.
    windows_[slot(Window::EntryManager)] = std::make_unique<SingleWindow>([this] {
        auto manager = manager_;
        return MakeEntryManagerDlg(manager_, [manager](QWidget* parent) {
            try {
                RunAddEntryWizard(parent, manager);
            } catch (const std::exception& error) {
                // The store refused the entry after the wizard's own checks (it changed meanwhile).
                ReportHandlerFailure("add entry", error);
            }
        });
    });
    windows_[slot(Window::EventLog)] = std::make_unique<SingleWindow>(
        [this] { return MakeEventLogDlg(manager_, engine_ ? &engine_->eventMonitors : nullptr); });
    windows_[slot(Window::About)] = std::make_unique<SingleWindow>([] {
        auto* about = new AboutDlg;
        MoveToWorkAreaCorner(about);
        return about;
    });

    AttachView(manager_);
    StartEngine();
    StartTimers();
    // With lastNoticeDate reset to 0 and dateChangeSeen false, the first NoticeDisplay tick that
    // finds entries can treat today as a new day and mark the daily notice due.
    MachineEvent::GetNoticeFlags().dateChangeSeen = false;
    MachineEvent::GetNoticeFlags().lastNoticeDate = 0;

    // The signals are caught before the channel appears: whoever sees the channel may
    // send SIGTERM at once, and it must run the orderly shutdown, not end the process.
    signals_ = new TerminationSignals([this] { Shutdown(); }, this);
    channel_ = new InstanceChannelServer([this] { OnActivate(); },
                                         [this] {
                                             Shutdown();
                                             // Inside a nested loop, Shutdown defers itself and
                                             // returns before finishing. The close request is
                                             // answered here only if the shutdown completed;
                                             // otherwise the deferred Shutdown answers it at its
                                             // end.
                                             if (shutdownDone_) channel_->AnswerClosed();
                                         },
                                         this);
    channel_->Listen();
    // The end of the desktop session runs the same orderly shutdown.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { Shutdown(); });
}

void MainFrame::LoadData()
{
    manager_ = std::make_shared<MonitoredEntry::EntryManager>();
    const auto outcome = MonitoredEntry::DataFile::LoadAtStartup(manager_, MonitoredEntry::DataFile::DefaultPath());
    // Outcomes other than Unreadable pass silently. After an unreadable file, the program still
    // runs with whatever manager_ holds.
    if (outcome == MonitoredEntry::DataFile::StartupLoad::Unreadable) Message::Show(StringId::DataNotLoaded);
}

void MainFrame::StartEngine()
{
    // Every observer is hooked up before any thread starts. popupManager becomes detected's
    // observer, and starts, before detected starts feeding it.
    engine_ = std::make_unique<Engine>(*manager_);
    manager_->AddObserver(&engine_->machineMonitors);
    manager_->AddObserver(&engine_->eventMonitors);
    engine_->detected.SetObserver(&engine_->popupManager);
    if (engine_->receiver) {
        engine_->receiver->AddObserver(&engine_->eventMonitors);
        engine_->receiver->Start();
    }
    engine_->popupManager.start();
    engine_->detected.start();
}

void MainFrame::StopEngine()
{
    // Returning when there is no engine makes this safe to call twice, from the destructor after
    // Shutdown, or from the constructor's catch before StartEngine.
    if (!engine_) return;
    // Teardown runs roughly in reverse order: the popup consumer first, then the receiver, the
    // monitors and finally detected, before the engine's members are destroyed.
    engine_->popupManager.stop();
    engine_->detected.ClearObserver();
    if (engine_->receiver) {
        // Receiver errors are swallowed so the rest of the teardown still runs; this path also
        // runs from the destructor.
        try {
            engine_->receiver->RemoveObserver(&engine_->eventMonitors);
            engine_->receiver->Stop();
        } catch (...) {
        }
    }
    // Each manager's monitors are stopped before the manager stops observing manager_.
    engine_->machineMonitors.StopAll();
    manager_->RemoveObserver(&engine_->machineMonitors);
    engine_->eventMonitors.StopAll();
    manager_->RemoveObserver(&engine_->eventMonitors);
    engine_->detected.stop();
    engine_.reset();
}

void MainFrame::StartTimers()
{
    const auto& config = Config::Instance();
    serializeTimer_ = new QTimer(this);
    connect(serializeTimer_, &QTimer::timeout, this, &MainFrame::SaveData);
    // Both intervals come from Config, which the constructor loaded before OnCreate.
    serializeTimer_->start(config.RegularSerializeIntervalMs());
    noticeTimer_ = new QTimer(this);
    connect(noticeTimer_, &QTimer::timeout, this, &MainFrame::NoticeDisplay);
    noticeTimer_->start(config.RegularNotifyDisplayIntervalMs());
}

bool MainFrame::SaveData()
{
    try {
        MonitoredEntry::DataFile::Save(*manager_, MonitoredEntry::DataFile::DefaultPath());
        // Success resets the flag, so the next failure is shown again.
        saveFailureShown_ = false;
        return true;
    } catch (...) {
        // A failing periodic save is told once and tried again at the next tick; the
        // ticks go on while the box is open, so it counts as told from the start.
        if (!saveFailureShown_) {
            saveFailureShown_ = true;
            Message::Show(StringId::DataNotSaved);
        }
        return false;
    }
}

void MainFrame::OnUpdate()
{
    if (shuttingDown_) return;
    bool unread = false;
    {
        std::lock_guard lock(*manager_);
        // The manager is locked only to count the unread entries.
        unread = manager_->GetDB().CountUnread() > 0;
    }
    // The tray changes only when the unread state flips. Going from 0 unread to 2 switches it to
    // Unread once, and a later change from 2 to 3 does nothing.
    if (unread == unread_) return;
    unread_ = unread;
    tray_->Change(unread ? StatusTag::Unread : StatusTag::Normal);
}

// Decides under the manager's lock whether the event log opens by itself. With no entries, nothing
// happens. A new day not yet seen marks the daily notice due; on other days a notice must have
// been requested. A pending overdue notice then comes first; without one, only a due daily notice
// continues.
void MainFrame::NoticeDisplay()
{
    if (shuttingDown_) return;
    auto& flags = MachineEvent::GetNoticeFlags();
    {
        std::lock_guard lock(*manager_);
        if (manager_->GetDB().Count() == 0) return;
        const QDate today = QDate::currentDate();
        if (MachineEvent::NoticeFlags::PackDate(today.year(), today.month(), today.day()) != flags.lastNoticeDate &&
            !flags.dateChangeSeen) {
            flags.dateChangeSeen = true;
            flags.dailyNoticeDue = true;
        } else if (!flags.noticeRequested) {
            return;
        }
        flags.noticeRequested = false;
        if (flags.overduePending) {
            flags.overduePending = false;
            flags.overdueNoticeDue = true;
        } else if (!flags.dailyNoticeDue) {
            return;
        }
        flags.openInNoticeView = true;
    }
    // The window opens after the lock_guard's scope has ended, so the manager is not held while
    // the log is built or shown.
    ShowWindow(Window::EventLog, false);
}

QWidget* MainFrame::OpenWindow(Window window) const { return windows_[slot(window)]->Window(); }

void MainFrame::ShowWindow(Window window, bool forced)
{
    // Once shutdown has begun, no window opens any more.
    if (shuttingDown_) return;
    windows_[slot(window)]->Show(forced);
}

void MainFrame::OnTrayDoubleClick()
{
    if (shuttingDown_) return;
    MachineEvent::GetNoticeFlags().openInNoticeView = false;
    ShowWindow(Window::EventLog);
}

void MainFrame::OnActivate()
{
    if (shuttingDown_) return;
    // An open window of ours comes to the front; otherwise the tray's double-click action.
    if (QWidget* window = QApplication::activeModalWidget()) {
        window->raise();
        window->activateWindow();
    } else {
        OnTrayDoubleClick();
    }
    // Activated is emitted in both cases, including when only a modal window was raised.
    emit Activated();
}

void MainFrame::OpenLoginPage(ID entry)
{
    // The entry is copied under the lock, and the server is contacted outside it, so a slow HTTP
    // request never holds the manager. An entry removed in the meantime is ignored.
    std::shared_ptr<MonitoredEntry::Entry> copy;
    {
        std::lock_guard lock(*manager_);
        if (!manager_->GetDB().Contains(entry)) return;
        copy = manager_->GetEntryCopy(entry);
    }
    try {
        QuillhavenServer server(copy->GetProperty().GetMFP());
        server.OpenInBrowser(copy->GetProperty().GetUser(), loginPageMode);
    } catch (const HTTP::Error&) {
        // Only HTTP errors are reported here; any other exception goes on to the caller.
        Message::Show(StringId::CommunicationError);
    }
}

void MainFrame::Shutdown()
{
    // Shutdown may be called many times, from any of its sources. The first call stops both
    // timers, and the rest below runs once, on the first call made outside nested loops.
    if (!shuttingDown_) {
        shuttingDown_ = true;
        if (serializeTimer_) serializeTimer_->stop();
        if (noticeTimer_) noticeTimer_->stop();
    }
    if (shutdownDone_) return;
    // A window's modal loop (a dialog's exec, a message box, a file dialog) or a wait that
    // pumps events may be running below this call: destroying the windows now would leave
    // that loop inside a deleted window. Every loop is ended instead, and the shutdown
    // completes once the stack is back below the main loop (Application::Run calls
    // Shutdown again there).
    if (QThread::currentThread()->loopLevel() > 1 || EventPumping()) {
        QCoreApplication::exit(0);
        return;
    }
    shutdownDone_ = true;
    for (auto& window : windows_)
        if (window) window->Close();
    StopEngine();
    DetachView();

    // The flag is reset so a failure of the final save is always shown, even if a periodic failure
    // was already reported. A failed save also sets the DataNotSaved exit code.
    saveFailureShown_ = false;
    if (!SaveData()) emit ExitCodeChosen(ExitCode::DataNotSaved);

    tray_->Hide();
    channel_->StopListening();
    // The lock is released before AnswerClosed, so whoever receives the answer finds it free.
    instanceLock_.Release();
    channel_->AnswerClosed();
    // Inside the main loop, exit is queued for the next turn so that this call returns first. At
    // loop level 0 there is no loop left to end.
    if (QThread::currentThread()->loopLevel() > 0) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

}  // namespace UI
