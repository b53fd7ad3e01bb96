// The add-entry wizard against simulated machines on 127.0.0.1, with discovery answered
// by a fake backend: both routes to an account, the machine page's rules and the faults
// it names beside its fields, the messages of a machine that refuses, hangs, answers
// garbage or fails below the transport, the duplicate host on the machine page, the
// summary, the entry limit and the wait for the new entry's subscription. Every request
// runs as a job: the tests wait for the page's request to end, never for a window.

#include "DiscoveryTesting.hpp"
#include "Fakes.hpp"
#include "HangServer.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/EventMonitorManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/AddEntryWizard.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "QH/TimeoutTable.hpp"
#include "Settings/Config.hpp"
#include "System/System.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include "QuillhavenSim/Machine.hpp"

#include "TempDir.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <discovery/Library.hpp>

#include <ostrel/exception.hpp>

#include <gtest/gtest.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>

using namespace UI::EntryWizard;
using MonitoredEntry::EntryManager;
namespace Id = ControlId;

namespace {

// String numbers of the message boxes the tests expect; RecordingMessages::IdOf maps a shown text
// back to one of them by loading each number's text and comparing, so the tests compare numbers,
// not wording.
constexpr unsigned CommunicationError = 180, NoUsers = 161, SameHost = 182, AuthenticationFailed = 216,
                   EntryLimit = 120;

// The boxes shown, by string number (0: a text of no known number), with their icons.
class RecordingMessages : public UI::MessageService {
public:
    // Each call appends to both lists under one lock, so shown_ and texts_ always have the same
    // length and index i of each describes the same box.
    void Show(const std::wstring& text, UI::MessageIcon icon) override
    {
        std::lock_guard lock(mutex_);
        shown_.emplace_back(IdOf(text), icon);
        texts_.push_back(text);
    }
    // A question is recorded like an Exclamation box and answered with `answer`, which a test
    // flips between No and Yes (OneEntryPerHost stays on the page on false and ends on true).
    bool Ask(const std::wstring& text) override
    {
        Show(text, UI::MessageIcon::Exclamation);
        return answer;
    }
    // Returns a copy, taken under the lock, of the recognised numbers in the order the boxes were
    // shown; a box of unknown text appears as 0.
    std::vector<unsigned> Ids() const
    {
        std::lock_guard lock(mutex_);
        std::vector<unsigned> ids;
        for (const auto& shown : shown_) ids.push_back(shown.first);
        return ids;
    }
    std::vector<std::wstring> Texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    // Meaningful only after at least one box was shown, since it reads the last recorded entry.
    UI::MessageIcon LastIcon() const
    {
        std::lock_guard lock(mutex_);
        return shown_.back().second;
    }
    // Empties both lists together, so a loop over cases can check each case's boxes from an empty
    // start.
    void Clear()
    {
        std::lock_guard lock(mutex_);
        shown_.clear();
        texts_.clear();
    }
    // Starts as Yes, so any question asked without the test setting it is accepted.
    bool answer = true;

private:
    // A text matches only when equal to a loaded string as a whole: a refusal that embeds the
    // machine's name and the account ID matches none and yields 0, which is why that case is
    // checked through Texts() instead.
    static unsigned IdOf(const std::wstring& text)
    {
        for (unsigned id : {CommunicationError, NoUsers, SameHost, AuthenticationFailed, EntryLimit,
                            StringId::MachineSilent, StringId::ActionFailed, StringId::BrowserNotOpened})
            if (LoadString(id) == text) return id;
        return 0;
    }
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned, UI::MessageIcon>> shown_;
    std::vector<std::wstring> texts_;
};

// Records each address asked to be opened and reports success without opening anything; the second
// argument is ignored.
class RecordingOpener : public System::Opener {
public:
    bool Open(const std::wstring& address, const std::wstring&) override
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(address);
        return true;
    }
    std::vector<std::wstring> Opened() const
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> opened_;
};

// Counts the simulated machine's logged requests whose command equals `command` exactly, e.g. 1
// after the first user-list fetch and still 1 after returning to the same host.
int Count(const QuillhavenSim::Machine& machine, const std::string& command)
{
    int n = 0;
    for (const auto& request : machine.Requests())
        if (request.command == command) ++n;
    return n;
}

// Loads a string by number as a QString, for comparing it with widget text.
QString Said(unsigned id) { return QString::fromStdWString(LoadString(id)); }

