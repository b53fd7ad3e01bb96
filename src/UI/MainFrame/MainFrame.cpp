#include "Norvane/UI/MainFrame/MainFrame.hpp"

#include "Settings/Config.hpp"
#include "System/ExitCode.hpp"
#include "Utility/Limits.hpp"
#include "HTTP/Abort.hpp"
#include "HTTP/Error.hpp"
#include "Monitoring/DetectedEventManager.hpp"
#include "Monitoring/EventMonitorManager.hpp"
#include "Monitoring/EventSignalReceiver.hpp"
#include "Monitoring/MachineMonitorManager.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/MainFrame/AboutDlg.hpp"
#include "Norvane/UI/EntryWindows/AddEntryWizard.hpp"
#include "Norvane/UI/Desktop/CertificatePrompt.hpp"
#include "Norvane/UI/Desktop/DesktopOpener.hpp"
#include "Norvane/UI/Desktop/GlobalShortcut.hpp"
#include "Norvane/UI/Desktop/LegacyWindowTitles.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/EntryWindows/EntryManagerDlg.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Window/Placement.hpp"
#include "Norvane/UI/MainFrame/PopupMenu.hpp"
#include "Norvane/UI/EventWindows/PopupEventDlg.hpp"
#include "Norvane/UI/EventWindows/EventNotifications.hpp"
#include "Norvane/UI/EventWindows/PopupWindow.hpp"
#include "Norvane/UI/Desktop/QtSoundOutput.hpp"
#include "Norvane/UI/Window/SingleWindow.hpp"
#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"
#include "Norvane/UI/Desktop/TerminationSignals.hpp"
#include "Norvane/UI/MainFrame/TrayStatus.hpp"
#include "Norvane/UI/Window/EventPumping.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "QH/QuillhavenServer.hpp"
#include "System/InstanceLock.hpp"
#include "System/System.hpp"
#include "System/SystemError.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QDate>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <mutex>

namespace UI {

namespace {

std::size_t slot(Window window) { return static_cast<std::size_t>(window); }

// How long the engine's requests may still take once the program ends: enough for a
// machine that answers to take the unsubscriptions, short enough that machines that
// do not answer never hold up the end of the session.
constexpr auto endingRequestLimit = std::chrono::milliseconds(1000);
}  // namespace

// The monitoring engine the main window runs, in the order it is built.
struct MainFrame::Engine {
    Engine(MonitoredEntry::EntryManager& manager, EventNotifications& notifications)
        : queue(static_cast<std::size_t>(std::max(1, Limits::Current().detectedEventQueueSize))),
          detected(manager, queue),
          eventMonitors(manager, queue),
          machineMonitors(manager, &eventMonitors),
          announcements(popups, notifications),
          popupManager(manager, announcements, sound)
    {
        // Without the listener the program still reads every entry at its interval.
        try {
            // On the settings' port, or on a free one when that is taken (the About box says which).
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
    AnnouncementFactory announcements;  // the popups and the desktop's notifications
    QtSoundOutput sound;
    MachineEvent::PopupEventManager popupManager;
    Monitor::EventSignalReceiver* receiver = nullptr;
};

MainFrame::MainFrame(System::InstanceLock& instanceLock, ChannelRequest request)
    : View<QWidget>(nullptr, Qt::Tool), instanceLock_(instanceLock)
{
    setObjectName(QLatin1String(InstanceChannelName));
    // How the program's other windows find the main window.
    setProperty(InstanceChannelName, true);
    if (!instanceLock_.TryTake()) {
        InstanceChannel::Send(request);
        OSTREL_THROW(ApplicationBusy());
    }
    // This instance holds the lock: previews an earlier run left behind are its own. They
    // go before the instance can be found (its channel) or fetch a document.
    System::RemoveTempDirectory();
    try {
        auto& config = Config::Instance();
        config.Load();
        config.MakeProcessWideCopy();
        OnCreate();
    } catch (...) {
        StopEngine();
        DetachView();
        instanceLock_.Release();
        throw;
    }
    // The first start was asked for a window (a desktop entry's action): it opens as
    // the running instance would open it.
    if (request != ChannelRequest::Activate) OnRequest(request);
}

MainFrame::~MainFrame()
{
    StopEngine();
    DetachView();
}

void MainFrame::OnCreate()
{
    // Older window lists read the titles of every window of the program.
    LegacyWindowTitles::Keep();
    tray_ = new SystemTrayIcon(this);
    tray_->Initialize(QApplication::applicationDisplayName());
    tray_->Show(StatusTag::Normal);
    connect(tray_, &SystemTrayIcon::OpenRequested, this, &MainFrame::OnTrayDoubleClick);
    // Windows open on the screen that holds the tray icon.
    Placement::SetTrayLocator([tray = QPointer<SystemTrayIcon>(tray_)] { return tray ? tray->Geometry() : QRect(); });
    Placement::KeepInsideWorkArea();
    // The window the person used last is the one another start brings forward.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        QWidget* active = QApplication::activeWindow();
        if (active && active != this) lastUsed_ = active;
    });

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
    connect(menu_, &PopupMenu::NewestPopupRequested, this, &MainFrame::FocusNewestPopup);
    menu_->SetPopupShown([this] {
        QWidget* popup = engine_ ? engine_->popups.Current() : nullptr;
        return popup && popup->isVisible();
    });
    // The keyboard's way to the newest popup from wherever the person types (Super+N,
    // where no other program holds it).
    shortcut_ = new GlobalShortcut(GlobalShortcut::SuperN, this);
    connect(shortcut_, &GlobalShortcut::Activated, this, &MainFrame::FocusNewestPopup);
    windows_[slot(Window::EntryManager)] = std::make_unique<SingleWindow>([this] {
        auto manager = manager_;
        return MakeEntryManagerDlg(manager_, [manager](QWidget* parent) { OpenAddEntryWizard(parent, manager); });
    });
    windows_[slot(Window::EventLog)] = std::make_unique<SingleWindow>(
        [this] { return MakeEventLogDlg(manager_, engine_ ? &engine_->eventMonitors : nullptr); });
    windows_[slot(Window::About)] = std::make_unique<SingleWindow>([] {
        auto* about = new AboutDlg;
        Placement::AtCorner(about);
        return about;
    });

