// Preview, Save, Print and Delete against the simulated machine, a machine that hangs,
// one that answers garbage and a transport that fails on this computer. Each action is a
// job of the window: it says what it waits for, can be cancelled, and ends in a message.

#include "EventWindowFixture.hpp"

#include "GarbageServer.hpp"
#include "HangServer.hpp"

#include "HTTP/Timeout.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "QH/QuillhavenServer.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QLabel>
#include <QPushButton>

#include <boost/filesystem.hpp>

namespace EventWindowsTest {
namespace {

namespace C = UI::EventControl;
namespace fs = boost::filesystem;
using namespace std::chrono_literals;
using QuillhavenSim::DocumentFormat;
using QuillhavenSim::FaultKind;

class DocumentActionsTest : public EventWindowFixture {
protected:
    // A window on a freshly scanned document, shown.
    std::unique_ptr<UI::EventDlg> OpenScan(const EntrySettings& settings = {},
                                           DocumentFormat format = DocumentFormat::Pdf, const std::string& title = {})
    {
        scan = std::make_unique<MonitoredEntry::EventProperty>(PublishScan(format, title));
        code = Text::Narrow(*scan->GetDocID());
        MakeEntry({*scan}, 1, settings);
        auto window = MakeWindow<UI::EventDlg>(*scan, false);
        window->show();
        return window;
    }
    void Click(UI::EventDlg& window, int id) { ControlOf<QAbstractButton>(window, id)->click(); }
    static bool Enabled(const UI::EventDlg& window, int id) { return ControlOf(window, id)->isEnabled(); }
    // The window's action ended: no document job, every document button usable again.
    bool WaitForActionEnd(UI::EventDlg& window, std::chrono::milliseconds limit = 10s)
    {
        return WaitUntil([&] { return !window.DocumentJob() && !window.Status().isVisibleTo(&window); }, limit);
    }
    static QString StatusText(const UI::EventDlg& window)
    {
        return ControlOf<QLabel>(window, UI::JobStatus::TextId)->text();
    }
    // The document requests ("NVF=1") the machine answered, by their query.
    std::vector<std::string> Downloads() const
    {
        std::vector<std::string> targets;
        for (const auto& r : machine.Requests())
            if (r.target.find("NVF=1&") != std::string::npos) targets.push_back(r.target);
        return targets;
    }
    // Temporary files of saves left in the system's temporary folder.
    std::vector<std::string> SaveLeftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(System::NarrowPath(System::GetTempDir())))
            if (e.path().filename().string().rfind("~NV", 0) == 0) names.push_back(e.path().string());
        return names;
    }

    std::unique_ptr<MonitoredEntry::EventProperty> scan;
    std::string code;
};

TEST_F(DocumentActionsTest, PreviewShowsItsWaitAndOpensTheDownloadedFile)
{
    machine.InjectFault(FaultKind::Slow, 1, 300);
    auto window = OpenScan();
    Click(*window, C::Preview);
    // While it runs: the button is busy, the other document buttons rest, the window
    // says what it waits for and can be cancelled; Close stays usable.
    ASSERT_NE(window->DocumentJob(), nullptr);
    for (int id : {C::Preview, C::Print, C::Save, C::Delete}) EXPECT_FALSE(Enabled(*window, id)) << id;
    EXPECT_TRUE(ControlOf(*window, C::Preview)->property("busy").toBool());
    for (int id : {C::Close, C::Login, C::EventLog, C::ReadCheck}) EXPECT_TRUE(Enabled(*window, id)) << id;
    EXPECT_TRUE(window->Status().isVisibleTo(window.get()));
    EXPECT_TRUE(ControlOf(*window, UI::JobStatus::CancelId)->isVisibleTo(window.get()));
    EXPECT_EQ(StatusText(*window), QString::fromStdWString(LoadString(StringId::FetchingDocument)));
    ASSERT_TRUE(WaitForActionEnd(*window));
    for (int id : {C::Preview, C::Print, C::Save, C::Delete}) EXPECT_TRUE(Enabled(*window, id)) << id;

    const auto opened = opener->Opened();
    ASSERT_EQ(opened.size(), 1u);
    const fs::path file = System::NarrowPath(opened[0]);
    EXPECT_EQ(file.filename(), "prev.pdf");
    EXPECT_EQ(file.parent_path().parent_path(), fs::path(System::NarrowPath(System::TempDirectory())).parent_path());
    EXPECT_EQ(ReadFile(file).substr(0, 5), "%PDF-");
    // The document and every folder up to the user's runtime folder are the user's alone.
    EXPECT_EQ(fs::status(file).permissions(), fs::owner_read | fs::owner_write);
    for (fs::path folder = file.parent_path(); folder != env.root() / "runtime"; folder = folder.parent_path())
        EXPECT_EQ(fs::status(folder).permissions(), fs::owner_all) << folder;
    const auto downloads = Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_NE(downloads[0].find("DC=" + code + "&UN=alice&QHR=0&IDR=1&UID="), std::string::npos);
    EXPECT_TRUE(messages->Shown().empty());
}