// Every test gets a fresh simulated machine, fake discovery backend, recording services and entry
// manager; the constructor installs the services globally and the destructor removes them again.
class EntryWizardTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so an application object exists before the first
    // widget is made.
    static void SetUpTestSuite() { EnsureApplication(); }

    EntryWizardTest()
    {
        // One machine with two accounts: alice with the display name Alice and bob with none, so
        // bob's row shows his account ID.
        machine.SetMachineName("Front desk");
        machine.AddUser("alice", "secret", "Alice");
        machine.AddUser("bob", "hunter2", "");
        QH::Config table;
        // Gives each request kind, from 0 up to QH::RequestKinds, the same timeout entry before
        // the table is installed.
        for (std::size_t kind = 0; kind < QH::RequestKinds; ++kind)
            table[static_cast<QH::Request>(kind)] = HTTP::Timeout{2000, 0, 3000, 3000};
        QH::Config::Install(table);
        // The longest the wizard may wait, 20000 ms, for the new entry's subscription after
        // Finish.
        limits.values.subscriptionWaitLimitMs = 20000;
        limits.Apply();
        // Discovery finds exactly this one machine, so ChooseMachine(0) always selects the
        // simulated one.
        backend->machines = {MakeMachine(L"127.0.0.1", L"Front desk", L"", machine.HttpPort(), machine.HttpsPort())};
        Discovery::Library::Instance().SetBackend(backend);
        UI::Message::SetService(messages);
        System::SetOpener(opener);
        // The property the wizard starts new entries from; AddExisting and the expected values of
        // several tests derive from it as well.
        settings.defaultProperty = MonitoredEntry::MakeDefaultEntryProperty(EntryDefaults());
    }

    // The wizard goes first, so its pages stop their requests; remaining jobs get a 10 s deadline;
    // then the global services are unset so no later test sees this fixture's fakes.
    ~EntryWizardTest() override
    {
        wizard.reset();
        UI::Job::KillAll(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        UI::Message::SetService(nullptr);
        UI::MachineRequests::Replace(nullptr);
        System::SetOpener(nullptr);
        // A new empty backend, not null, is left installed for whatever runs next.
        Discovery::Library::Instance().SetBackend(std::make_shared<FakeBackend>());
    }

    // May be null; Settle counts that as nothing left to wait for.
    Page* Current() const { return wizard->GetPage(wizard->currentId()); }
    // The page under PageKey::MachineSelect is taken to be a MachineSelectPage.
    MachineSelectPage& MachinePage() const { return *static_cast<MachineSelectPage*>(wizard->GetPage(PageKey::MachineSelect)); }

    /// Runs the event loop until the current page's request has ended.
    void Settle() const
    {
        // Done when the wizard is hidden, has no current page or its page is no longer busy; a
        // failed ASSERT here only leaves Settle, so callers wrap it, or the helpers calling it, in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(SpinUntil([&] { return !wizard->isVisible() || !Current() || !Current()->Busy(); }))
            << "the page's request never ended";
    }

    /// A new wizard, shown, once its search for machines has ended.
    void Open()
    {
        // Assigning destroys any wizard from an earlier Open, so one test can open several in
        // turn.
        wizard = std::make_unique<Wizard>(manager, settings);
        wizard->show();
        // Waiting for the search to end means the machine list holds every discovered machine
        // before the test chooses a row.
        ASSERT_TRUE(SpinUntil([&] { return MachinePage().Searched(); })) << "the search never ended";
    }

    template <class T = QWidget>
    T* Control(int id) const
    {
        // Controls are found by object name, the decimal ID; a missing one is reported as a
        // non-fatal failure and nullptr is returned.
        T* control = wizard->findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }
    QString Text(int id) const
    {
        // A label with that ID wins; otherwise the line edit of that ID is read.
        if (auto* label = wizard->findChild<QLabel*>(QString::number(id))) return label->text();
        return Control<QLineEdit>(id)->text();
    }
    /// The fault a note beside a field names; empty while it is hidden.
    QString Note(int id) const
    {
        auto* note = Control<QLabel>(id);
        // A hidden note yields an empty string even if it still holds text, so only a fault
        // currently shown counts.
        return note && !note->isHidden() ? note->text() : QString();
    }
    void Type(int id, const QString& text) { Control<QLineEdit>(id)->setText(text); }
    void Click(int id) { Control<QAbstractButton>(id)->click(); }

    bool NextEnabled() const
    {
        const QAbstractButton* next = wizard->button(QWizard::NextButton);
        // Both conditions count: on the last page QWizard hides Next in favour of Finish, so a
        // disabled or hidden button both read as "cannot go on".
        return next->isVisible() && next->isEnabled();
    }
    void Next()
    {
        // Clicking starts the page's request; Settle then waits for it to end before the test
        // looks at the page.
        wizard->button(QWizard::NextButton)->click();
        Settle();
    }
    // No Settle: going back runs no request in these tests.
    void Back() { wizard->button(QWizard::BackButton)->click(); }
    void Finish()
    {
        // Settle covers the commit page's own request, including any wait for the new entry's
        // subscription.
        wizard->button(QWizard::FinishButton)->click();
        Settle();
        QApplication::processEvents();  // a close asked for from inside Finish
    }

    /// The discovered machine in row `row` of the machine list.
    void ChooseMachine(int row) { Control<QListWidget>(Id::MachineList)->setCurrentRow(row); }

    /// Selects the user whose list row shows `shown`; false if no row does.
    bool ChooseUser(const QString& shown)
    {
        auto& list = *Control<UserListControl>(Id::UserList);
        // Matches column 1, the shown name, e.g. "Alice", or "bob" for an account without a
        // display name.
        for (int row = 0; row < list.model()->rowCount(); ++row)
            if (list.model()->index(row, 1).data().toString() == shown) {
                // ClearAndSelect with Rows replaces any earlier choice with the whole matching
                // row, as a click would.
                list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return true;
            }
        return false;
    }
    QStringList ListedUsers() const
    {
        auto& list = *Control<UserListControl>(Id::UserList);
        QStringList rows;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            rows << list.model()->index(row, 0).data().toString() + " " + list.model()->index(row, 1).data().toString();
        return rows;
    }

    /// From a new wizard to its confirmation page: the first discovered machine and the
    /// user shown as `shown` with `password`.
    void OpenToConfirmation(const QString& shown, const QString& password)
    {
        // Fails the caller at the first step that does not succeed, so a test never goes on from
        // the wrong page.
        ASSERT_NO_FATAL_FAILURE(Open());
        ChooseMachine(0);
        Next();
        ASSERT_TRUE(ChooseUser(shown));
        Type(Id::UserPassword, password);
        Next();
        ASSERT_EQ(wizard->currentId(), PageKey::Commit);
    }

    /// Types a machine in by hand: the host and the HTTP port of the simulated machine.
    void TypeMachine(const QString& host, int httpPort)
    {
        // The Manual box toggles, so this is for a wizard still in discovered mode; HTTPS keeps
        // whatever manual mode puts there.
        Click(Id::Manual);
        Type(Id::Host, host);
        Type(Id::HTTP, QString::number(httpPort));
    }

    std::vector<MonitoredEntry::EntryProperty> Entries() const
    {
        std::vector<MonitoredEntry::EntryProperty> entries;
        // The entry manager is locked for the copy, so the properties come from one consistent
        // state of the database.
        std::lock_guard lock(*manager);
        for (const auto& entry : manager->GetDB().GetEntryList()) entries.push_back(entry->GetProperty());
        return entries;
    }

    // Adds an entry behind the wizard's back, as another window would: the default property with
    // the given host and monitoring flag and the account carol, committed in its own transaction.
    ID AddExisting(const std::wstring& host, bool monitoring)
    {
        auto property = settings.defaultProperty;
        property.SetMonitoring(monitoring);
        auto mfp = property.GetMFP();
        mfp.SetHost(host);
        property.SetMFP(mfp);
        property.SetUser(MonitoredEntry::User(boost::none, L"carol", MonitoredEntry::Password(L"pw")));
        EntryManager::Transaction transaction(*manager);
        const ID id = transaction.Append(property);
        transaction.Commit();
        return id;
    }

    // Declared in this order, so on destruction the wizard goes before the manager, services and
    // machine it uses.
    IsolatedEnvironment env;
    Fakes::ScopedLimits limits;
    QuillhavenSim::Machine machine;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<EntryManager> manager = std::make_shared<EntryManager>();
    Settings settings;
    std::unique_ptr<Wizard> wizard;
};

