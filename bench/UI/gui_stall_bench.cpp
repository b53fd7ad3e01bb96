// How long the GUI thread stalls while a window's action waits on a machine that does
// not answer, and how long the program then takes to end.
//
// For each action (a row of the table below) and each of two machines, the whole tray
// program runs in this process (offscreen) with one entry for that machine:
//  - hung: it takes the connection and never says a word (127.0.0.1);
//  - unreachable: nothing answers at all. The benchmark runs in a network namespace of its
//    own, where packets to 10.254.15.2 go out of one end of a veth pair whose other end is
//    down (a permanent neighbour entry, so no ARP failure tells the sender early) and
//    vanish; nothing leaves the namespace.
// While the action waits, a 10 ms timer on the GUI thread records its worst lateness and
// another thread asks the instance channel ("activate") every 50 ms and records the worst
// answer time. Then the program's shutdown runs with the action still in flight.
//
//   build/bench/gui_stall_bench [--seconds 3]
//
// Other windows' actions are rows of the table too: a row opens what it needs (prepare)
// and starts the action (start) through the Stage, the running program it works on.

#include "Norvane4Process.hpp"
#include "HangServer.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/EventWindows/PopupEventDlg.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EntryWindows/EntryManagerDlg.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "System/InstanceLock.hpp"
#include "System/System.hpp"
#include "Utility/LoadString.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Settle(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The unreachable machine's address, in the namespace made below.
constexpr const wchar_t* UnreachableHost = L"10.254.15.2";

// A network namespace of the benchmark's own: the loopback up, and a link that swallows
// whatever is sent to 10.254.15.0/24 (its far end is down). Before any thread exists.
bool MakeNetworkOfItsOwn()
{
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const char* commands[] = {
        "ip link set lo up",
        "ip link add nvb0 type veth peer name nvb1",
        "ip addr add 10.254.15.1/24 dev nvb0",
        "ip link set nvb0 up",
        "ip neigh add 10.254.15.2 lladdr 02:00:00:00:0f:02 dev nvb0 nud permanent",
    };
    for (const char* command : commands)
        if (std::system(command) != 0) return false;
    return true;
}

// The desktop's opener, slow as xdg-open is when it starts a viewer or browser.
class SlowOpener : public System::Opener {
public:
    bool Open(const std::wstring&, const std::wstring&) override
    {
        std::this_thread::sleep_for(2s);
        return true;
    }
};

// The boxes would only print here; they are counted instead.
class QuietMessages : public UI::MessageService {
public:
    void Show(const std::wstring&, UI::MessageIcon) override {}
    bool Ask(const std::wstring&) override { return true; }
};

// The GUI thread's worst lateness of a 10 ms timer and the instance channel's worst answer
// time, while it runs.
class StallMeter {
public:
    void Start(const std::string& channel)
    {
        worstLateness_ = 0;
        last_ = Clock::now();
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            const auto now = Clock::now();
            worstLateness_ = std::max(worstLateness_, Millis(now - last_) - 10.0);
            last_ = now;
        });
        timer_->start(10);
        stop_ = false;
        probeDone_ = false;
        worstAnswer_ = 0;
        probe_ = std::thread([this, channel] {
            while (!stop_) {
                const auto start = Clock::now();
                const int fd = Bench::ConnectTo(channel);
                if (fd >= 0) {
                    [[maybe_unused]] auto sent = ::write(fd, "activate\n", 9);
                    char answer[16];
                    [[maybe_unused]] auto got = ::read(fd, answer, sizeof answer);
                    ::close(fd);
                    const double millis = Millis(Clock::now() - start);
                    for (double seen = worstAnswer_; millis > seen && !worstAnswer_.compare_exchange_weak(seen, millis);) {
                    }
                }
                std::this_thread::sleep_for(50ms);
            }
            probeDone_ = true;
        });
    }
    void Stop()
    {
        stop_ = true;
        // The probe's last question is answered by the GUI thread: it goes on meanwhile.
        while (!probeDone_) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe_.join();
        timer_.reset();
    }
    double WorstLateness() const { return worstLateness_; }
    double WorstAnswer() const { return worstAnswer_; }