TEST_F(DocumentActionsTest, PreviewWaitsForTheMachineToPrepareTheDocument)
{
    machine.SetPreparationCount(1);
    EntrySettings settings;
    settings.eventRead = true;
    auto window = OpenScan(settings);
    Click(*window, C::Preview);
    // While the machine prepares, the window counts the attempts.
    ASSERT_TRUE(WaitUntil([&] { return machine.PreparationRefusals() == 1; }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return StatusText(*window).contains(QStringLiteral("1/120")); }, 2s));
    ASSERT_TRUE(WaitForActionEnd(*window, 15s));

    ASSERT_EQ(opener->Opened().size(), 1u);
    const auto downloads = Downloads();
    ASSERT_EQ(downloads.size(), 3u);  // kind 7, then kind 8 refused once, then kind 8 answered
    EXPECT_NE(downloads[0].find("QHR=1&IDR=1"), std::string::npos);
    EXPECT_NE(downloads[2].find("QHR=1&IDR=2"), std::string::npos);
    EXPECT_EQ(machine.CancelledDownloads(), 0);
}

TEST_F(DocumentActionsTest, GivingUpDuringPreparationCancelsItAtTheMachine)
{
    machine.SetPreparationCount(100);
    struct Case {
        const char* name;
        int action;
        std::function<void(UI::EventDlg&)> giveUp;
        bool windowStays;
    };
    const Case cases[] = {
        {"save, Close", C::Save, [](UI::EventDlg& w) { ControlOf<QAbstractButton>(w, C::Close)->click(); }, false},
        {"preview, close request", C::Preview, [](UI::EventDlg& w) { w.RequestClose(); }, false},
        {"preview, Cancel", C::Preview,
         [](UI::EventDlg& w) { ControlOf<QAbstractButton>(w, UI::JobStatus::CancelId)->click(); }, true},
    };
    int cancelled = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int refusals = machine.PreparationRefusals();
        auto window = OpenScan();
        Click(*window, c.action);
        ASSERT_TRUE(WaitUntil([&] { return machine.PreparationRefusals() > refusals; }, 5s));
        c.giveUp(*window);
        // Nothing waits for the machine (a close request is handled as the GUI thread turns).
        ASSERT_TRUE(WaitUntil([&] { return window->isVisible() == c.windowStays && !window->DocumentJob(); }, 1s));
        if (!c.windowStays) EXPECT_EQ(window->result(), QDialog::Accepted);
        if (c.windowStays) EXPECT_TRUE(Enabled(*window, c.action));
        ++cancelled;
        EXPECT_TRUE(WaitUntil([&] { return machine.CancelledDownloads() == cancelled; }, 5s));
    }
    EXPECT_EQ(saveAs->calls, 0);
    EXPECT_TRUE(messages->Shown().empty());
    EXPECT_TRUE(SaveLeftovers().empty());
    EXPECT_TRUE(opener->Opened().empty());
}