    StartDesktopNotifications();
    AttachView(manager_);
    StartEngine();
    StartTimers();
    MachineEvent::GetNoticeFlags().dateChangeSeen = false;
    MachineEvent::GetNoticeFlags().lastNoticeDate = 0;

    OnUpdate();

    // The signals are caught before the channel appears: whoever sees the channel may
    // send SIGTERM at once, and it must run the orderly shutdown, not end the process.
    signals_ = new TerminationSignals([this] { Shutdown(); }, this);
    channel_ = new InstanceChannelServer([this](ChannelRequest request) { OnRequest(request); },
                                         [this] {
                                             Shutdown();
                                             if (shutdownDone_) channel_->AnswerClosed();
                                         },
                                         this);
    channel_->Listen();
    FollowTheSession();
}

void MainFrame::LoadData()
{
    OpenCertificates();
    manager_ = std::make_shared<MonitoredEntry::EntryManager>();
    const auto outcome = MonitoredEntry::DataFile::LoadAtStartup(manager_, MonitoredEntry::DataFile::DefaultPath());
    if (outcome == MonitoredEntry::DataFile::StartupLoad::Unreadable) Message::Show(StringId::DataNotLoaded);
}

void MainFrame::StartEngine()
{
    engine_ = std::make_unique<Engine>(*manager_, *notifications_);
    // A popup's event-log button opens the viewer at the popup's event.
    engine_->popups.SetEventLogOpener([this](const ID& entry, const ID& event) { OpenEventInLog(entry, event); });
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

void MainFrame::StopEngine(std::chrono::steady_clock::time_point deadline)
{
    if (!engine_) return;
    HTTP::EndRequestsBy(deadline != std::chrono::steady_clock::time_point{} ? deadline
                                                                           : std::chrono::steady_clock::now() + endingRequestLimit);
    engine_->popupManager.stop();
    engine_->detected.ClearObserver();
    if (engine_->receiver) {
        try {
            engine_->receiver->RemoveObserver(&engine_->eventMonitors);
            engine_->receiver->Stop();
        } catch (...) {
        }
    }
    // No change notice starts a monitor any more; then every monitor is asked to stop at
    // once, so that their ends (the unsubscriptions) run side by side.
    manager_->RemoveObserver(&engine_->machineMonitors);
    manager_->RemoveObserver(&engine_->eventMonitors);
    engine_->machineMonitors.InterruptAll();
    engine_->eventMonitors.InterruptAll();
    engine_->machineMonitors.StopAll();
    engine_->eventMonitors.StopAll();
    // Logs what the monitors queued before they stopped.
    engine_->detected.stop();
    engine_.reset();
    HTTP::ClearRequestDeadline();
}

void MainFrame::StartTimers()
{
    const auto& config = Config::Instance();
    serializeTimer_ = new QTimer(this);
    connect(serializeTimer_, &QTimer::timeout, this, &MainFrame::SaveDataInBackground);
    serializeTimer_->start(config.RegularSerializeIntervalMs());
    noticeTimer_ = new QTimer(this);
    connect(noticeTimer_, &QTimer::timeout, this, &MainFrame::NoticeDisplay);
    noticeTimer_->start(config.RegularNotifyDisplayIntervalMs());
}

void MainFrame::SaveDataFile()
{
    std::lock_guard lock(*saveLock_);
    MonitoredEntry::DataFile::Save(*manager_, MonitoredEntry::DataFile::DefaultPath());
}

bool MainFrame::SaveData()
{
    try {
        SaveDataFile();
        saveFailureShown_ = false;
        return true;
    } catch (...) {
        // A failing periodic save is told once and tried again at the next tick; the
        // ticks go on while the box is open, so it counts as told from the start.
        if (!saveFailureShown_) {
            saveFailureShown_ = true;
            Message::Show(StringId::DataNotSaved, Text::Widen(MonitoredEntry::DataFile::DefaultPath().string()));
        }
        return false;
    }
}

void MainFrame::SaveDataInBackground()
{
    if (shuttingDown_ || (saveJob_ && saveJob_->Running())) return;
    // The save writes the whole file and waits for the disk to have it (fsync): a job,
    // so that a slow or busy disk never holds up the tray and the windows. The lock
    // keeps it apart from the shutdown's save.
    saveJob_ = Job::Start(this, [manager = manager_, lock = saveLock_](JobControl&) {
        std::lock_guard guard(*lock);
        MonitoredEntry::DataFile::Save(*manager, MonitoredEntry::DataFile::DefaultPath());
    });
    connect(saveJob_, &Job::Finished, this, [this](const JobResult& result) {
        if (result.Done()) saveFailureShown_ = false;
        if (!result.Failed() || saveFailureShown_ || shuttingDown_) return;
        saveFailureShown_ = true;
        Message::Tell(nullptr, StringId::DataNotSaved, Text::Widen(MonitoredEntry::DataFile::DefaultPath().string()));
    });
}

void MainFrame::OnUpdate()
{
    if (shuttingDown_) return;
    const TrayStatus status = ReadTrayStatus(*manager_);
    tray_->SetTip(status.tip);
    tray_->SetError(status.error);
    if (status.unread == unread_) return;
    unread_ = status.unread;
    tray_->Change(unread_ ? StatusTag::Unread : StatusTag::Normal);
}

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
    ShowWindow(Window::EventLog, false);
}

QWidget* MainFrame::OpenWindow(Window window) const { return windows_[slot(window)]->Window(); }

void MainFrame::ShowWindow(Window window, bool forced)
{
    if (shuttingDown_) return;
    windows_[slot(window)]->Show(forced);
}

void MainFrame::OnTrayDoubleClick()
{
    if (shuttingDown_) return;
    // A modal window waits for an answer: it comes first.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        BringToFront(modal);
        return;
    }
    MachineEvent::GetNoticeFlags().openInNoticeView = false;
    ShowWindow(Window::EventLog);
}