private:
    std::unique_ptr<QTimer> timer_;
    Clock::time_point last_;
    double worstLateness_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> probeDone_{false};
    std::atomic<double> worstAnswer_{0};
    std::thread probe_;
};

}  // namespace

// What a row works on: the running program with one entry for the machine, holding one
// scan and one overdue notice.
struct Stage {
    UI::MainFrame& frame;
    ID entry;
    std::wstring host;  // the machine's address and HTTP port
    int port = 0;
    ID scan;  // the scan's event

    UI::EventLogDlg* Viewer()
    {
        frame.ShowWindow(UI::Window::EventLog);
        return qobject_cast<UI::EventLogDlg*>(frame.OpenWindow(UI::Window::EventLog));
    }
    /// The details window of the scan, opened from the viewer (its thumbnail is fetched).
    UI::EventDlg* Details()
    {
        UI::EventLogDlg* viewer = Viewer();
        if (UI::EventDlg* open = viewer->OpenDetails()) return open;
        auto& list = viewer->EventList();
        const auto keys = list.Keys();
        for (const auto& key : *keys)
            if (key.second == scan) list.AdjustSelectedItem(key, *keys);
        return viewer->OpenEvent();
    }
    /// The scan as a popup shows it (the entry is not monitored, so the popup manager
    /// would announce nothing of it).
    std::shared_ptr<const MachineEvent::Event> ScanSnapshot()
    {
        auto& manager = *frame.Manager();
        std::lock_guard lock(manager);
        const auto& stored = manager.GetDB().GetEntry(entry);
        for (const auto& event : stored.ReadEventLog().GetEventList())
            if (event.GetID() == scan)
                return std::make_shared<const MachineEvent::Event>(event, stored.GetProperty().GetMFP(),
                                                                   stored.GetProperty().GetUser());
        return nullptr;
    }
    /// The entry manager with the entry selected.
    UI::EntryManagerDlg* Manager()
    {
        frame.ShowWindow(UI::Window::EntryManager);
        auto* manager = dynamic_cast<UI::EntryManagerDlg*>(frame.OpenWindow(UI::Window::EntryManager));
        if (manager && manager->List().selectionModel()->selectedRows().isEmpty()) manager->List().selectRow(0);
        return manager;
    }
    /// The entry's detail settings, open on the account page with a password typed in.
    UI::EntryConfigSheet* AccountPage()
    {
        UI::EntryManagerDlg* manager = Manager();
        if (!manager->Sheet()) Click(manager, 1052);
        auto* sheet = dynamic_cast<UI::EntryConfigSheet*>(manager->Sheet());
        if (!sheet) return nullptr;
        sheet->SetActivePage(1);
        if (auto* password = sheet->findChild<QLineEdit*>(QStringLiteral("1063"))) password->setText(QStringLiteral("secret"));
        return sheet;
    }
    /// The add-entry wizard on its machine page, the machine typed in by hand.
    UI::EntryWizard::Wizard* WizardAtMachine()
    {
        namespace Id = UI::EntryWizard::ControlId;
        {
            // The wizard refuses a machine that has an entry already: the bench's goes.
            MonitoredEntry::EntryManager::Transaction transaction(*frame.Manager());
            if (transaction.Contains(entry)) {
                transaction.Erase(entry);
                transaction.Commit();
            }
        }
        UI::EntryManagerDlg* manager = Manager();
        auto* wizard = manager->findChild<UI::EntryWizard::Wizard*>();
        if (wizard) return wizard;
        Click(manager, 1083);
        wizard = manager->findChild<UI::EntryWizard::Wizard*>();
        if (!wizard) return nullptr;
        if (auto* manual = wizard->findChild<QAbstractButton*>(QString::number(Id::Manual)); manual && !manual->isChecked())
            manual->click();
        if (auto* field = wizard->findChild<QLineEdit*>(QString::number(Id::Host))) field->setText(QString::fromStdWString(host));
        if (auto* field = wizard->findChild<QLineEdit*>(QString::number(Id::HTTP))) field->setText(QString::number(port));
        return wizard;
    }
    static void Click(QWidget* window, int id)
    {
        if (!window) return;
        if (auto* button = window->findChild<QAbstractButton*>(QString::number(id))) button->click();
    }
};