TEST_F(EntryWizardTest, DiscoveredMachineAndAUserFromItsList)
{
    // Compared below against the listed rows, the title's page count and the chosen account.
    machine.SetSecurityPolicy(1);  // the machine lists its users
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(wizard->currentId(), PageKey::MachineSelect);
    // The title carries the page's place in the run, here 1 of 3.
    EXPECT_EQ(wizard->windowTitle(), Said(104) + " 1/3");
    EXPECT_EQ(Control<QListWidget>(Id::MachineList)->count(), 1);
    EXPECT_EQ(Control<QListWidget>(Id::MachineList)->item(0)->text(), "Front desk");
    // Nothing is chosen yet, so there is nothing to go on to.
    EXPECT_FALSE(NextEnabled());

    ChooseMachine(0);
    EXPECT_EQ(Text(Id::Name), "Front desk");
    EXPECT_EQ(Text(Id::Host), "127.0.0.1");
    EXPECT_EQ(Text(Id::HTTP), QString::number(machine.HttpPort()));
    EXPECT_EQ(Text(Id::HTTPS), QString::number(machine.HttpsPort()));
    // A discovered machine's host can't be edited; only a typed machine takes one.
    EXPECT_TRUE(Control<QLineEdit>(Id::Host)->isReadOnly());
    ASSERT_TRUE(NextEnabled());

    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::UserSelect);
    // The user page records that it was reached from the machine page.
    EXPECT_EQ(wizard->GetPage(PageKey::UserSelect)->ReachedFrom(), PageKey::MachineSelect);
    EXPECT_EQ(wizard->windowTitle(), Said(104) + " 2/3");
    EXPECT_EQ(ListedUsers(), QStringList({"001 Alice", "002 bob"})) << "no display name: the account ID shows";
    // The list opens with its current row selected.
    EXPECT_EQ(Text(Id::UserName), "Alice");
    EXPECT_EQ(Text(Id::AccountID), "alice");
    EXPECT_FALSE(Control<QLineEdit>(Id::UserPassword)->isReadOnly());
    EXPECT_TRUE(NextEnabled()) << "an empty password is a valid one";

    Type(Id::UserPassword, "wrong");
    Next();
    // The wrong password brings exactly one box, the refusal, and the wizard stays on the user
    // page.
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{AuthenticationFailed});
    EXPECT_EQ(wizard->currentId(), PageKey::UserSelect);
    EXPECT_EQ(Note(Id::UserPasswordNote), Said(StringId::PasswordRefused)) << "the refusal is named beside the field";

    Type(Id::UserPassword, "secret");
    EXPECT_TRUE(Note(Id::UserPasswordNote).isEmpty()) << "a new password is no refused one";
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::Commit);
    EXPECT_EQ(wizard->windowTitle(), Said(104) + " 3/3");
    EXPECT_TRUE(Control<QCheckBox>(Id::NotificationItems)->isChecked());
    Click(Id::NotificationItems);  // no notification-item page: no wait either
    Finish();

    // The run ends accepted, the window closes and the entry exists in the manager.
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_FALSE(wizard->isVisible());
    ASSERT_TRUE(wizard->AddedEntry());
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    auto expected = settings.defaultProperty;
    // Expected values: the discovered name, host and both ports of the simulated machine.
    expected.SetMFP(MonitoredEntry::MFP(std::wstring(L"Front desk"), L"127.0.0.1", int(machine.HttpPort()),
                                        int(machine.HttpsPort()), false));
    EXPECT_EQ(entries[0].GetMFP(), expected.GetMFP());
    EXPECT_EQ(entries[0].GetUser().GetName().value_or(L""), L"Alice");
    EXPECT_EQ(entries[0].GetUser().GetID(), L"alice");
    EXPECT_EQ(entries[0].GetUser().GetPassword().GetPlainText(), L"secret");
    EXPECT_TRUE(entries[0].GetMonitoring());
    // The settings beyond the machine and account come from the default property unchanged.
    EXPECT_EQ(entries[0].GetConfig().GetLogMax(), expected.GetConfig().GetLogMax());
    // The notification-item box was unticked above, so nothing is opened.
    EXPECT_TRUE(opener->Opened().empty());
}