TEST_F(DocumentActionsTest, PreviewFailuresLeaveTheWindowUsable)
{
    {
        auto window = OpenScan();
        machine.InjectFault(FaultKind::Failure);
        Click(*window, C::Preview);
        ASSERT_TRUE(WaitForActionEnd(*window));
        EXPECT_EQ(messages->Shown(), std::vector<unsigned>{178});
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(Enabled(*window, C::Preview));
    }
    {
        // No preview folder can be made: a file stands where the program's folder goes.
        auto window = OpenScan();
        fs::remove_all(env.root() / "runtime" / "Travenor");
        WriteFile(env.root() / "runtime" / "Travenor", "not a folder");
        Click(*window, C::Preview);
        ASSERT_TRUE(WaitForActionEnd(*window));
        EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{178, 168}));
        EXPECT_TRUE(opener->Opened().empty());
    }
}

TEST_F(DocumentActionsTest, ADesktopWithoutViewerOrBrowserIsTold)
{
    opener->accepts = false;
    auto window = OpenScan();
    Click(*window, C::Preview);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(opener->Opened().size(), 1u);
    EXPECT_EQ(messages->Shown(), std::vector<unsigned>{168});

    Click(*window, C::Login);
    ASSERT_TRUE(WaitUntil([&] { return messages->Shown().size() == 2; }, 5s));
    ASSERT_EQ(opener->Opened().size(), 2u);
    EXPECT_EQ(opener->Opened()[1].rfind(L"http://", 0), 0u);
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{168, 169}));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DocumentActionsTest, ADocumentGoneFromTheMachineIsToldApartFromAMachineThatDoesNotAnswer)
{
    auto window = OpenScan();
    // Someone deleted the document at the machine's panel meanwhile.
    QuillhavenServer(Machine()).DeleteDocument(Alice(), Text::Widen(code), HTTP::Timeout{2000, 0, 3000, 3000});
    for (int id : {C::Preview, C::Save, C::Print}) {
        Click(*window, id);
        ASSERT_TRUE(WaitForActionEnd(*window)) << id;
    }
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{2122, 2122, 2122}));

    machine.Stop();
    for (int id : {C::Preview, C::Save, C::Print}) {
        Click(*window, id);
        ASSERT_TRUE(WaitForActionEnd(*window)) << id;
    }
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{2122, 2122, 2122, 2123, 2123, 2123}));
    EXPECT_TRUE(opener->Opened().empty());
    EXPECT_EQ(saveAs->calls, 0);
}

TEST_F(DocumentActionsTest, APasswordTheMachineNoLongerTakesIsToldAsSuch)
{
    auto window = OpenScan();
    // The account's password was changed at the machine's panel: its commands are refused
    // with a new challenge, which is not a refused delete (214) but a refused password.
    machine.AddUser("alice", "changed at the panel", "Alice Tanaka");
    for (int id : {C::Print, C::Delete}) {
        Click(*window, id);
        ASSERT_TRUE(WaitForActionEnd(*window, 5s)) << id;
    }
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{3052, 3052}));
}

TEST_F(DocumentActionsTest, SaveAsOpensInTheDocumentsFolderWithTheDocumentsNameWhileItDownloads)
{
    TempDir target;
    const fs::path chosen = target / "scan.pdf";
    saveAs->answer = Text::Widen(chosen.string());
    saveAs->holdBack = true;
    auto window = OpenScan({}, DocumentFormat::Pdf, "Quarterly report: 3/4");
    Click(*window, C::Save);
    ASSERT_TRUE(WaitUntil([&] { return saveAs->calls == 1; }, 5s));
    EXPECT_EQ(saveAs->offeredOwner, window.get());
    EXPECT_EQ(saveAs->offered.filter, L"PDF (*.pdf)");
    EXPECT_EQ(saveAs->offered.suffix, L".pdf");
    EXPECT_EQ(saveAs->offered.folder, System::DocumentsDirectory());
    EXPECT_EQ(saveAs->offered.fileName, L"Quarterly report: 3_4.pdf");
    // The download finishes while the person still chooses.
    ASSERT_TRUE(WaitUntil([&] { return !window->DocumentJob(); }, 5s));
    EXPECT_FALSE(fs::exists(chosen));
    saveAs->Answer();
    ASSERT_TRUE(WaitForActionEnd(*window));

    EXPECT_EQ(ReadFile(chosen).substr(0, 5), "%PDF-");
    EXPECT_TRUE(SaveLeftovers().empty());
    EXPECT_TRUE(messages->Shown().empty());
}

