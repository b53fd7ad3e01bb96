// The running tray program: data file, tray icon, menu and shutdown.

#include "MonitoredEntry/DataFile.hpp"
#include "QtApplication.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/MainFrame/PopupMenu.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"
#include "Norvane/UI/MainFrame/TrayStatus.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "System/InstanceLock.hpp"
#include "System/System.hpp"
#include "Utility/Text.hpp"

#include "Fixtures.hpp"
#include "TempDir.hpp"

// After the fixtures, whose names are those of the entry model.
#include "Settings/Config.hpp"
#include "Utility/Limits.hpp"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace fs = boost::filesystem;
using namespace MonitoredEntry;

namespace {


// Records every text shown or asked, in order, and answers every question with yes; tests count
// and read `shown` to see which boxes the program raised.
class RecordedMessages : public UI::MessageService {
public:
    std::vector<std::wstring> shown;
    void Show(const std::wstring& text, UI::MessageIcon) override { shown.push_back(text); }
    bool Ask(const std::wstring& text) override
    {
        shown.push_back(text);
        return true;
    }
};

// Members are initialised in declaration order, so `dataFile` is derived from the isolated
// environment after it exists, and the lock is made within that environment.
class TrayProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
    }
    // gtest creates a fresh fixture for each test, so each test installs a recorder of its own
    // with an empty `shown`.
    void SetUp() override { UI::Message::SetService(messages); }
    void TearDown() override { UI::Message::SetService(nullptr); }

    // Lets queued change notices reach the window.
    template <class Condition>
    bool spinUntil(Condition condition)
    {
        // Polls for up to 10 seconds, each pass handling events for up to 20 ms and then sleeping
        // 5 ms; a condition already true returns true without processing events, and the deadline
        // gives false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    IsolatedEnvironment env;
    fs::path dataFile = env.dataDirectory() / "data.dat";
    std::shared_ptr<RecordedMessages> messages = std::make_shared<RecordedMessages>();
    System::InstanceLock lock{"OsmarkNorvane4"};
};

// One committed transaction per entry; the machine's name is replaced only when `name` is not
// empty, otherwise the fixture's default name stays.
ID addEntry(EntryManager& manager, const std::wstring& host, bool monitoring, const std::wstring& name = L"")
{
    EntryManager::Transaction t(manager);
    auto property = TestData::Property(host, monitoring);
    auto mfp = property.GetMFP();
    if (!name.empty()) mfp.SetName(name);
    property.SetMFP(mfp);
    const ID id = t.Append(property);
    t.Commit();
    return id;
}

TEST_F(TrayProgram, TrayIconFollowsTheUnreadEvents)
{
    UI::MainFrame frame(lock);
    auto& manager = *frame.Manager();
    EXPECT_TRUE(frame.Tray().Shown());
    EXPECT_EQ(frame.Tray().Status(), UI::StatusTag::Normal);

    const ID entryId = addEntry(manager, L"mfp1", true);
    ID eventId;
    {
        EntryManager::Transaction t(manager);
        auto entry = t.GetEntryCopy(entryId);
        auto log = entry->GetEventLog();
        eventId = log.Append(TestData::MakeEvent(L"scan"));
        entry->SetEventLog(log);
        t.SetEntry(entry);
        t.Commit();
    }
    // The tray status changes through queued notices, so the test spins the loop until it turns to
    // Unread rather than checking at once.
    EXPECT_TRUE(spinUntil([&] { return frame.Tray().Status() == UI::StatusTag::Unread; }));

    // Marking the only event read must bring the status back to Normal, again through the event
    // loop.
    MachineEvent::PopupEventManager::MarkRead(manager, entryId, eventId);
    EXPECT_TRUE(spinUntil([&] { return frame.Tray().Status() == UI::StatusTag::Normal; }));
    frame.Shutdown();
    // Shutdown must take the tray icon down.
    EXPECT_FALSE(frame.Tray().Shown());
}