TEST_F(EntryWizardTest, TypedMachineAndAccountIDThenSubscribedBeforeTheNotificationItemPage)
{
    machine.SetSecurityPolicy(2);  // no user list: the account ID is typed in
    // A live event monitor is what subscribes the new entry; without it Finish would wait out the
    // subscription limit.
    MachineEvent::DetectedEventQueue queue{200};
    Monitor::EventMonitorManager monitors{*manager, queue};
    manager->AddObserver(&monitors);

    ASSERT_NO_FATAL_FAILURE(Open());
    Click(Id::Manual);
    // Ticking Manual empties the host and fills the usual ports 80 and 443.
    EXPECT_TRUE(Text(Id::Host).isEmpty());
    EXPECT_EQ(Text(Id::HTTP), "80");
    EXPECT_EQ(Text(Id::HTTPS), "443");
    // While typing by hand the discovered list can't be used.
    EXPECT_FALSE(Control(Id::MachineList)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(Id::Host)->isReadOnly());
    EXPECT_FALSE(NextEnabled()) << "no host yet";
    EXPECT_TRUE(Note(Id::HostNote).isEmpty()) << "nothing typed yet is no fault";
    Click(Id::Manual);
    // Unticking clears both ports.
    EXPECT_TRUE(Text(Id::HTTP).isEmpty()) << "unticked: the ports are absent again";
    EXPECT_TRUE(Text(Id::HTTPS).isEmpty());

    TypeMachine("127.0.0.1", machine.HttpPort());
    ASSERT_TRUE(NextEnabled());
    Next();
    // This machine lists no users, so the wizard asks for the account ID instead of showing a
    // list.
    ASSERT_EQ(wizard->currentId(), PageKey::UserInput);
    EXPECT_EQ(wizard->windowTitle(), Said(104) + " 2/3");
    EXPECT_FALSE(NextEnabled());
    EXPECT_TRUE(wizard->button(QWizard::BackButton)->isEnabled());

    Type(Id::InputAccountID, "alice");
    // Both values are refused with the same note; 28 characters, tried next, is accepted, so 28 is
    // the longest password the page takes.
    for (const QString& bad : {QString(29, QChar('a')), QString::fromUtf8("s\xC3\xA9" "cret")}) {
        Type(Id::InputPassword, bad);
        EXPECT_FALSE(NextEnabled()) << bad.toStdString();
        EXPECT_EQ(Note(Id::InputPasswordNote), Said(StringId::InvalidPassword));
    }
    Type(Id::InputPassword, QString(28, QChar('a')));
    EXPECT_TRUE(NextEnabled());
    EXPECT_TRUE(Note(Id::InputPasswordNote).isEmpty());
    Type(Id::InputPassword, "secret");
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::Commit);
    // The confirmation page records the page it was reached from, here the typed-account page.
    EXPECT_EQ(wizard->GetPage(PageKey::Commit)->ReachedFrom(), PageKey::UserInput);
    // Going back and on again keeps what was typed and reaches the confirmation page once more.
    Back();
    EXPECT_EQ(wizard->currentId(), PageKey::UserInput);
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::Commit);

    Finish();
    ASSERT_TRUE(wizard->AddedEntry());
    EXPECT_FALSE(wizard->isVisible());
    // AddedEntry holds the ID only after a successful add.
    const ID id = *wizard->AddedEntry();
    // The page opened only once the engine had subscribed the new entry.
    ASSERT_EQ(opener->Opened().size(), 1u);
    {
        std::lock_guard lock(*manager);
        EXPECT_EQ(manager->GetDB().GetEntry(id).GetProperty().GetSubscriptionState(), 1);
    }
    const std::string opened = Text::Narrow(opener->Opened()[0]);
    // The opened address points at the machine's own host and port and names the account in its
    // query.
    EXPECT_NE(opened.find("127.0.0.1:" + std::to_string(machine.HttpPort()) + "/vozoz/norvane?"), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("NVF=4&UN=alice"), std::string::npos) << opened;
    bool subscribed = false;
    // The simulated machine itself confirms a subscription for alice.
    for (const auto& s : machine.Subscriptions()) subscribed |= s.user == "alice";
    EXPECT_TRUE(subscribed);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    // A typed machine has no name, keeps the manual HTTPS default of 443, and a typed account has
    // no display name.
    EXPECT_FALSE(entries[0].GetMFP().GetName()) << "a typed machine has no name";
    EXPECT_EQ(entries[0].GetMFP().GetHTTPS().value_or(-1), 443);
    EXPECT_FALSE(entries[0].GetUser().GetName());

    // The monitor is local to the test body and dies before the fixture, so it is stopped and
    // unregistered first, leaving the manager no observer that no longer exists.
    monitors.StopAll();
    manager->RemoveObserver(&monitors);
}

// Next only for a machine that can be used; what is wrong is named beside its field.
TEST_F(EntryWizardTest, NextOnlyForAUsableMachineAndTheFaultIsNamedBesideItsField)
{
    // One machine page state: host, both ports, the SSL box, whether Next is allowed and which
    // note names which fault.
    struct Case {
        const char* host;
        const char* http;
        const char* https;
        bool ssl;
        bool next;
        int note;         // the note that names the fault, 0: none
        unsigned fault;   // what it says
    };
    // Boundaries: port 65535 passes and 65536 fails; HTTPS 0 passes with SSL off; SSL needs an
    // HTTPS port but then no HTTP port; an empty host blocks Next without any note; a dotted name
    // of digits out of address range still passes as a name.
    const Case cases[] = {
        {"mfp.example", "80", "443", false, true, 0, 0},
        {"mfp.example", "80", "", true, false, Id::HTTPSNote, StringId::SslNeedsHttpsPort},
        {"mfp.example", "", "443", true, true, 0, 0},
        {"mfp.example", "", "443", false, false, Id::HTTPNote, StringId::HttpNeedsPort},
        {"mfp.example", "65535", "0", false, true, 0, 0},
        {"mfp.example", "65536", "443", false, false, Id::HTTPNote, StringId::InvalidPort},
        {"mfp.example", "80", "99999999999", false, false, Id::HTTPSNote, StringId::InvalidPort},
        {"mfp example", "80", "443", false, false, Id::HostNote, StringId::InvalidHost},
        {"", "80", "443", false, false, 0, 0},
        {"192.168.0.256", "80", "443", false, true, 0, 0},  // a name made of digits
        {"-mfp", "80", "443", false, false, Id::HostNote, StringId::InvalidHost},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(Id::Manual);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.http + " " + c.https + " ssl " + (c.ssl ? "on" : "off"));
        // All three fields are rewritten each case, so the only state carried over is the SSL box,
        // set next.
        Type(Id::Host, c.host);
        Type(Id::HTTP, c.http);
        Type(Id::HTTPS, c.https);
        // Clicked only when it differs from the wanted state, since each click toggles.
        if (Control<QCheckBox>(Id::SSL)->isChecked() != c.ssl) Click(Id::SSL);
        EXPECT_EQ(NextEnabled(), c.next);
        for (int note : {Id::HostNote, Id::HTTPNote, Id::HTTPSNote}) {
            // Exactly one note, or none, shows its fault; the other two must be hidden.
            EXPECT_EQ(Note(note), note == c.note ? Said(c.fault) : QString()) << "note " << note;
            // A screen reader hears the fault with the field.
            const int field = note == Id::HostNote ? Id::Host : note == Id::HTTPNote ? Id::HTTP : Id::HTTPS;
            // Each field's accessible description follows its note, empty when the note is hidden.
            EXPECT_EQ(Control(field)->accessibleDescription(), Note(note));
        }
    }
}