TEST_F(DocumentActionsTest, CancellingSaveAsLeavesNothingBehind)
{
    machine.SetPreparationCount(1);
    auto window = OpenScan({}, DocumentFormat::Jpeg);
    Click(*window, C::Save);  // the person cancels the Save As dialog
    ASSERT_TRUE(WaitForActionEnd(*window, 15s));
    EXPECT_EQ(saveAs->calls, 1);
    EXPECT_EQ(saveAs->offered.filter, L"JPEG (*.jpeg)");
    // A document without a name of its own is offered under a general one.
    EXPECT_EQ(saveAs->offered.fileName.substr(saveAs->offered.fileName.size() - 5), L".jpeg");
    EXPECT_TRUE(WaitUntil([&] { return SaveLeftovers().empty(); }, 5s));
    EXPECT_TRUE(messages->Shown().empty());
}

TEST_F(DocumentActionsTest, SaveFailuresShowTheirMessages)
{
    auto window = OpenScan();
    // The chosen folder does not exist: the final copy fails.
    saveAs->answer = Text::Widen((env.root() / "missing" / "scan.pdf").string());
    Click(*window, C::Save);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(messages->Shown(), std::vector<unsigned>{177});
    EXPECT_EQ(messages->Texts().front(), L"保存に失敗しました。\n" + *saveAs->answer) << "names the file";
    EXPECT_TRUE(SaveLeftovers().empty());

    // The machine fails the request.
    machine.InjectFault(FaultKind::Failure);
    Click(*window, C::Save);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{177, 178}));
}

TEST_F(DocumentActionsTest, PrintSendsTheReadFlagAndSaysSo)
{
    EntrySettings settings;
    settings.eventRead = true;
    auto window = OpenScan(settings);
    Click(*window, C::Print);
    EXPECT_EQ(StatusText(*window), QString::fromStdWString(LoadString(StringId::SendingPrint)));
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(machine.PrintedDocuments(), std::vector<std::string>{code});
    EXPECT_EQ(messages->Shown(), std::vector<unsigned>{217});
    EXPECT_EQ(messages->LastIcon(), UI::MessageIcon::Information);
    bool sentRead = false;
    for (const auto& r : machine.Requests()) sentRead |= r.target.find("NVF=2&DC=" + code + "&UN=alice&QHR=1") != std::string::npos;
    EXPECT_TRUE(sentRead);
    EXPECT_TRUE(window->isVisible());

    machine.InjectFault(FaultKind::Failure);
    Click(*window, C::Print);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{217, 178}));
}

TEST_F(DocumentActionsTest, DeleteAsksFirstWithNoAsTheDefaultAndClosesTheWindow)
{
    EntrySettings settings;
    settings.deleteMsg = true;
    auto window = OpenScan(settings);

    messages->answer = false;
    Click(*window, C::Delete);
    EXPECT_EQ(messages->Shown(), std::vector<unsigned>{213});
    EXPECT_EQ(messages->AskedWithNoByDefault().size(), 1u);
    EXPECT_TRUE(machine.DeletedDocuments().empty());
    EXPECT_TRUE(window->isVisible());

    machine.InjectFault(FaultKind::Forbidden);
    messages->answer = true;
    Click(*window, C::Delete);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{213, 213, 214}));
    EXPECT_TRUE(window->isVisible());

    machine.InjectFault(FaultKind::Failure);
    Click(*window, C::Delete);
    ASSERT_TRUE(WaitForActionEnd(*window));
    EXPECT_EQ(messages->Shown(), (std::vector<unsigned>{213, 213, 214, 213, 178}));

    Click(*window, C::Delete);
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 5s));
    EXPECT_EQ(machine.DeletedDocuments(), std::vector<std::string>{code});
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