TEST_F(TrayProgram, LoginMenuListsMonitoredEntriesWithLiteralAmpersands)
{
    UI::MainFrame frame(lock);
    auto& manager = *frame.Manager();
    // The ampersand in this name must come through as a literal character in the menu.
    const ID first = addEntry(manager, L"mfp-a", true, L"R&D 複合機");
    addEntry(manager, L"mfp-b", false, L"Off");
    const ID third = addEntry(manager, L"mfp-c", true);

    frame.Menu().ConstructSubMenu();
    const auto actions = frame.Menu().LoginMenu()->actions();
    // Only monitored entries are listed, so the unmonitored second entry is left out and two
    // actions remain, in the order the entries were added.
    ASSERT_EQ(actions.size(), 2);
    // QAction text treats a single & as a mnemonic marker, so the name's & must appear doubled to
    // show as itself.
    EXPECT_EQ(actions[0]->text(), QString::fromStdWString(L"R&&D 複合機"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("mfp-c"));
    EXPECT_EQ(frame.Menu().LoginEntries(), (std::vector<ID>{first, third}));

    const auto top = frame.Menu().Menu()->actions();
    // Seven top-level actions, the login submenu's action at index 3 and a separator at index 4;
    // indices 1 and 5 are not checked here.
    ASSERT_EQ(top.size(), 7);
    EXPECT_EQ(top[0]->text(), QString::fromStdWString(L"設定(&S)..."));
    EXPECT_EQ(top[2]->text(), QString::fromStdWString(L"最新のポップアップ(&P)"));
    EXPECT_EQ(top[3]->menu(), frame.Menu().LoginMenu());
    EXPECT_TRUE(top[4]->isSeparator());
    EXPECT_EQ(top[6]->text(), QString::fromStdWString(L"終了(&E)"));
    frame.Shutdown();
}

TEST_F(TrayProgram, TheAboutBoxSaysWhenTheListenerTookAnotherPortThanTheSettingsName)
{
    UI::MainFrame frame(lock);
    // As the listener leaves the limits when another program holds the settings' port.
    const int configured = ::Config::Instance().Port();
    // The later tests' windows listen where the settings say again.
    struct Restore {
        Limits::Values saved;
        ~Restore() { Limits::Set(saved); }
    } restore{Limits::Current()};
    Limits::Values values = Limits::Current();
    // Picks a listener port other than the configured one: 50000, or 50001 when the settings
    // already name 50000.
    values.listenPort = configured == 50000 ? 50001 : 50000;
    Limits::Set(values);
    frame.ShowWindow(UI::Window::About);
    QWidget* about = frame.OpenWindow(UI::Window::About);
    ASSERT_NE(about, nullptr);
    // The label named 2060 must show the port actually taken and then the configured port as the
    // one in use.
    EXPECT_EQ(about->findChild<QLabel*>("2060")->text(),
              QStringLiteral("受信ポート：%1（設定のポート %2 は使用中です）").arg(values.listenPort).arg(configured));
    frame.Shutdown();
}

TEST_F(TrayProgram, ShutdownSavesTheDataFileThatTheNextStartLoads)
{
    {
        UI::MainFrame frame(lock);
        addEntry(*frame.Manager(), L"saved-host", true);
        frame.Shutdown();
        EXPECT_FALSE(lock.Held());
    }
    ASSERT_TRUE(fs::exists(dataFile));
    // Masking with 0777 keeps only the permission bits, which must be owner read and write alone,
    // that is 0600.
    EXPECT_EQ(fs::status(dataFile).permissions() & 0777, fs::owner_read | fs::owner_write);

    // The same lock object is taken again, which works only because the first frame's shutdown
    // released it.
    UI::MainFrame again(lock);
    std::lock_guard guard(*again.Manager());
    ASSERT_EQ(again.Manager()->GetDB().Count(), 1u);
    EXPECT_EQ(again.Manager()->GetDB().GetEntryList().front()->GetProperty().GetMFP().GetHost(), L"saved-host");
    // A clean save and load raise no box.
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(TrayProgram, UnreadableDataFileIsKeptAndTold)
{
    // Text that cannot be parsed as a data file, placed where the frame loads from.
    WriteFile(dataFile, "this is not the data file");
    UI::MainFrame frame(lock);
    // Exactly one box tells of the failed load.
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0], L"設定の読み込みに失敗しました。");
    // The unreadable file is not lost: it is moved aside under the same name with ".unreadable"
    // appended, its bytes unchanged.
    EXPECT_EQ(ReadFile(fs::path(dataFile.string() + ".unreadable")), "this is not the data file");
    std::lock_guard guard(*frame.Manager());
    // The program then starts with no entries.
    EXPECT_EQ(frame.Manager()->GetDB().Count(), 0u);
}