void MainFrame::OpenEventInLog(const ID& entry, const ID& event)
{
    if (shuttingDown_) return;
    MachineEvent::GetNoticeFlags().openInNoticeView = false;
    ShowWindow(Window::EventLog);
    if (auto* viewer = qobject_cast<EventLogDlg*>(OpenWindow(Window::EventLog))) viewer->ShowEvent(entry, event);
}

void MainFrame::OnRequest(ChannelRequest request)
{
    if (shuttingDown_) return;
    switch (request) {
    case ChannelRequest::Activate:
        BringForward();
        break;
    case ChannelRequest::EventLog:
        OnTrayDoubleClick();
        break;
    case ChannelRequest::EntryManager:
    case ChannelRequest::About:
        if (QWidget* modal = QApplication::activeModalWidget())
            BringToFront(modal);
        else
            ShowWindow(request == ChannelRequest::About ? Window::About : Window::EntryManager);
        break;
    case ChannelRequest::Popup:
        FocusNewestPopup();
        break;
    }
    emit Activated();
}

void MainFrame::BringForward()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        BringToFront(modal);
        return;
    }
    // A popup comes to the front without taking the keyboard, as it showed.
    if (QWidget* popup = engine_ ? engine_->popups.Current() : nullptr; popup && popup->isVisible()) {
        popup->raise();
        return;
    }
    if (lastUsed_ && lastUsed_->isVisible()) {
        BringToFront(lastUsed_);
        return;
    }
    OnTrayDoubleClick();
}

