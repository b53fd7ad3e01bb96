// The end of the program while a window's request waits on a machine that does not
// answer: a print to a machine that took the request and says nothing, the save of a
// large document from a machine that stopped in the middle of it. Each way of ending saves the data file, ends the loop with 0, releases
// the lock and leaves no window's worker running past the shutdown's deadline (run it
// under ASan as well).

#include "EndingTriggers.hpp"
#include "Fixtures.hpp"
#include "HangServer.hpp"
#include "QtApplication.hpp"
#include "TempDir.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "System/InstanceLock.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <functional>

using namespace MonitoredEntry;
using EndingTriggers::Trigger;

namespace {

// One request in flight: the machine the event's entry names, the button that starts
// the request in the details window, and what shows that it is under way.
struct Request {
    const char* name;
    std::function<MFP()> machine;
    std::wstring document;
    int button;
    std::function<bool(UI::EventDlg&)> underWay;
};

// A scan of the document with this code on the machine at `port`, with the thumbnail
// address the machine gives (the document buttons go with a thumbnail).
EventProperty ScanOf(const std::wstring& code, int port)
{
    const RSS::EventTime time("Tue, 10 Jun 2008 04:00:00 GMT");
    const std::wstring thumbnail = L"http://127.0.0.1:" + std::to_wstring(port) + L"/vozoz/norvane?NVF=6&UN=alice&DC=" + code;
    return EventProperty(L"受信", L"1", "0", L"1", L"large scan", thumbnail,
                         boost::none, boost::none, "0", code, std::wstring(L"-1"), std::wstring(), std::wstring(L"-1"),
                         std::wstring(L"0"), time, time);
}

UI::EventDlg* Details(UI::MainFrame& frame)
{
    auto* viewer = qobject_cast<UI::EventLogDlg*>(frame.OpenWindow(UI::Window::EventLog));
    return viewer ? viewer->OpenDetails() : nullptr;
}

class ShutdownWithRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void TearDown() override { UI::Message::SetService(nullptr); }
};

TEST_F(ShutdownWithRequests, EveryWayOfEndingSavesAndEndsInTimeWhileAMachineHangs)
{
    // The program's folders are found once per process: one environment for every run.
    IsolatedEnvironment env;
    System::InstanceLock lock{"OsmarkNorvane4"};

    HangServer hung;
    QuillhavenSim::Machine stalling;
    stalling.AddUser("alice", "secret", "Alice");
    stalling.SetDocumentSize(std::uint64_t{300} << 20);
    stalling.SetDocumentStall(std::uint64_t{1} << 20);
    const std::wstring large = Text::Widen(stalling.PublishScan("alice"));

    const Request requests[] = {
        {"print to a machine that says nothing",
         [&] { return MFP(std::wstring(L"asleep"), L"127.0.0.1", hung.Port(), 443, false); }, L"doc",
         UI::EventControl::Print, [&](UI::EventDlg& details) { return details.DocumentJob() && hung.Accepted() > 0; }},
        {"save of a large document that stops part-way",
         [&] { return MFP(std::wstring(L"tired"), L"127.0.0.1", stalling.HttpPort(), 443, false); }, large,
         UI::EventControl::Save,
         [&](UI::EventDlg& details) {
             // The machine answered and the document is on its way (it stops part-way).
             if (!details.DocumentJob()) return false;
             for (const auto& answered : stalling.Requests())
                 if (answered.target.find("NVF=1&") != std::string::npos) return true;
             return false;
         }},
    };
    for (const Request& request : requests) {
        for (const Trigger trigger : EndingTriggers::All) {
            SCOPED_TRACE(std::string(request.name) + " / " + EndingTriggers::Name(trigger));
            boost::filesystem::remove(DataFile::DefaultPath());
            auto frame = std::make_unique<UI::MainFrame>(lock);
            {
                // Not monitored: only the window talks to the machine.
                EntryManager::Transaction transaction(*frame->Manager());
                auto property = TestData::Property(L"127.0.0.1", false);
                property.SetMFP(request.machine());
                property.SetUser(User(boost::none, L"alice", Password(L"secret")));
                const ID id = transaction.Append(property);
                auto entry = transaction.GetEntryCopy(id);
                auto log = entry->GetEventLog();
                log.Append(ScanOf(request.document, *request.machine().GetHTTP()));
                entry->SetEventLog(log);
                transaction.SetEntry(entry);
                transaction.Commit();
            }
            bool exitCodeChosen = false;
            QObject::connect(frame.get(), &UI::MainFrame::ExitCodeChosen, [&] { exitCodeChosen = true; });

            enum class Stage { Viewer, Details, Action, Fire, Done } stage = Stage::Viewer;
            std::optional<std::future<bool>> closeAnswer;
            const int loopResult = EndingTriggers::RunProgram(*frame, [&] {
                switch (stage) {
                case Stage::Viewer:
                    frame->ShowWindow(UI::Window::EventLog);
                    stage = Stage::Details;
                    break;
                case Stage::Details: {
                    auto* viewer = qobject_cast<UI::EventLogDlg*>(frame->OpenWindow(UI::Window::EventLog));
                    if (!viewer || viewer->EventList().Keys()->empty()) return;
                    viewer->EventList().AdjustSelectedItem(viewer->EventList().Keys()->front(), *viewer->EventList().Keys());
                    if (viewer->OpenEvent()) stage = Stage::Action;
                    break;
                }
                case Stage::Action:
                    if (UI::EventDlg* details = Details(*frame)) {
                        details->findChild<QPushButton*>(QString::number(request.button))->click();
                        stage = Stage::Fire;
                    }
                    break;
                case Stage::Fire:
                    if (UI::EventDlg* details = Details(*frame); details && request.underWay(*details)) {
                        stage = Stage::Done;
                        EndingTriggers::Fire(trigger, *frame, closeAnswer);
                    }
                    break;
                case Stage::Done:
                    break;
                }
            }, 15000);

            EXPECT_EQ(stage, Stage::Done) << "the request was never under way";
            EXPECT_EQ(loopResult, 0);
            EXPECT_FALSE(exitCodeChosen);
            EXPECT_FALSE(lock.Held());
            if (closeAnswer) EXPECT_TRUE(closeAnswer->get()) << "close was not answered";
            // Every worker of a window ended by the shutdown's deadline.
            EXPECT_EQ(UI::Job::RunningWorkers(), 0);
            frame.reset();

            auto loaded = std::make_shared<EntryManager>();
            ASSERT_NO_THROW(DataFile::Load(loaded, DataFile::DefaultPath()));
            std::lock_guard guard(*loaded);
            ASSERT_EQ(loaded->GetDB().Count(), 1u);
        }
    }
}

}  // namespace