TEST_F(TrayProgram, FailedSavesAreToldOnceAndTheShutdownEndsWithCode30)
{
    UI::MainFrame frame(lock);
    int exitCode = 0;
    QObject::connect(&frame, &UI::MainFrame::ExitCodeChosen, [&](int code) { exitCode = code; });
    // A data folder removed while the program runs is made again.
    fs::remove_all(dataFile.parent_path());
    EXPECT_TRUE(frame.SaveData());
    EXPECT_TRUE(fs::exists(dataFile));

    // A directory occupying the temporary file's name makes every later save fail.
    fs::create_directories(fs::path(dataFile.string() + ".tmp"));  // the temporary file cannot be written

    // Two failing saves in a row give one box, not two.
    EXPECT_FALSE(frame.SaveData());
    EXPECT_FALSE(frame.SaveData());
    EXPECT_EQ(messages->shown.size(), 1u) << "a periodic failure is told once";

    frame.Shutdown();
    // The shutdown's final save also fails, so ExitCodeChosen reports 30, and this time a second
    // box is shown.
    EXPECT_EQ(exitCode, 30);
    ASSERT_EQ(messages->shown.size(), 2u) << "the shutdown tells again";
    // The failure box names the data file on a line after the message.
    EXPECT_EQ(messages->shown[1], L"設定の保存に失敗しました。\n" + Text::Widen(dataFile.string())) << "names the file";
    EXPECT_FALSE(lock.Held());
}

TEST_F(TrayProgram, ThePeriodicSaveRunsOffTheGuiThreadAndTellsAFailureOnce)
{
    UI::MainFrame frame(lock);
    addEntry(*frame.Manager(), L"saved-host", true);
    // While another thread holds the entries, the save cannot write them: the GUI thread
    // must not wait for that (nor for the disk's fsync after it).
    std::promise<void> held, release;
    // Holds the entry manager's lock from another thread until released or 10 seconds pass, so a
    // save done on the GUI thread would block here.
    std::thread holder([&] {
        std::lock_guard guard(*frame.Manager());
        held.set_value();
        release.get_future().wait_for(std::chrono::seconds(10));
    });
    held.get_future().wait();
    // Must return at once; the write waits for the lock off the GUI thread.
    frame.SaveDataInBackground();
    // Checked while the lock is still held: no file yet shows the save did not run on this thread.
    const bool savedMeanwhile = fs::exists(dataFile);
    release.set_value();
    holder.join();
    EXPECT_FALSE(savedMeanwhile) << "the save waited on the GUI thread";
    // Once the lock is released, the background save completes and the file holds the entry.
    ASSERT_TRUE(spinUntil([&] { return fs::exists(dataFile); }));
    EXPECT_NE(ReadFile(dataFile).find("saved-host"), std::string::npos);

    fs::create_directories(fs::path(dataFile.string() + ".tmp"));  // the temporary file cannot be written
    // Two periodic ticks, each waiting for its worker to finish and then handling events so its
    // failure can reach the message service.
    for (int tick = 0; tick < 2; ++tick) {
        frame.SaveDataInBackground();
        ASSERT_TRUE(spinUntil([&] { return UI::Job::RunningWorkers() == 0; }));
        QCoreApplication::processEvents();
    }
    // Both ticks failed, yet only one box was shown.
    ASSERT_EQ(messages->shown.size(), 1u) << "a failing periodic save is told once";
    EXPECT_EQ(messages->shown[0], L"設定の保存に失敗しました。\n" + Text::Widen(dataFile.string()));
    fs::remove(fs::path(dataFile.string() + ".tmp"));
    frame.Shutdown();
}