bool MainFrame::FocusNewestPopup()
{
    if (shuttingDown_ || !engine_) return false;
    return engine_->popups.FocusNewest();
}

void MainFrame::OpenLoginPage(ID entry)
{
    std::shared_ptr<MonitoredEntry::Entry> copy;
    {
        std::lock_guard lock(*manager_);
        if (!manager_->GetDB().Contains(entry)) return;
        copy = manager_->GetEntryCopy(entry);
    }
    const MonitoredEntry::MFP mfp = copy->GetProperty().GetMFP();
    const MonitoredEntry::User user = copy->GetProperty().GetUser();
    OpenOnDesktop(
        this, [mfp, user] { return QuillhavenServer(mfp).OpenInBrowser(user, QuillhavenServer::LoginPage); },
        StringId::BrowserNotOpened);
}

void MainFrame::Shutdown()
{
    if (!shuttingDown_) {
        shuttingDown_ = true;
        if (serializeTimer_) serializeTimer_->stop();
        if (noticeTimer_) noticeTimer_->stop();
        // The data file first: what the machines reported is kept, whatever the requests
        // still running do. It is saved again below only if the engine changes something
        // meanwhile (the events still queued, the entries' states).
        savedRevision_ = manager_->Revision();
        try {
            SaveDataFile();
            savedFirst_ = true;
        } catch (...) {
        }
        // One deadline ends every request still running: the windows' jobs and the
        // engine's requests; the popups and the popup manager's thread end with the engine.
        const auto deadline = std::chrono::steady_clock::now() + endingRequestLimit;
        HTTP::EndRequestsBy(deadline);
        Job::KillAll(deadline);
        StopEngine(deadline);
    }
    if (shutdownDone_) return;
    // A window's modal loop (a dialog's exec, a message box) or a wait that pumps events
    // may be running below this call: destroying the windows now would leave that loop
    // inside a deleted window. Every loop is ended instead, and the shutdown completes
    // once the stack is back below the main loop (Application::Run calls Shutdown again
    // there).
    if (QThread::currentThread()->loopLevel() > 1 || EventPumping()) {
        QCoreApplication::exit(0);
        return;
    }
    shutdownDone_ = true;
    for (auto& window : windows_)
        if (window) window->Close();
    if (notifications_) notifications_->CloseWindows();
    DetachView();

    if (!savedFirst_ || manager_->Revision() != savedRevision_) {
        saveFailureShown_ = false;
        if (!SaveData()) emit ExitCodeChosen(ExitCode::DataNotSaved);
    }

    tray_->Hide();
    channel_->StopListening();
    instanceLock_.Release();
    channel_->AnswerClosed();
    if (QThread::currentThread()->loopLevel() > 0) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

}  // namespace UI