TEST_F(EntryWizardTest, AMachineThatDoesNotAnswer)
{
    // A machine started and stopped at once leaves a port on which nothing answers.
    QuillhavenSim::Machine gone;
    const int port = gone.HttpPort();
    gone.Stop();

    ASSERT_NO_FATAL_FAILURE(Open());
    TypeMachine("127.0.0.1", port);
    Next();
    // The failed connection check keeps the wizard on the machine page with one MachineSilent box,
    // shown with the Exclamation icon.
    EXPECT_EQ(wizard->currentId(), PageKey::MachineSelect);
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{StringId::MachineSilent});
    EXPECT_EQ(messages->LastIcon(), UI::MessageIcon::Exclamation);

    // Without the connection check the account is typed in.
    settings.checkConnect = false;
    // Each part of the test clears the boxes and opens a new wizard.
    messages->Clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    TypeMachine("127.0.0.1", port);
    Next();
    // Without the check no user list is fetched either, so the account is typed in.
    EXPECT_EQ(wizard->currentId(), PageKey::UserInput);
    EXPECT_TRUE(messages->Ids().empty());

    // A machine that stops answering before the account is checked: the same message,
    // and the person stays with what was typed.
    settings.checkConnect = true;
    ASSERT_NO_FATAL_FAILURE(Open());
    ChooseMachine(0);
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::UserSelect);
    ASSERT_TRUE(ChooseUser("Alice"));
    Type(Id::UserPassword, "secret");
    // The fixture's machine is stopped only now, so the user list came in before and the account
    // check is what finds it gone.
    machine.Stop();
    Next();
    EXPECT_EQ(wizard->currentId(), PageKey::UserSelect);
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{StringId::MachineSilent});
    // The chosen account stays filled in after the failure.
    EXPECT_EQ(Text(Id::AccountID), "alice");
}

// A machine that answers garbage, and a failure of the system below the transport: each
// request says so in its own box and the wizard stays where it was, usable.
TEST_F(EntryWizardTest, GarbageAndFailuresOfTheSystemAreToldAndTheWizardGoesOn)
{
    // Where the failing request is made and which box it must bring.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int page;           // where the request is made
        unsigned told;
    };
    // Copies the default requests, lets `set` replace one of them with a function that throws a
    // system error, and installs the copy for the whole wizard.
    auto systemFails = [](auto set) {
        auto requests = std::make_shared<UI::MachineRequests>(UI::MachineRequests::ToMachines());
        set(*requests);
        UI::MachineRequests::Replace(requests);
    };
    const Case cases[] = {
        {"machine settings as an HTML page", [&] { machine.InjectFault(QuillhavenSim::FaultKind::NonXml); },
         PageKey::MachineSelect, CommunicationError},
        {"machine settings with an unknown result", [&] { machine.InjectFault(QuillhavenSim::FaultKind::Wrong); },
         PageKey::MachineSelect, CommunicationError},
        {"machine settings: a system error",
         [&] {
             // The machine-settings request fails below the transport; that is told as
             // ActionFailed, not CommunicationError.
             systemFails([](UI::MachineRequests& r) {
                 r.securityPolicy = [](const MonitoredEntry::MFP&) -> int { OSTREL_THROW(ostrel::system_error(EMFILE)); };
             });
         },
         PageKey::MachineSelect, StringId::ActionFailed},
        {"the user list with an unknown result", [&] { machine.InjectResult("GETUSERLIST", "NOT_A_RESULT"); },
         PageKey::UserSelect, CommunicationError},
        {"the account check as an HTML page", [&] { machine.InjectFault(QuillhavenSim::FaultKind::NonXml); },
         PageKey::Commit, CommunicationError},
        {"the user list: a system error",
         [&] {
             systemFails([](UI::MachineRequests& r) {
                 r.users = [](const MonitoredEntry::MFP&) -> std::vector<UI::ListedUser> {
                     OSTREL_THROW(ostrel::system_error(ENOBUFS));
                 };
             });
         },
         PageKey::UserSelect, StringId::ActionFailed},
        {"the account check: a system error",
         [&] {
             systemFails([](UI::MachineRequests& r) {
                 r.authenticate = [](const MonitoredEntry::MFP&, const MonitoredEntry::User&) -> bool {
                     OSTREL_THROW(ostrel::system_error(ECONNRESET));
                 };
             });
         },
         PageKey::Commit, StringId::ActionFailed},
    };
    // Each case starts from the default requests, no boxes and a new wizard with the machine
    // chosen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::MachineRequests::Replace(nullptr);
        messages->Clear();
        ASSERT_NO_FATAL_FAILURE(Open());
        ChooseMachine(0);
        // Cases failing at Commit go to the user page and fill alice and her password first; the
        // fault is armed only then, so earlier requests are answered normally.
        if (c.page != PageKey::MachineSelect) {
            if (c.page == PageKey::Commit) {
                Next();
                ASSERT_TRUE(ChooseUser("Alice"));
                Type(Id::UserPassword, "secret");
            }
            c.arrange();
            Next();
        } else {
            c.arrange();
            Next();
        }
        // The account check runs when leaving the user page, so its failure leaves the wizard
        // there; for the other cases it stays on the page that made the request.
        const int stays = c.page == PageKey::Commit ? PageKey::UserSelect : c.page;
        EXPECT_EQ(wizard->currentId(), stays);
        ASSERT_FALSE(messages->Ids().empty());
        // Only the last box is compared, the one the failing request brought.
        EXPECT_EQ(messages->Ids().back(), c.told);
        EXPECT_TRUE(wizard->isVisible());
    }
    // The wizard still works once the machine answers again.
    UI::MachineRequests::Replace(nullptr);
    // The last case left the wizard on the user page with alice and her password filled in, so one
    // Next now reaches the confirmation page.
    Next();
    EXPECT_EQ(wizard->currentId(), PageKey::Commit);
}