TEST_F(TrayProgram, TheLoginPageOpensWithoutHoldingUpTheGuiThreadAndARefusalIsTold)
{
    // An opener that takes its time, as xdg-open does before it reports.
    struct SlowOpener : System::Opener {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> accept{true};
        std::mutex lock;
        std::vector<std::wstring> opened;
        bool Open(const std::wstring& address, const std::wstring&) override
        {
            released.wait();
            std::lock_guard guard(lock);
            opened.push_back(address);
            return accept;
        }
    };
    auto opener = std::make_shared<SlowOpener>();
    System::SetOpener(opener);
    UI::MainFrame frame(lock);
    addEntry(*frame.Manager(), L"127.0.0.1", true, L"Login MFP");
    frame.Menu().ConstructSubMenu();
    // The opener will refuse, so a failure box is expected.
    opener->accept = false;
    // The menu action must not wait for the opener: it returns while Open is still blocked, and no
    // box has appeared yet.
    frame.Menu().LoginMenu()->actions().at(0)->trigger();  // returns while the opener waits
    EXPECT_TRUE(messages->shown.empty());
    opener->release.set_value();
    // The refusal is told only after the opener returns, via the event loop.
    ASSERT_TRUE(spinUntil([&] { return !messages->shown.empty(); }));
    EXPECT_EQ(messages->shown[0], L"WEBブラウザーを開くのに失敗しました。");
    {
        std::lock_guard guard(opener->lock);
        ASSERT_EQ(opener->opened.size(), 1u);
        EXPECT_NE(opener->opened[0].find(L"NVF=3"), std::wstring::npos) << "the login page";
    }
    frame.Shutdown();
    // The opener installed above is removed, so later tests do not use it.
    System::SetOpener(nullptr);
}

}  // namespace

namespace {

TEST_F(TrayProgram, AboutTwiceShowsOneWindowWithTheProgramsTexts)
{
    UI::MainFrame frame(lock);
    frame.ShowWindow(UI::Window::About);
    QWidget* about = frame.OpenWindow(UI::Window::About);
    ASSERT_NE(about, nullptr);
    // A second ShowWindow reuses the window already open instead of creating another.
    frame.ShowWindow(UI::Window::About);
    EXPECT_EQ(frame.OpenWindow(UI::Window::About), about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QString::fromStdWString(L"バージョン情報"));
    // Labels are found by their object names.
    EXPECT_EQ(about->findChild<QLabel*>("1110")->text(), QStringLiteral("TRAVENOR Norvane4"));
    EXPECT_TRUE(about->findChild<QLabel*>("1111")->text().startsWith(QString::fromStdWString(L"バージョン 4.")));
    // Without a catalogue the string table's own language is named, not a bare "-".
    EXPECT_EQ(about->findChild<QLabel*>("1113")->text(), QString::fromStdWString(L"言語 日本語（標準）"));
    EXPECT_EQ(about->findChild<QPushButton*>("1")->text(), QStringLiteral("OK"));
    // The settings' port, or the one taken in its place (another session may hold it).
    EXPECT_TRUE(about->findChild<QLabel*>("2060")->text().startsWith(
        QStringLiteral("受信ポート：%1").arg(Limits::Current().listenPort)));
    frame.Shutdown();
    EXPECT_EQ(frame.OpenWindow(UI::Window::About), nullptr) << "the shutdown closes the open windows";
}

TEST_F(TrayProgram, NoticeDisplayStartsTheDailyNoticesOnceAnEntryExists)
{
    UI::MainFrame frame(lock);
    // The notice flags are read and set through a reference to shared state, so they carry over
    // between calls and between tests.
    auto& flags = MachineEvent::GetNoticeFlags();
    frame.NoticeDisplay();
    // With no entries, NoticeDisplay leaves the daily notice not due.
    EXPECT_FALSE(flags.dailyNoticeDue) << "nothing to show without entries";
    addEntry(*frame.Manager(), L"mfp1", true);
    frame.NoticeDisplay();
    EXPECT_TRUE(flags.dateChangeSeen);
    EXPECT_TRUE(flags.dailyNoticeDue);
    EXPECT_TRUE(flags.openInNoticeView);
    // The viewer must exist after the notice becomes due; whether it shows itself is left to it.
    ASSERT_NE(frame.OpenWindow(UI::Window::EventLog), nullptr) << "the viewer exists and decides itself";

    // dailyNoticeDue is cleared by hand first; the next call must then consume both request flags
    // and leave overdueNoticeDue set.
    flags.dailyNoticeDue = false;
    flags.noticeRequested = true;
    flags.overduePending = true;
    frame.NoticeDisplay();
    EXPECT_FALSE(flags.noticeRequested);
    EXPECT_FALSE(flags.overduePending);
    EXPECT_TRUE(flags.overdueNoticeDue);
    frame.Shutdown();
}

}  // namespace

