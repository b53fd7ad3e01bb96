// The orderly shutdown arriving while each window of the program is open, its modal
// loops included: the data file is saved, the loop ends with 0, nothing is left running
// inside a deleted window (run it under ASan to see the last part).

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "QtApplication.hpp"
#include "System/InstanceLock.hpp"

#include "EndingTriggers.hpp"
#include "Fixtures.hpp"
#include "TempDir.hpp"

#include <discovery/Backend.hpp>
#include <discovery/Library.hpp>
#include <discovery/SelectionDialog.hpp>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWizard>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <utility>

using namespace MonitoredEntry;

namespace {

// Real message boxes with their own modal loop, also on the offscreen platform.
class ModalMessages : public UI::MessageService {
public:
    // Builds a warning box with only an OK button and blocks in its exec loop, so the caller sits
    // inside a nested modal loop until the box is closed; a shutdown that arrives meanwhile finds
    // that loop still on the stack.
    void Show(const std::wstring& text, UI::MessageIcon) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Norvane4"), QString::fromStdWString(text), QMessageBox::Ok);
        box.exec();
    }
    // Blocks in a nested modal loop like Show, and returns true only when exec reports Yes; any
    // other result counts as No.
    bool Ask(const std::wstring& text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Norvane4"), QString::fromStdWString(text),
                        QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

// One machine found on the network, without any network.
class OneMachine : public Discovery::Backend {
public:
    // Gives the same single machine at the loopback address on every search, so the discovery
    // selection dialog has a row to show without touching the network.
    std::vector<Discovery::Machine> Search() override { return {{L"127.0.0.1", L"MX-1", L"", 9, 9}}; }
};

using EndingTriggers::Trigger;

// A step of opening a window: once `ready` holds, `act` runs (from the event loop; it may
// itself run a modal loop and return only when that ends).
struct Step {
    // Polled on each call of the test's callback; the step waits, and no later step runs, until
    // this returns true.
    std::function<bool()> ready;
    // Scheduled through a zero-delay single-shot timer rather than called directly, so it may
    // block in a modal loop without holding up the polling.
    std::function<void()> act;
};

// Yields the application's active modal widget only when it is of type Widget and visible; a modal
// widget of another type, a hidden one, or none gives null.
template <class Widget>
Widget* Modal()
{
    auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
    return widget && widget->isVisible() ? widget : nullptr;
}

// Recognises the settings sheet by its object name, not its class; any other active modal widget,
// or none, gives null.
QWidget* Sheet()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == QStringLiteral("EntryConfigSheet") ? modal : nullptr;
}

// Finds a push button whose object name is the decimal form of id; a null window gives null, and
// so does a window without that button, so callers that click at once rely on the button being
// there.
QPushButton* Button(QWidget* window, int id)
{
    return window ? window->findChild<QPushButton*>(QString::number(id)) : nullptr;
}

// Makes row 0 current and selects the whole row, clearing any earlier selection. Each run starts
// with one entry holding one scan, so both lists this is used on have a row 0.
void SelectFirstRow(QAbstractItemView& list)
{
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Built per frame, since the steps' lambdas hold the frame by reference; `name` only labels the
// trace.
struct WindowCase {
    const char* name;
    std::function<std::vector<Step>(UI::MainFrame&)> steps;
    std::function<bool(UI::MainFrame&)> up;  // what it needs open to count as open
};

// Fits Modal<Window> to the `up` signature, ignoring the frame.
template <class Window>
bool ModalUp(UI::MainFrame&)
{
    return Modal<Window>() != nullptr;
}

// The step factories capture the frame by reference. The test builds the steps after creating each
// frame and runs them only while that frame lives.
std::vector<WindowCase> Windows()
{
    using UI::Window;
    // Shows the entry manager and selects its first entry, so the buttons clicked by later steps
    // act with an entry selected.
    auto managerOpen = [](UI::MainFrame& frame) {
        return Step{[] { return true; },
                    [&frame] {
                        frame.ShowWindow(Window::EntryManager);
                        SelectFirstRow(*frame.OpenWindow(Window::EntryManager)->findChild<UI::EntryListCtrl*>());
                    }};
    };
    // Waits until the entry manager exists, then clicks its button with this id; the id must name
    // a button of that window, since Button's null is dereferenced.
    auto click = [](UI::MainFrame& frame, int id) {
        return Step{[&frame] { return frame.OpenWindow(Window::EntryManager) != nullptr; },
                    [&frame, id] { Button(frame.OpenWindow(Window::EntryManager), id)->click(); }};
    };
    // Two steps: show the viewer, then, once it exists, select its first row and emit
    // doubleClicked for column 1 of that row directly, with no mouse event.
    auto detailsOpen = [](UI::MainFrame& frame) {
        return std::vector<Step>{
            {[] { return true; }, [&frame] { frame.ShowWindow(Window::EventLog); }},
            {[&frame] { return frame.OpenWindow(Window::EventLog) != nullptr; },
             [&frame] {
                 auto& list = static_cast<UI::EventLogDlg*>(frame.OpenWindow(Window::EventLog))->EventList();
                 SelectFirstRow(list);
                 emit list.doubleClicked(list.model()->index(0, 1));
             }},
        };
    };
    // Opening the manager, then clicking its button 1083, is what the add-entry wizard case relies
    // on to bring up a QWizard as the modal widget.
    auto wizardOpen = [=](UI::MainFrame& frame) { return std::vector<Step>{managerOpen(frame), click(frame, 1083)}; };
    // Gives an `up` check for modeless windows: open as long as the frame reports the window.
    auto opened = [](Window window) {
        return [window](UI::MainFrame& frame) { return frame.OpenWindow(window) != nullptr; };
    };
    return {
        {"entry manager", [=](UI::MainFrame& frame) { return std::vector<Step>{managerOpen(frame)}; },
         opened(Window::EntryManager)},
        {"entry settings sheet",
         [=](UI::MainFrame& frame) { return std::vector<Step>{managerOpen(frame), click(frame, 1052)}; },
         [](UI::MainFrame&) { return Sheet() != nullptr; }},
        {"message box", [=](UI::MainFrame& frame) { return std::vector<Step>{managerOpen(frame), click(frame, 1053)}; },
         ModalUp<QMessageBox>},
        {"add-entry wizard", wizardOpen, ModalUp<QWizard>},
        {"discovery selection",
         [=](UI::MainFrame& frame) {
             // From the machine page of the entry settings sheet.
             return std::vector<Step>{managerOpen(frame), click(frame, 1052),
                                      {[] { return Sheet() != nullptr; }, [] { Button(Sheet(), 1084)->click(); }}};
         },
         ModalUp<Discovery::SelectionDialog>},
        {"event log viewer", [=](UI::MainFrame& frame) { return std::vector<Step>{detailsOpen(frame)[0]}; },
         opened(Window::EventLog)},
        {"event details", detailsOpen, ModalUp<UI::EventDlg>},
        {"file dialog",
         [=](UI::MainFrame& frame) {
             // Extends the details steps: once the details dialog is the modal widget, the current
             // save-as chooser is asked to choose with that dialog as parent, and its callback
             // drops the result; the case counts as up once a QFileDialog is modal.
             auto steps = detailsOpen(frame);
             steps.push_back({[] { return Modal<UI::EventDlg>() != nullptr; },
                              [] {
                                  UI::SaveAs::CurrentChooser()->Choose(Modal<UI::EventDlg>(),
                                                                       {L"PDF (*.pdf)", L".pdf", L"", L"scan.pdf"},
                                                                       [](std::optional<std::wstring>) {});
                              }});
             return steps;
         },
         ModalUp<QFileDialog>},
        {"about box",
         [](UI::MainFrame& frame) {
             return std::vector<Step>{{[] { return true; }, [&frame] { frame.ShowWindow(Window::About); }}};
         },
         opened(Window::About)},
    };
}

// SetUp installs real modal boxes and the one-machine discovery backend before each test; TearDown
// removes only the message service.
class ShutdownWithWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        UI::Message::SetService(std::make_shared<ModalMessages>());
        Discovery::Library::Instance().SetBackend(std::make_shared<OneMachine>());
    }
    void TearDown() override { UI::Message::SetService(nullptr); }
};