TEST_F(EntryWizardTest, AMachineWithoutUsers)
{
    machine.RemoveUser("alice");
    machine.RemoveUser("bob");
    ASSERT_NO_FATAL_FAILURE(Open());
    ChooseMachine(0);
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::UserSelect);
    // An empty list is told with one NoUsers box, shown with the Information icon, and nothing can
    // be chosen.
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{NoUsers});
    EXPECT_EQ(messages->LastIcon(), UI::MessageIcon::Information);
    EXPECT_TRUE(ListedUsers().isEmpty());
    EXPECT_FALSE(NextEnabled());

    // The person registers one on the machine and asks again.
    machine.AddUser("dave", "pw", "Dave");
    // Refresh fetches the list again; the new account shows as the first row, numbered 001.
    Click(Id::Refresh);
    Settle();
    EXPECT_EQ(ListedUsers(), QStringList({"001 Dave"}));
}

TEST_F(EntryWizardTest, TheListIsFetchedAgainOnlyForAnotherHost)
{
    QuillhavenSim::Machine other;
    other.AddUser("erin", "pw", "Erin");
    // A second discovered machine, row 1, on another host name with its own users.
    backend->machines.push_back(MakeMachine(L"localhost", L"Back office", L"", other.HttpPort(), other.HttpsPort()));
    ASSERT_NO_FATAL_FAILURE(Open());
    ChooseMachine(0);
    Next();
    ASSERT_TRUE(ChooseUser("bob"));
    // One fetch for the first visit to the user page.
    EXPECT_EQ(Count(machine, "GETUSERLIST"), 1);

    Back();
    EXPECT_EQ(wizard->currentId(), PageKey::MachineSelect);
    Next();
    // Returning to the same host keeps both the list and the choice, with no new fetch.
    EXPECT_EQ(Count(machine, "GETUSERLIST"), 1) << "same host: the list stays";
    EXPECT_EQ(Text(Id::AccountID), "bob") << "and so does the choice";

    Back();
    ChooseMachine(1);
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::UserSelect);
    // Another host brings a fetch from that machine and a list of its users only.
    EXPECT_EQ(Count(other, "GETUSERLIST"), 1);
    EXPECT_EQ(ListedUsers(), QStringList({"001 Erin"}));
    EXPECT_EQ(Text(Id::AccountID), "erin") << "nobody of the other machine's list stays chosen";
}

TEST_F(EntryWizardTest, WithoutTheAuthenticationCheckAWrongPasswordIsTakenAndTheRefusalIsToldAfterTheAdd)
{
    // Without the check the password is not tried before the add, so a wrong one is taken.
    settings.checkAuthenticate = false;
    MachineEvent::DetectedEventQueue queue{200};
    Monitor::EventMonitorManager monitors{*manager, queue};
    manager->AddObserver(&monitors);
    auto parent = std::make_unique<QWidget>();
    // Made with a parent widget, so the wizard is a Qt child of it.
    wizard = std::make_unique<Wizard>(manager, settings, parent.get());
    wizard->show();
    ASSERT_TRUE(SpinUntil([&] { return MachinePage().Searched(); }));
    ChooseMachine(0);
    Next();
    ASSERT_TRUE(ChooseUser("bob"));
    Type(Id::UserPassword, "wrong");
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::Commit);
    // No AUTHENTICATE request reached the machine before Finish.
    EXPECT_EQ(Count(machine, "AUTHENTICATE"), 0);
    Finish();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].GetUser().GetPassword().GetPlainText(), L"wrong");
    EXPECT_FALSE(Entries()[0].GetUser().GetName()) << "bob has no display name";

    // The machine refused the subscription's password: the person is told so, by name,
    // and the entry's state says why; no notification-item page for an account refused.
    ASSERT_FALSE(messages->Texts().empty());
    // The refusal box names the machine and the account; its text matches no known number, so it
    // is read as text.
    const std::wstring told = messages->Texts().back();
    EXPECT_NE(told.find(L"Front desk"), std::wstring::npos) << Text::Narrow(told);
    EXPECT_NE(told.find(L"bob"), std::wstring::npos) << Text::Narrow(told);
    // The entry's error reason records why the subscription failed.
    EXPECT_EQ(Entries()[0].GetErrorReason(), MonitoredEntry::ErrorReason::CredentialsRefused);
    EXPECT_TRUE(opener->Opened().empty());

    monitors.StopAll();
    manager->RemoveObserver(&monitors);
    // The wizard is destroyed before its parent, which, as a local, would otherwise delete it as a
    // child while the fixture still owns it.
    wizard.reset();
}

// A host that an entry has already is refused on the machine page, where it is chosen,
// and named beside it; one taken meanwhile is still asked about at Finish.
TEST_F(EntryWizardTest, OneEntryPerHost)
{
    AddExisting(L"127.0.0.1", false);  // not monitored, and still the host is taken
    ASSERT_NO_FATAL_FAILURE(Open());
    ChooseMachine(0);
    // The discovered machine's host is already an entry's, so the page names that beside the host
    // and blocks Next.
    EXPECT_EQ(Note(Id::HostNote), Said(StringId::HostTaken));
    EXPECT_FALSE(NextEnabled());
    TypeMachine("localhost", machine.HttpPort());
    EXPECT_TRUE(Note(Id::HostNote).isEmpty());
    ASSERT_TRUE(NextEnabled());

    Next();
    ASSERT_TRUE(ChooseUser("Alice"));
    Type(Id::UserPassword, "secret");
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::Commit);
    AddExisting(L"localhost", true);  // another window took it meanwhile

    messages->answer = false;  // No: stay
    // At Finish the host is found taken again and the person is asked.
    Finish();
    // The question is the only box.
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{SameHost});
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentId(), PageKey::Commit);

    messages->answer = true;  // Yes: end without adding
    // Answering Yes ends the run rejected, without an entry; the two entries are those added
    // behind the wizard's back.
    Finish();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_FALSE(wizard->AddedEntry());
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_TRUE(opener->Opened().empty());
}