namespace {

// A monitored entry, one not monitored and one whose subscription failed.
void addThreeStates(EntryManager& manager)
{
    addEntry(manager, L"mfp-ok", true, L"3F 複合機");
    addEntry(manager, L"mfp-off", false);
    EntryManager::Transaction t(manager);
    auto property = TestData::Property(L"mfp-bad", true);
    property.SetSubscriptionState(2);
    property.SetErrorFlag(1);
    t.Append(property);
    t.Commit();
}

// Read without the engine, which would change the states of these made-up machines.
TEST_F(TrayProgram, TipNamesEveryEntryWithItsStateAndTheUnreadCount)
{
    // A standalone manager with no frame, so no engine runs against these entries.
    EntryManager manager;
    UI::TrayStatus status = UI::ReadTrayStatus(manager);
    // With no entries, the tip names the program, says no monitored user is registered, and counts
    // 0 unread.
    EXPECT_EQ(status.tip, QString::fromStdWString(L"Norvane4\n監視ユーザーが登録されていません\n未読イベント：0件"));
    EXPECT_FALSE(status.error);

    addThreeStates(manager);
    {
        EntryManager::Transaction t(manager);
        // The two events go to the first entry in the list, the monitored one, which makes the
        // unread count 2.
        auto entry = t.GetEntryCopy(manager.GetDB().GetEntryList().front()->GetID());
        auto log = entry->GetEventLog();
        log.Append(TestData::MakeEvent(L"scan"));
        log.Append(TestData::MakeEvent(L"fax"));
        entry->SetEventLog(log);
        t.SetEntry(entry);
        t.Commit();
    }
    status = UI::ReadTrayStatus(manager);
    // One line per entry in insertion order, each with its name, its user and its state, then the
    // unread count; the third entry's failed subscription sets `error`.
    EXPECT_EQ(status.tip.toStdWString(), L"Norvane4\n"
                                         L"3F 複合機 / user：監視中\n"
                                         L"mfp-off / user：監視しない\n"
                                         L"mfp-bad / user：エラー（購読できません）\n"
                                         L"未読イベント：2件");
    EXPECT_TRUE(status.error);
    EXPECT_TRUE(status.unread);
}

TEST_F(TrayProgram, TipSaysWhyAnEntryIsInErrorAndWhatItLeftOut)
{
    using Property = MonitoredEntry::EntryProperty;
    // Each case sets a subscription state, a set of problem bits and a count of left-out items,
    // and gives the state text expected after the user and whether the tip reports an error. For
    // example, state 1 with no problems and 2 left out stays monitored without error, with a note
    // on the 2 items; problems with items left out list each reason and then the left-out note.
    struct Case {
        int subscriptionState, problems, leftOut;
        const wchar_t* state;
        bool error;
    } cases[] = {
        {1, 0, 0, L"監視中", false},
        {1, 0, 2, L"監視中（読み取れない項目 2 件を除外しました）", false},
        {1, Property::ReadFailed, 0, L"エラー（機器からイベントを読み込めません）", true},
        {1, Property::FeedRefused, 0, L"エラー（機器が購読を受け付けたまま、イベントの読み込みを拒否しています）", true},
        {2, Property::EventsNotLogged, 0, L"エラー（購読できません、新しいイベントを記録できません（記録できるまで保持します））",
         true},
        {1, Property::WorkerFailed | Property::ReadFailed, 1,
         L"エラー（機器からイベントを読み込めません、予期しないエラーが起きました（再試行します）、"
         L"読み取れない項目 1 件を除外しました）",
         true},
    };
    for (const auto& c : cases) {
        EntryManager manager;
        EntryManager::Transaction t(manager);
        auto property = TestData::Property(L"mfp", true);
        property.SetSubscriptionState(c.subscriptionState);
        property.SetProblems(c.problems);
        // The error flag is set exactly when some problem bit is set, so `error` follows the
        // problems.
        property.SetErrorFlag(c.problems != 0 ? 1 : 0);
        property.SetLeftOutItems(c.leftOut);
        t.Append(property);
        t.Commit();
        const UI::TrayStatus status = UI::ReadTrayStatus(manager);
        EXPECT_EQ(status.tip.split(QLatin1Char('\n')).at(1).toStdWString(), std::wstring(L"mfp / user：") + c.state);
        EXPECT_EQ(status.error, c.error) << status.tip.toStdString();
    }
}

TEST_F(TrayProgram, AnEntryInErrorMarksBothImages)
{
    // A standalone tray icon, not attached to a frame.
    UI::SystemTrayIcon tray;
    tray.Show(UI::StatusTag::Normal);
    const QImage normal = tray.CurrentIcon().pixmap(32).toImage();
    tray.SetError(true);
    const QImage normalError = tray.CurrentIcon().pixmap(32).toImage();
    tray.Change(UI::StatusTag::Unread);
    const QImage unreadError = tray.CurrentIcon().pixmap(32).toImage();
    tray.SetError(false);
    const QImage unread = tray.CurrentIcon().pixmap(32).toImage();
    // The error mark must change both the normal and the unread image, and the two error images
    // must differ from each other.
    EXPECT_NE(normal, normalError);
    EXPECT_NE(unread, unreadError);
    EXPECT_NE(normalError, unreadError);
    // The plain normal image is the same as icon 128 at 32 pixels.
    EXPECT_EQ(normal, UI::Icon(128).pixmap(32).toImage());
}

TEST_F(TrayProgram, ClickAndDoubleClickOpenTheViewerButAModalWindowComesFirst)
{
    UI::MainFrame frame(lock);
    frame.Tray().Activate(QSystemTrayIcon::Trigger);
    QWidget* viewer = frame.OpenWindow(UI::Window::EventLog);
    ASSERT_NE(viewer, nullptr) << "a click (Trigger) opens the viewer";
    EXPECT_TRUE(viewer->isVisible());
    // The close is handled through events before the frame reports the viewer gone.
    viewer->close();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame.OpenWindow(UI::Window::EventLog), nullptr);

    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QCoreApplication::processEvents();
    // The dialog must be the active modal widget before the double-click is tried.
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    frame.Tray().Activate(QSystemTrayIcon::DoubleClick);
    // With a modal window active, a double-click opens no viewer.
    EXPECT_EQ(frame.OpenWindow(UI::Window::EventLog), nullptr) << "the modal window answers first";