TEST_F(ShutdownWithWindows, EachWindowOpenAndEachWayOfEndingSavesAndEndsWithZero)
{
    // The program's folders are found once per process: one environment for every run.
    IsolatedEnvironment env;
    // One lock object serves every frame made below; each run checks afterwards that the shutdown
    // released it, so the next frame can take it.
    System::InstanceLock lock{"OsmarkNorvane4"};
    for (const WindowCase& window : Windows()) {
        for (const Trigger trigger : EndingTriggers::All) {
            SCOPED_TRACE(std::string(window.name) + " / " + EndingTriggers::Name(trigger));
            // With the data file removed first, the file read back after the run can only come
            // from this run's saving.
            boost::filesystem::remove(DataFile::DefaultPath());
            auto frame = std::make_unique<UI::MainFrame>(lock);
            TestData::AppendUnmonitoredEntryWithAScan(*frame->Manager(), L"127.0.0.1");
            bool exitCodeChosen = false;
            QObject::connect(frame.get(), &UI::MainFrame::ExitCodeChosen, [&] { exitCodeChosen = true; });

            // Each step lambda refers to this run's frame.
            const std::vector<Step> steps = window.steps(*frame);
            std::size_t next = 0;
            bool triggered = false;
            std::optional<std::future<bool>> closeAnswer;
            // Advances one step per call; only after the last step has been scheduled and the
            // window counts as up does it fire the trigger, and only once.
            const int loopResult = EndingTriggers::RunProgram(*frame, [&] {
                if (next < steps.size()) {
                    if (!steps[next].ready()) return;
                    // The step may run a modal loop: it runs from a timer of its own, since
                    // a timer does not fire again while its own slot has not returned.
                    QTimer::singleShot(0, qApp, steps[next++].act);
                    return;
                }
                if (triggered || !window.up(*frame)) return;
                triggered = true;
                EndingTriggers::Fire(trigger, *frame, closeAnswer);
            }, 10000);

            EXPECT_TRUE(triggered) << "the window did not open";
            EXPECT_EQ(loopResult, 0);
            EXPECT_FALSE(exitCodeChosen);
            EXPECT_FALSE(lock.Held());
            if (closeAnswer) EXPECT_TRUE(closeAnswer->get()) << "close was not answered";
            // The frame is destroyed before the data file is read back, so the load sees what the
            // run left on disk.
            frame.reset();

            auto loaded = std::make_shared<EntryManager>();
            ASSERT_NO_THROW(DataFile::Load(loaded, DataFile::DefaultPath()));
            // The loaded manager is locked while its database is read, as the other tests here do.
            std::lock_guard guard(*loaded);
            ASSERT_EQ(loaded->GetDB().Count(), 1u);
        }
    }
}