TEST_F(EntryWizardTest, TheLimitReachedMeanwhileEndsTheRunWithMessage120)
{
    // Room for one entry only, filled below after the wizard reached its last page.
    limits.values.entryMax = 1;
    limits.Apply();
    ASSERT_NO_FATAL_FAILURE(OpenToConfirmation("Alice", "secret"));
    AddExisting(L"mfp.example", true);  // another window took the last place
    Finish();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(wizard->AddedEntry());
    // The run ends with a single EntryLimit box, shown with the Stop icon, and only the earlier
    // entry exists.
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{EntryLimit});
    EXPECT_EQ(messages->LastIcon(), UI::MessageIcon::Stop);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].GetMFP().GetHost(), L"mfp.example");
}

TEST_F(EntryWizardTest, AFailedDiscoveryLeavesTypingAMachineIn)
{
    // The search fails with an exception, told as a communication error, and leaves an empty list.
    backend->failure = std::make_exception_ptr(Discovery::SearchFailure("no discovery service"));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(messages->Ids(), std::vector<unsigned>{CommunicationError});
    EXPECT_EQ(Control<QListWidget>(Id::MachineList)->count(), 0);

    backend->failure = nullptr;
    // Searching again after the backend recovers lists the machine.
    Click(Id::Search);
    ASSERT_TRUE(SpinUntil([&] { return MachinePage().Searched(); }));
    ASSERT_EQ(Control<QListWidget>(Id::MachineList)->count(), 1);

    TypeMachine("127.0.0.1", machine.HttpPort());
    Next();
    // A typed machine still works after the failed search.
    EXPECT_EQ(wizard->currentId(), PageKey::UserSelect);
}

// Without a discovery service on this computer the page says so, and that the host can
// be typed in; a search that finds nothing says that.
TEST_F(EntryWizardTest, ThePageSaysWhyItListsNoMachine)
{
    // A missing discovery service is not a box: the page's own note says so.
    backend->failure = std::make_exception_ptr(Discovery::NoDiscoveryService("no daemon"));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(messages->Ids().empty()) << "no box: the page says it";
    EXPECT_EQ(Note(Id::DiscoveryNote), Said(StringId::DiscoveryUnavailable));
    TypeMachine("127.0.0.1", machine.HttpPort());
    // Typing a machine in is still possible.
    EXPECT_TRUE(NextEnabled());

    backend->failure = nullptr;
    backend->machines.clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    // A search that finds nothing says that in the same note.
    EXPECT_EQ(Note(Id::DiscoveryNote), Said(StringId::NoMachinesFound));
}

// The wizard opens at once, while the search runs, and lists each machine as soon as it
// is known to be one; Cancel in the page's line ends the search, and so does leaving the
// page.
TEST_F(EntryWizardTest, TheWizardOpensAtOnceAndListsMachinesAsTheyAreFound)
{
    // A second machine whose check is held back by the function installed below.
    backend->machines.push_back(MakeMachine(L"127.0.0.9", L"Slow one"));
    // The slow machine's check waits (interruptibly, as a request to a machine does)
    // until the test lets it answer.
    boost::mutex mutex;
    boost::condition_variable release;
    bool released = false;
    Discovery::Library::Instance().SetMachineCheck([&](const Discovery::Machine& found) {
        if (found.host != L"127.0.0.9") return true;
        boost::unique_lock<boost::mutex> lock(mutex);
        return release.wait_for(lock, boost::chrono::minutes(2), [&] { return released; });
    });
    // Not Open(): that waits for the search to end, which the slow check holds back.
    wizard = std::make_unique<Wizard>(manager, settings);
    wizard->show();
    auto* status = MachinePage().findChild<UI::JobStatus*>();
    ASSERT_NE(status, nullptr);
    // The fast machine is listed while the slow one's check still waits.
    ASSERT_TRUE(SpinUntil([&] { return Control<QListWidget>(Id::MachineList)->count() == 1; }))
        << "the first machine is listed while the search runs";
    EXPECT_FALSE(MachinePage().Searched());
    EXPECT_TRUE(status->isVisible()) << "the page says that it searches";
    EXPECT_EQ(status->findChild<QLabel*>(QString::number(UI::JobStatus::TextId))->text(),
              Said(StringId::SearchingMachines));
    // While a search runs, Search can't start another.
    EXPECT_FALSE(Control<QPushButton>(Id::Search)->isEnabled());
    {
        // The flag is set under the same mutex the check waits on, then every waiter is woken.
        boost::lock_guard<boost::mutex> lock(mutex);
        released = true;
    }
    release.notify_all();
    ASSERT_TRUE(SpinUntil([&] { return MachinePage().Searched(); }));
    // Once released, the slow machine is listed too, and the status line hides.
    EXPECT_EQ(Control<QListWidget>(Id::MachineList)->count(), 2);
    EXPECT_FALSE(status->isVisible());

    // Cancel: the search ends at once, what was found stays.
    {
        // The slow check waits again for the next searches.
        boost::lock_guard<boost::mutex> lock(mutex);
        released = false;
    }
    Click(Id::Search);
    // The list is rebuilt: the wait ends when it holds only the fast machine again, the slow one's
    // check being held.
    ASSERT_TRUE(SpinUntil([&] { return Control<QListWidget>(Id::MachineList)->count() == 1; }));
    status->findChild<QPushButton*>(QString::number(UI::JobStatus::CancelId))->click();
    // Cancel interrupts the waiting check, so no worker is left running.
    ASSERT_TRUE(SpinUntil([&] { return UI::Job::RunningWorkers() == 0; })) << "the check was interrupted";
    // What was found before Cancel stays listed, and Search can be used again.
    EXPECT_EQ(Control<QListWidget>(Id::MachineList)->count(), 1);
    EXPECT_TRUE(Control<QPushButton>(Id::Search)->isEnabled());

    // Leaving the page ends its search too.
    Click(Id::Search);
    ASSERT_TRUE(SpinUntil([&] { return Control<QListWidget>(Id::MachineList)->count() == 1; }));
    ChooseMachine(0);
    Next();
    ASSERT_EQ(wizard->currentId(), PageKey::UserSelect);
    // Leaving the page ends its search with the slow check still held.
    EXPECT_TRUE(SpinUntil([&] { return UI::Job::RunningWorkers() == 0; })) << "the page left ended its search";
    // Cleared here because the installed function captures this test's local mutex and flag by
    // reference.
    Discovery::Library::Instance().SetMachineCheck({});
}