// Every action against machines that answer nonsense, and with a transport that fails on
// this computer (a host the connection layer refuses, which raises a system error): each
// ends in its own message (or, where the machine's status said yes, as done), the window
// stays usable, nothing reaches the toolkit.
TEST_F(DocumentActionsTest, EveryActionEndsInItsMessageWhateverTheMachineAnswers)
{
    GarbageServer notHttp(GarbageServer::Kind::NotHttp);
    GarbageServer junk(GarbageServer::Kind::HttpJunk);
    constexpr unsigned Done = 0;  // no message: the action was done
    struct Case {
        const char* name;
        std::wstring host;
        int port;
        int button;
        std::vector<unsigned> outcomes;  // one of these
    };
    const std::wstring local = L"127.0.0.1";
    const std::vector<Case> cases = {
        {"no HTTP at all", local, notHttp.Port(), C::Preview, {178}},
        {"no HTTP at all", local, notHttp.Port(), C::Save, {178}},
        {"no HTTP at all", local, notHttp.Port(), C::Print, {178}},
        {"no HTTP at all", local, notHttp.Port(), C::Delete, {178}},
        // A page where a document was due is no document; print and delete read only the
        // status, which said yes.
        {"an HTML page", local, junk.Port(), C::Preview, {178}},
        {"an HTML page", local, junk.Port(), C::Save, {178}},
        {"an HTML page", local, junk.Port(), C::Print, {217}},
        {"an HTML page", local, junk.Port(), C::Delete, {Done}},
        {"system error", L"bad host", 80, C::Preview, {178}},
        {"system error", L"bad host", 80, C::Save, {177}},
        {"system error", L"bad host", 80, C::Print, {178}},
        {"system error", L"bad host", 80, C::Delete, {178}},
        {"system error", L"bad host", 80, C::Login, {180}},
        {"system error", L"bad host", 80, C::Notice, {180}},
    };
    saveAs->answer = Text::Widen((env.root() / "saved.pdf").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.button));
        const MonitoredEntry::MFP mfp(std::wstring(L"odd"), c.host, c.port, 443, false);
        const auto property = MakeProperty(std::wstring(L"http://127.0.0.1/thumb"), boost::none, L"0");
        UI::EventDlg window(std::make_shared<const MachineEvent::Event>(MonitoredEntry::Event(ID(0), property), mfp, Alice()));
        window.show();
        const std::size_t before = messages->Shown().size();
        ControlOf<QAbstractButton>(window, c.button)->click();
        ASSERT_TRUE(WaitUntil([&] { return messages->Shown().size() > before || !window.isVisible(); }, 15s));
        const unsigned outcome = messages->Shown().size() > before ? messages->Shown().back() : Done;
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), outcome), c.outcomes.end()) << outcome;
        if (outcome == Done) continue;
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(WaitForActionEnd(window));
        EXPECT_TRUE(Enabled(window, c.button));
    }
}

// A machine that takes the connection and never answers: the window stays usable, Cancel
// ends the wait at once, closing the window ends it too.
TEST_F(DocumentActionsTest, AHungMachineNeverHoldsTheWindow)
{
    HangServer hung;
    const MonitoredEntry::MFP mfp(std::wstring(L"asleep"), L"127.0.0.1", hung.Port(), 443, false);
    auto property = MakeProperty(std::wstring(L"http://127.0.0.1/thumb"), boost::none);
    auto snapshot = std::make_shared<const MachineEvent::Event>(MonitoredEntry::Event(ID(0), property), mfp, Alice());
    for (int button : {C::Preview, C::Save, C::Print, C::Delete}) {
        SCOPED_TRACE(button);
        UI::EventDlg window(snapshot);
        window.show();
        const int accepted = hung.Accepted();
        ControlOf<QAbstractButton>(window, button)->click();
        ASSERT_TRUE(WaitUntil([&] { return hung.Accepted() > accepted; }, 5s));
        EXPECT_NE(window.DocumentJob(), nullptr);
        ControlOf<QAbstractButton>(window, UI::JobStatus::CancelId)->click();
        EXPECT_EQ(window.DocumentJob(), nullptr);
        EXPECT_TRUE(Enabled(window, button));
        EXPECT_TRUE(messages->Shown().empty()) << "a cancel is not a failure";
    }
    EXPECT_TRUE(WaitUntil([] { return UI::Job::RunningWorkers() == 0; }, 5s));
}

}  // namespace
}  // namespace EventWindowsTest