    // The menu opens all the same; what would open a second window is disabled, Exit is not.
    frame.Menu().Popup(QPoint(400, 400));
    const auto items = frame.Menu().Menu()->actions();
    // Items 0, 1 and 5 are disabled while the modal window is up; Exit, item 6, stays enabled.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_FALSE(items[2]->isEnabled()) << "no popup is shown";
    EXPECT_FALSE(items[5]->isEnabled());
    EXPECT_TRUE(items[6]->isEnabled());
    frame.Menu().Menu()->hide();
    modal.hide();
    QCoreApplication::processEvents();
    // Opening the menu again after the modal window is gone updates it, so the event log item,
    // index 1, is enabled again.
    frame.Menu().Popup(QPoint(400, 400));
    EXPECT_TRUE(items[1]->isEnabled());
    frame.Menu().Menu()->hide();
    frame.Shutdown();
}

TEST_F(TrayProgram, NoticesBringTheViewerForwardWithoutTakingTheKeyboard)
{
    UI::MainFrame frame(lock);
    addEntry(*frame.Manager(), L"mfp1", true);
    frame.ShowWindow(UI::Window::EventLog);
    QWidget* viewer = frame.OpenWindow(UI::Window::EventLog);
    ASSERT_NE(viewer, nullptr);
    QWidget typing;  // where the person works meanwhile
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &typing; }));

    auto& flags = MachineEvent::GetNoticeFlags();
    // Clearing both fields makes the daily notices due on the next NoticeDisplay.
    flags.dateChangeSeen = false;
    flags.lastNoticeDate = 0;
    frame.NoticeDisplay();
    ASSERT_TRUE(flags.openInNoticeView) << "the notices are due";
    QCoreApplication::processEvents();
    // The notices must not take activation away from the window being typed in.
    EXPECT_EQ(QApplication::activeWindow(), &typing) << "nobody asked for the viewer";
    frame.Shutdown();
}