namespace {

struct Row {
    const char* name;
    std::function<void(Stage&)> prepare;  // opens what the action needs, before the meter runs
    std::function<void(Stage&)> start;    // starts the action
};

std::vector<Row> Rows()
{
    namespace C = UI::EventControl;
    auto inDetails = [](const char* name, int button) {
        return Row{name, [](Stage& b) { b.Details(); }, [button](Stage& b) { Stage::Click(b.Details(), button); }};
    };
    return {
        // The floor: what the loaded machine and the meter cost without any action.
        {"nothing running (the floor)", [](Stage& b) { b.Viewer(); }, [](Stage&) {}},
        {"details: thumbnail", [](Stage& b) { b.Viewer(); }, [](Stage& b) { b.Details(); }},
        inDetails("details: preview", C::Preview),
        inDetails("details: print", C::Print),
        inDetails("details: save", C::Save),
        inDetails("details: delete", C::Delete),
        inDetails("details: login page (slow browser start)", C::Login),
        {"popup: print",
         [](Stage& b) {
             // A popup as the popup manager shows it, on the scan.
             auto& manager = *b.frame.Manager();
             auto* popup = new UI::PopupEventDlg(b.ScanSnapshot());
             popup->SetEntryManager(&manager);
             popup->SetEntryID(b.entry);
             popup->SetEventID(b.scan);
             popup->setAttribute(Qt::WA_DeleteOnClose);
             popup->setObjectName(QStringLiteral("benchPopup"));
             popup->show();
         },
         [](Stage&) {
             for (QWidget* window : QApplication::topLevelWidgets())
                 if (window->objectName() == QLatin1String("benchPopup")) Stage::Click(window, C::Print);
         }},
        {"viewer: complete notices",
         [](Stage& b) {
             UI::EventLogDlg* viewer = b.Viewer();
             if (!viewer->IsNoticeView()) viewer->SwitchView(true);
         },
         [](Stage& b) { Stage::Click(b.Viewer(), UI::EventLogControl::CompleteAll); }},
        // The entry windows: the keeper's subscription wait, the account check, the wizard's
        // machine check.
        {"entry manager: monitoring on (subscription wait)", [](Stage& b) { b.Manager(); },
         [](Stage& b) { Stage::Click(b.Manager(), 1055); }},
        {"detail settings: account check", [](Stage& b) { b.AccountPage(); },
         [](Stage& b) { Stage::Click(b.AccountPage(), UI::SheetId::CheckAccount); }},
        {"add-entry wizard: machine check", [](Stage& b) { b.WizardAtMachine(); },
         [](Stage& b) {
             if (UI::EntryWizard::Wizard* wizard = b.WizardAtMachine()) wizard->button(QWizard::NextButton)->click();
         }},
    };
}

struct Figures {
    double stall = -1, answer = -1, exit = -1;
    std::size_t inFlight = 0;  // the windows' requests still running when the end came
};

MonitoredEntry::EventProperty Scan(const std::wstring& host, int port)
{
    const RSS::EventTime time("Tue, 10 Jun 2008 04:00:00 GMT");
    const std::wstring thumbnail =
        L"http://" + host + L":" + std::to_wstring(port) + L"/vozoz/norvane?NVF=6&UN=alice&DC=0001";
    return MonitoredEntry::EventProperty(L"Scan", L"1", "0", L"1", L"quarterly report", thumbnail, boost::none,
                                         boost::none, "0", std::wstring(L"0001"), std::wstring(L"-1"), std::wstring(),
                                         std::wstring(L"-1"), std::wstring(L"0"), time, time);
}

MonitoredEntry::EventProperty OverdueNotice()
{
    const RSS::EventTime time("Tue, 10 Jun 2008 04:00:00 GMT");
    return MonitoredEntry::EventProperty(LoadString(222), L"9", "0", L"16", L"notice", boost::none, boost::none,
                                         boost::none, "0", std::wstring(L"0001"), std::wstring(L"1"),
                                         std::wstring(L"pay the bill"), std::wstring(L"2"), std::wstring(L"N1"), time,
                                         time);
}

Figures Measure(const Row& row, System::InstanceLock& lock, const std::wstring& host, int port,
                std::chrono::milliseconds waiting)
{
    Figures figures;
    // Each run starts with no entry of its own from the run before.
    boost::filesystem::remove(MonitoredEntry::DataFile::DefaultPath());
    auto frame = std::make_unique<UI::MainFrame>(lock);
    Stage bench{*frame, ID(), host, port, ID()};
    {
        // Not monitored: the engine leaves the machine alone; only the window asks it.
        MonitoredEntry::EntryManager::Transaction transaction(*frame->Manager());
        const MonitoredEntry::Config config(200, 60000, true, false, false, 0, false, false, 1);
        bench.entry = transaction.Append(MonitoredEntry::EntryProperty(
            false, MonitoredEntry::MFP(std::wstring(L"bench"), host, port, 443, false),
            MonitoredEntry::User(boost::none, L"alice", MonitoredEntry::Password(L"secret")), config));
        auto entry = transaction.GetEntryCopy(bench.entry);
        auto log = entry->GetEventLog();
        bench.scan = log.Append(Scan(host, port));
        log.Append(OverdueNotice());
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    }
    Settle(100ms);
    row.prepare(bench);
    Settle(200ms);

    StallMeter meter;
    meter.Start(UI::InstanceChannelPath().toStdString());
    row.start(bench);
    Settle(waiting);
    meter.Stop();
    figures.stall = meter.WorstLateness();
    figures.answer = meter.WorstAnswer();

    // The end of the program with the action still waiting.
    figures.inFlight = UI::Job::RunningWorkers();
    const auto start = Clock::now();
    frame->Shutdown();
    figures.exit = Millis(Clock::now() - start);
    frame.reset();
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    // Before any thread: the namespace is the whole process's.
    const bool unreachable = MakeNetworkOfItsOwn();

    const Bench::Folders folders("norvane-stall-%%%%%%");
    ::setenv("XDG_DATA_HOME", (folders.root / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folders.root / "runtime").c_str(), 1);
    ::setenv("TMPDIR", (folders.root / "tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    System::SetOpener(std::make_shared<SlowOpener>());
    UI::Message::SetService(std::make_shared<QuietMessages>());

    HangServer hung;
    System::InstanceLock lock("OsmarkNorvane4");
    std::printf("worst GUI-thread stall while the action waits %d s (10 ms timer lateness; instance channel answer), "
                "and the exit with it in flight\n",
                seconds);
    for (const Row& row : Rows()) {
        const Figures onHung = Measure(row, lock, L"127.0.0.1", hung.Port(), std::chrono::seconds(seconds));
        std::string line = std::string(row.name) + ": hung machine " + std::to_string(int(onHung.stall + 0.5)) +
                           " ms (channel " + std::to_string(int(onHung.answer + 0.5)) + " ms), exit " +
                           std::to_string(int(onHung.exit + 0.5)) + " ms (" + std::to_string(onHung.inFlight) +
                           " in flight)";
        if (unreachable) {
            const Figures lost = Measure(row, lock, UnreachableHost, 80, std::chrono::seconds(seconds));
            line += "; unreachable machine " + std::to_string(int(lost.stall + 0.5)) + " ms (channel " +
                    std::to_string(int(lost.answer + 0.5)) + " ms), exit " + std::to_string(int(lost.exit + 0.5)) +
                    " ms (" + std::to_string(lost.inFlight) + " in flight)";
        } else {
            line += "; unreachable machine not measured (no network namespace: run as root)";
        }
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    }
    UI::Message::SetService(nullptr);
    return 0;
}