// Counts the boxes; the first one runs `whileOpen` as if the periodic save ticked
// while the person has not yet answered it.
class BoxesWithATickInside : public UI::MessageService {
public:
    // Cleared by std::exchange before it runs, so a Show reached from inside it only counts and
    // does not run it again.
    std::function<void()> whileOpen;
    int shown = 0;
    void Show(const std::wstring&, UI::MessageIcon) override
    {
        ++shown;
        if (whileOpen) std::exchange(whileOpen, {})();
    }
    bool Ask(const std::wstring&) override { return true; }
};

TEST(SaveFailure, APeriodicSaveFailingAgainWhileItsBoxIsOpenIsNotToldTwice)
{
    EnsureApplication();
    IsolatedEnvironment env;
    System::InstanceLock lock{"OsmarkNorvane4"};
    auto boxes = std::make_shared<BoxesWithATickInside>();
    UI::Message::SetService(boxes);
    {
        UI::MainFrame frame(lock);
        // A directory with the temporary file's name makes writing that file fail, so SaveData
        // returns false until it is removed.
        const auto blocker = boost::filesystem::path(DataFile::DefaultPath().string() + ".tmp");
        boost::filesystem::create_directories(blocker);  // the temporary file cannot be written
        // This second save runs inside the first failure's Show, as if the periodic save ticked
        // while that box was open; it must fail without a second box, which keeps `shown` at 1.
        boxes->whileOpen = [&] { EXPECT_FALSE(frame.SaveData()); };
        EXPECT_FALSE(frame.SaveData());
        EXPECT_EQ(boxes->shown, 1);
        // Removed before Shutdown, so the shutdown's own save is not blocked by it.
        boost::filesystem::remove_all(blocker);
        frame.Shutdown();
    }
    UI::Message::SetService(nullptr);
}

// A session save without the end of the session (a checkpoint): the data file is saved
// and the program runs on, its lock held.
TEST(SessionSave, SavesAndTheProgramRunsOn)
{
    EnsureApplication();
    IsolatedEnvironment env;
    System::InstanceLock lock{"OsmarkNorvane4"};
    UI::MainFrame frame(lock);
    // Removed after the frame is constructed, so any file found below was written by the
    // checkpoint.
    boost::filesystem::remove(DataFile::DefaultPath());
    {
        EntryManager::Transaction transaction(*frame.Manager());
        transaction.Append(TestData::Property(L"127.0.0.1", false));
        transaction.Commit();
    }
    // A checkpoint must save without starting the shutdown and without releasing the lock, as the
    // next three checks require.
    EndingTriggers::SaveSession();
    EXPECT_TRUE(boost::filesystem::exists(DataFile::DefaultPath())) << "the checkpoint saved the data file";
    EXPECT_FALSE(frame.ShuttingDown());
    EXPECT_TRUE(lock.Held());
    auto loaded = std::make_shared<EntryManager>();
    ASSERT_NO_THROW(DataFile::Load(loaded, DataFile::DefaultPath()));
    std::lock_guard guard(*loaded);
    EXPECT_EQ(loaded->GetDB().Count(), 1u);
    // The frame is ended explicitly, since the checkpoint did not end it.
    frame.Shutdown();
}

}  // namespace