TEST_F(TrayProgram, AMinimisedWindowIsRestoredByEveryRouteThatBringsItForward)
{
    UI::MainFrame frame(lock);
    // Returns whether the window really became minimised, so each route below starts from a
    // minimised window.
    const auto minimise = [](QWidget* window) {
        window->showMinimized();
        QCoreApplication::processEvents();
        return window->isMinimized();
    };
    frame.ShowWindow(UI::Window::EventLog);
    QWidget* viewer = frame.OpenWindow(UI::Window::EventLog);
    ASSERT_TRUE(minimise(viewer));
    // The tray's click must restore the same viewer, not open another.
    frame.Tray().Activate(QSystemTrayIcon::Trigger);  // the tray's click
    EXPECT_FALSE(viewer->isMinimized());
    EXPECT_EQ(frame.OpenWindow(UI::Window::EventLog), viewer);

    ASSERT_TRUE(minimise(viewer));
    // The menu's event log item is index 1.
    frame.Menu().Menu()->actions().at(1)->trigger();  // the menu's event log
    EXPECT_FALSE(viewer->isMinimized());

    frame.ShowWindow(UI::Window::EntryManager);
    QWidget* manager = frame.OpenWindow(UI::Window::EntryManager);
    ASSERT_TRUE(minimise(manager));
    // A request for the entry manager, as a second start sends it, must restore it and make it the
    // active window.
    frame.OnRequest(UI::ChannelRequest::EntryManager);  // a second start's word
    EXPECT_FALSE(manager->isMinimized());
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == manager; }));

    ASSERT_TRUE(minimise(manager));
    // A plain activation request restores the window used last, here the entry manager.
    frame.OnRequest(UI::ChannelRequest::Activate);  // a plain second start: the window used last
    EXPECT_FALSE(manager->isMinimized());
    frame.Shutdown();
}

TEST_F(TrayProgram, WordsOfTheDesktopEntryOpenTheirWindowsAtTheFirstStart)
{
    // A request passed to the constructor opens its window at start; the viewer stays closed until
    // a later request asks for it.
    UI::MainFrame frame(lock, UI::ChannelRequest::EntryManager);
    ASSERT_NE(frame.OpenWindow(UI::Window::EntryManager), nullptr);
    EXPECT_EQ(frame.OpenWindow(UI::Window::EventLog), nullptr);
    frame.OnRequest(UI::ChannelRequest::EventLog);
    EXPECT_NE(frame.OpenWindow(UI::Window::EventLog), nullptr);
    frame.Shutdown();
}

}  // namespace