// A machine that takes the connection and never answers: the page says what it waits
// for, Cancel ends the request at once, and so does closing the wizard.
TEST_F(EntryWizardTest, AHungMachineIsWaitedForVisiblyAndCancelledAtOnce)
{
    // A server that takes connections and never answers.
    HangServer hung;
    ASSERT_NO_FATAL_FAILURE(Open());
    TypeMachine("127.0.0.1", hung.Port());
    // No Settle: the request does not end by itself.
    wizard->button(QWizard::NextButton)->click();
    auto* status = MachinePage().findChild<UI::JobStatus*>();
    // Waiting for the connection to be accepted means the request is in flight when the page is
    // checked.
    ASSERT_TRUE(SpinUntil([&] { return hung.Accepted() > 0; }));
    EXPECT_TRUE(MachinePage().Busy());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->findChild<QLabel*>(QString::number(UI::JobStatus::TextId))->text(), Said(StringId::AskingMachine));
    EXPECT_FALSE(NextEnabled()) << "Next waits for the answer";
    // Cancel makes the page idle at once, without waiting for the worker to end.
    status->findChild<QPushButton*>(QString::number(UI::JobStatus::CancelId))->click();
    EXPECT_FALSE(MachinePage().Busy());
    ASSERT_TRUE(SpinUntil([&] { return UI::Job::RunningWorkers() == 0; }));
    EXPECT_EQ(wizard->currentId(), PageKey::MachineSelect);
    EXPECT_TRUE(NextEnabled());
    EXPECT_TRUE(messages->Ids().empty()) << "a cancelled request is no failure";

    // A second request to the same server, this one ended by closing the wizard.
    wizard->button(QWizard::NextButton)->click();
    ASSERT_TRUE(SpinUntil([&] { return hung.Accepted() > 1; }));
    wizard->reject();
    ASSERT_TRUE(SpinUntil([&] { return UI::Job::RunningWorkers() == 0; })) << "closing the wizard ends its requests";
}

TEST_F(EntryWizardTest, AnEntryThatIsNotMonitoredOpensTheNotificationItemPageWithoutWaiting)
{
    // Nothing subscribes an entry that is not monitored: a wait would last the whole limit.
    limits.values.subscriptionWaitLimitMs = std::numeric_limits<int>::max();
    // With the wait limit at its maximum, any wait for a subscription would not end within the
    // test's time.
    limits.Apply();
    // Only this run's default, and so the new entry, is left unmonitored.
    settings.defaultProperty.SetMonitoring(false);
    ASSERT_NO_FATAL_FAILURE(OpenToConfirmation("Alice", "secret"));
    Finish();
    ASSERT_TRUE(wizard->AddedEntry());
    EXPECT_FALSE(Entries()[0].GetMonitoring());
    ASSERT_EQ(opener->Opened().size(), 1u);
    // The notification-item page opens at once, naming the account.
    EXPECT_NE(Text::Narrow(opener->Opened()[0]).find("NVF=4&UN=alice"), std::string::npos);
}

// The last page says what will be added: the machine, the account and the settings.
TEST_F(EntryWizardTest, TheLastPageSummarisesWhatWillBeAdded)
{
    ASSERT_NO_FATAL_FAILURE(OpenToConfirmation("Alice", "secret"));
    // The expected summary is built from the same default settings the wizard used.
    const auto& config = settings.defaultProperty.GetConfig();
    const QString on = Said(StringId::SwitchedOn), off = Said(StringId::SwitchedOff);
    // The summary lists the machine, the account and the settings in this order; the interval is
    // shown in whole minutes, e.g. 300000 ms as 5 followed by string 153.
    const QStringList expected = {
        "Front desk",
        "127.0.0.1",
        QString::number(machine.HttpPort()),
        QString::number(machine.HttpsPort()),
        Said(settings.defaultProperty.GetMFP().GetSSL() ? StringId::Used : StringId::NotUsed),
        "Alice",
        "alice",
        settings.defaultProperty.GetMonitoring() ? on : off,
        QString::number(config.GetInterval() / 60000) + Said(153),
        QString::number(config.GetLogMax()) + Said(211),
        config.GetNotice() ? on : off,
        config.GetNoticeVoice() ? on : off,
    };
    // After OpenToConfirmation the current page is the confirmation page.
    EXPECT_EQ(static_cast<CommitPage*>(Current())->Summary(), expected);
    // The summary's value controls have consecutive IDs from SummaryFirst, and each carries an
    // accessible name.
    for (int i = 0; i < Id::SummaryCount; ++i)
        EXPECT_FALSE(Control(Id::SummaryFirst + i)->accessibleName().isEmpty()) << "value " << i << " is named";
}

// The window keeps one size on every page.
TEST_F(EntryWizardTest, TheSizeIsStableAcrossPages)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Pending events are handled first, so the size is measured once the first page is laid out.
    QApplication::processEvents();
    const QSize first = wizard->size();

    ChooseMachine(0);
    Next();
    QApplication::processEvents();
    // Each later page is measured after its own layout events, against the first page's size.
    EXPECT_EQ(wizard->size(), first) << "page 2";
    ASSERT_TRUE(ChooseUser("Alice"));
    Type(Id::UserPassword, "secret");
    Next();
    QApplication::processEvents();
    EXPECT_EQ(wizard->size(), first) << "page 3";
}

}  // namespace
