// The detail settings sheet: what keeps OK disabled and how the fault is named beside
// its field and on its tab, what each page writes, the duplicate rule, the log
// trimming, an entry removed while its sheet is open, and the account check.

#include "Fakes.hpp"
#include "Support.hpp"

#include "MonitoredEntry/Password.hpp"
#include "HangServer.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <ostrel/exception.hpp>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

using namespace EntrySettings;
using MonitoredEntry::EntryManager;

// Tab indices of the sheet; 200 + index is the string id of each tab's title in the fault test.
constexpr int MachinePage = 0, UserPage = 1, SettingsPage = 2;

class EntrySheet : public ::testing::Test {
protected:
    // The limits fix the ranges the fault cases expect: log maximum 1..200, interval
    // 60000..3600000 shown as 1..60 (a factor of 60000), erase time 0..100000000 shown as
    // 0..100000 (a factor of 1000).
    EntrySheet()
    {
        EnsureApplication();
        limits.values.eventLogMax = 200;
        limits.values.checkIntervalMin = 60000;
        limits.values.checkIntervalMax = 3600000;
        limits.values.eraseIntervalMin = 0;
        limits.values.eraseIntervalMax = 100000000;
        limits.Apply();
        id = Fakes::AddEntry(manager, L"127.0.0.1", 80);
    }

    // Each call builds a fresh sheet from the stored entry, so whatever an earlier sheet typed is
    // gone.
    void Open()
    {
        sheet = std::make_unique<UI::EntryConfigSheet>(manager, id);
        sheet->show();
        ProcessEvents();
    }

    QLineEdit* Edit(int controlId) const { return Control<QLineEdit>(*sheet, controlId); }
    static QString Said(unsigned id) { return QString::fromStdWString(LoadString(id)); }
    // A hidden note reads as an empty string, so a valid field compares equal to QString() whether
    // its label is hidden or blank.
    QString Note(int id) const
    {
        auto* note = Control<QLabel>(*sheet, id);
        return note && !note->isHidden() ? note->text() : QString();
    }
    QString TabText(int page) const { return sheet->findChild<QTabWidget*>()->tabText(page); }
    QCheckBox* Check(int controlId) const { return Control<QCheckBox>(*sheet, controlId); }
    bool OkEnabled() const { return sheet->OkButton()->isEnabled(); }
    void Ok()
    {
        sheet->OkButton()->click();
        ProcessEvents();
    }

    // Appends through a copy inside one committed transaction; the log starts empty, so with 120
    // events their IDs run 0..119, which the trimming test relies on.
    void LogEvents(int count)
    {
        EntryManager::Transaction transaction(manager);
        auto entry = transaction.GetEntryCopy(id);
        auto log = entry->GetEventLog();
        for (int i = 0; i < count; ++i) log.Append(Fakes::Property("doc" + std::to_string(i), L"0"));
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    }

    MonitoredEntry::EntryProperty Stored() { return Fakes::PropertyOf(manager, id); }

    Fakes::ScopedLimits limits;
    ScopedMessages messages;
    EntryManager manager;
    ID id;
    std::unique_ptr<UI::EntryConfigSheet> sheet;
};

// OK stays disabled for a value that cannot be taken, and the value is named beside its
// field (for a screen reader, with the field), and its page's tab is marked, also when
// another page is shown.
TEST_F(EntrySheet, InvalidInputIsNamedBesideItsFieldAndOnItsTab)
{
    using namespace UI::SheetId;
    const QString range60 = QString::fromStdWString(LoadString(StringId::OutOfRange)).arg(1).arg(60);
    const QString range200 = QString::fromStdWString(LoadString(StringId::OutOfRange)).arg(1).arg(200);
    const QString rangeErase = QString::fromStdWString(LoadString(StringId::OutOfRange)).arg(0).arg(100000);
    struct Case {
        int page;
        int control;
        std::wstring text;
        // The fault note the case expects to see; 0 means the value is accepted and OK stays
        // enabled.
        int note;       // 0: valid
        QString fault;
    };
    // Port 0 and 65535 pass while 65536 and -1 fail; a password of 28 characters passes and 29
    // fails, as does one with a non-ASCII letter; an empty HTTPS port passes only while SSL is
    // off.
    const std::vector<Case> cases = {
        {MachinePage, 1061, L"65536", HTTPNote, Said(StringId::InvalidPort)},
        {MachinePage, 1061, L"-1", HTTPNote, Said(StringId::InvalidPort)},
        {MachinePage, 1061, L"eighty", HTTPNote, Said(StringId::InvalidPort)},
        {MachinePage, 1061, L"", HTTPNote, Said(StringId::HttpNeedsPort)},  // the transport's port is missing
        {MachinePage, 1062, L"70000", HTTPSNote, Said(StringId::InvalidPort)},
        {MachinePage, 1060, L"front desk", HostNote, Said(StringId::InvalidHost)},
        {MachinePage, 1060, L"", HostNote, Said(StringId::InvalidHost)},
        {MachinePage, 1061, L"0", 0, {}},
        {MachinePage, 1061, L"65535", 0, {}},
        {MachinePage, 1062, L"", 0, {}},  // HTTPS unused without SSL
        {MachinePage, 1060, L"printer-2.example", 0, {}},
        {UserPage, 1063, L"pässword", PasswordNote, Said(StringId::InvalidPassword)},
        {UserPage, 1063, std::wstring(29, L'p'), PasswordNote, Said(StringId::InvalidPassword)},
        {UserPage, 1063, std::wstring(28, L'p'), 0, {}},
        {UserPage, 1063, L"", 0, {}},
        {SettingsPage, 1065, L"", IntervalNote, range60},
        {SettingsPage, 1065, L"61", IntervalNote, range60},
        {SettingsPage, 1065, L"0", IntervalNote, range60},
        {SettingsPage, 1065, L"60", 0, {}},
        {SettingsPage, 1064, L"0", LogMaxNote, range200},
        {SettingsPage, 1064, L"201", LogMaxNote, range200},
        {SettingsPage, 1064, L"200", 0, {}},
        {SettingsPage, 1064, L"99999999999", LogMaxNote, range200},
        {SettingsPage, 1118, L"", EraseTimeNote, rangeErase},
        {SettingsPage, 1118, L"100001", EraseTimeNote, rangeErase},
        {SettingsPage, 1118, L"0", 0, {}},
    };
    // Every note is checked in every case, so a fault that shows up under the wrong field fails
    // too.
    const std::vector<int> notes = {HostNote, HTTPNote, HTTPSNote, PasswordNote, LogMaxNote, IntervalNote, EraseTimeNote};
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.control) + " with \"" + QString::fromStdWString(c.text).toStdString() + "\"");
        Open();
        sheet->SetActivePage(c.page);
        if (c.page == MachinePage) Check(1056)->click();  // typing needs the manual entry
        // Each case starts from a fresh sheet built on the valid stored entry, so a disabled OK
        // here would point to the sheet and not to the case.
        ASSERT_TRUE(OkEnabled()) << "the stored entry is valid";
        Edit(c.control)->setText(QString::fromStdWString(c.text));
        EXPECT_EQ(OkEnabled(), c.note == 0);
        // Only the case's own note may carry text, and it must be exactly the expected fault.
        for (int note : notes) EXPECT_EQ(Note(note), note == c.note ? c.fault : QString()) << "note " << note;
        if (c.note) EXPECT_EQ(Edit(c.control)->accessibleDescription(), c.fault);
        // The tab says so too, whichever page is in front.
        sheet->SetActivePage((c.page + 1) % 3);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(TabText(page), page == c.page && c.note ? Said(StringId::TabWithFault).arg(Said(200 + page))
                                                              : Said(200 + page))
                << "tab " << page;
    }
}

// Every field is named for a screen reader by its label, which gives it a key; the spin
// arrows are named after their value.
TEST_F(EntrySheet, FieldsAreNamedByTheirLabelsAndTheArrowsByTheirValues)
{
    Open();
    // A page reads its entry when it is shown (see the removed-entry test), so all three are
    // visited before their fields are searched.
    for (int page : {MachinePage, UserPage, SettingsPage}) sheet->SetActivePage(page);
    for (int id : {1060, 1061, 1062, 1063, 1064, 1065, 1118}) {
        QLabel* label = nullptr;
        // The label is found through its buddy; if more than one label points at the field, the
        // last one found is kept.
        for (QLabel* candidate : sheet->findChildren<QLabel*>())
            if (candidate->buddy() == Edit(id)) label = candidate;
        ASSERT_NE(label, nullptr) << id << " has no label";
        EXPECT_TRUE(label->text().contains(QLatin1Char('&'))) << id << ": its label gives it no key";
    }
    // Each spin widget is paired with the string id of the value it steps, and both arrow names
    // are the spin's up or down text formatted with that value.
    for (auto [spin, value] : {std::pair{1108, 150}, std::pair{1109, 152}, std::pair{1119, 204}}) {
        auto* arrows = sheet->findChild<QWidget*>(QString::number(spin));
        EXPECT_EQ(arrows->findChild<QToolButton*>(QStringLiteral("up"))->accessibleName(),
                  Said(StringId::SpinUp).arg(Said(value)));
        EXPECT_EQ(arrows->findChild<QToolButton*>(QStringLiteral("down"))->accessibleName(),
                  Said(StringId::SpinDown).arg(Said(value)));
    }
}

// The stored entry has SSL off, so an empty HTTPS port is accepted until the SSL box is ticked,
// and a port then makes OK usable again.
TEST_F(EntrySheet, SslNeedsTheHttpsPort)
{
    Open();
    Check(1056)->click();
    Edit(1062)->setText(QString());
    EXPECT_TRUE(OkEnabled());
    Check(1057)->click();
    EXPECT_FALSE(OkEnabled());
    Edit(1062)->setText(QStringLiteral("443"));
    EXPECT_TRUE(OkEnabled());
}

// The host and port fields can only be typed into after manual entry is ticked, and from then on
// the choose button is disabled.
TEST_F(EntrySheet, MachineEditsAreReadOnlyUntilManualEntry)
{
    Open();
    for (int control : {1060, 1061, 1062}) EXPECT_TRUE(Edit(control)->isReadOnly());
    EXPECT_TRUE(Control<QPushButton>(*sheet, 1084)->isEnabled());
    Check(1056)->click();
    for (int control : {1060, 1061, 1062}) EXPECT_FALSE(Edit(control)->isReadOnly());
    EXPECT_FALSE(Control<QPushButton>(*sheet, 1084)->isEnabled());
}

// The log holds 120 events under a maximum of 200; lowering the maximum to 50 drops IDs 0..69 and
// keeps 70..119.
TEST_F(EntrySheet, LoweringRecordableNumberKeepsTheNewestEvents)
{
    LogEvents(120);
    Open();
    sheet->SetActivePage(SettingsPage);
    EXPECT_EQ(Edit(1064)->text(), QStringLiteral("200"));
    Edit(1064)->setText(QStringLiteral("50"));
    Ok();
    // OK that passes the checks closes the sheet as accepted.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);

    const auto log = Fakes::Log(manager, id);
    ASSERT_EQ(log.GetEventList().size(), 50u);
    EXPECT_EQ(log.GetMax(), 50);
    EXPECT_EQ(log.GetEventList().front().GetID(), ID(70)) << "the 70 oldest go";
    EXPECT_EQ(log.GetEventList().back().GetID(), ID(119));
    EXPECT_EQ(Stored().GetConfig().GetLogMax(), 50);
    EXPECT_EQ(Stored().GetConfig().GetInterval(), 60000) << "other settings stay";
}

// With 20 events logged, raising the maximum from 100 to 150 removes nothing and only the maximum
// changes.
TEST_F(EntrySheet, RaisingRecordableNumberKeepsEveryEvent)
{
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetLogMax(100);
        p.SetConfig(config);
    });
    LogEvents(20);
    Open();
    sheet->SetActivePage(SettingsPage);
    Edit(1064)->setText(QStringLiteral("150"));
    Ok();
    const auto log = Fakes::Log(manager, id);
    EXPECT_EQ(log.GetEventList().size(), 20u);
    EXPECT_EQ(log.GetMax(), 150);
}

// The interval field runs from 1 to 60: starting at 59, up goes to 60 and stops there, and down on
// an empty field gives 60.
TEST_F(EntrySheet, SpinsStepWithinTheBounds)
{
    Open();
    sheet->SetActivePage(SettingsPage);
    auto* spin = sheet->findChild<QWidget*>(QStringLiteral("1109"));
    ASSERT_NE(spin, nullptr);
    auto* up = spin->findChild<QToolButton*>(QStringLiteral("up"));
    auto* down = spin->findChild<QToolButton*>(QStringLiteral("down"));
    Edit(1065)->setText(QStringLiteral("59"));
    up->click();
    EXPECT_EQ(Edit(1065)->text(), QStringLiteral("60"));
    up->click();
    EXPECT_EQ(Edit(1065)->text(), QStringLiteral("60")) << "stops at the maximum";
    Edit(1065)->setText(QString());
    down->click();
    EXPECT_EQ(Edit(1065)->text(), QStringLiteral("60")) << "an empty edit starts from the bound";
    EXPECT_TRUE(OkEnabled());
    // The keyboard steps the number in its field as the arrows do.
    QKeyEvent downKey(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The Down key on the field lowers 60 to 59, the same step as the down arrow.
    QApplication::sendEvent(Edit(1065), &downKey);
    EXPECT_EQ(Edit(1065)->text(), QStringLiteral("59"));
}

// With notices off, the erase time field is read-only and its spin is disabled; ticking 1058
// unlocks it and ticking again locks it again, and OK still stores 25000 along with the thumbnail
// box ticked on the same page.
TEST_F(EntrySheet, WithoutPopupsTheEraseTimeIsLockedButWrittenBackUnchanged)
{
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetNotice(false);
        config.SetEraseTime(25000);
        p.SetConfig(config);
    });
    Open();
    sheet->SetActivePage(SettingsPage);
    EXPECT_TRUE(Edit(1118)->isReadOnly());
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("1119"))->isEnabled());
    Check(1058)->click();
    EXPECT_FALSE(Edit(1118)->isReadOnly());
    Check(1058)->click();
    Check(1140)->click();
    Ok();
    EXPECT_EQ(Stored().GetConfig().GetEraseTime(), 25000);
    EXPECT_FALSE(Stored().GetConfig().GetNotice());
    EXPECT_TRUE(Stored().GetConfig().GetThumbnailHidden());
}

// The fixture entry holds the account alice with the password secret; the new password is read
// back through GetPlainText, and the account ID is not changed.
TEST_F(EntrySheet, ThePasswordIsStoredEncipheredAndTheAccountStays)
{
    Open();
    sheet->SetActivePage(UserPage);
    EXPECT_EQ(Edit(1063)->text(), QStringLiteral("secret"));
    EXPECT_EQ(Control<QLabel>(*sheet, 1094)->text(), QStringLiteral("alice"));
    Edit(1063)->setText(QStringLiteral("n3w-pass"));
    Ok();
    const auto user = Stored().GetUser();
    EXPECT_EQ(user.GetPassword().GetPlainText(), L"n3w-pass");
    EXPECT_EQ(user.GetID(), L"alice");
}

TEST_F(EntrySheet, MovingOntoTheHostOfAnotherMonitoredEntryStoresItUnmonitored)
{
    // The second entry is added with monitoring on, as the last check confirms.
    const ID other = Fakes::AddEntry(manager, L"192.168.1.20", 80);
    Open();
    Check(1056)->click();
    Edit(1060)->setText(QStringLiteral("192.168.1.20"));
    Ok();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(Stored().GetMFP().GetHost(), L"192.168.1.20");
    EXPECT_FALSE(Stored().GetMonitoring()) << "the changed entry gives its monitoring up";
    EXPECT_TRUE(Fakes::PropertyOf(manager, other).GetMonitoring()) << "the other entry keeps it";
}

TEST_F(EntrySheet, OnlyPagesThatWereShownAreWritten)
{
    LogEvents(10);
    Open();
    // The change is made after the sheet opened; the settings page is never shown, so OK leaves a
    // log maximum of 5.
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetLogMax(5);  // a change the sheet never read
        p.SetConfig(config);
    });
    Ok();
    EXPECT_EQ(Stored().GetConfig().GetLogMax(), 5) << "the settings page was never shown, so not written";
}

TEST_F(EntrySheet, AnEntryRemovedWhileTheSheetIsOpenClosesItWithoutWriting)
{
    const ID other = Fakes::AddEntry(manager, L"192.168.1.20", 80);
    for (bool viaOk : {true, false}) {
        id = Fakes::AddEntry(manager, L"127.0.0." + std::to_wstring(viaOk ? 2 : 3), 80);
        Open();
        Check(1056)->click();
        Edit(1060)->setText(QStringLiteral("192.168.1.20"));
        {
            EntryManager::Transaction transaction(manager);
            transaction.Erase(id);
            transaction.Commit();
        }
        if (viaOk)
            Ok();
        else
            sheet->SetActivePage(SettingsPage);  // the page reads the entry and finds it gone
        // The sheet closes later than the click or page change that triggers it, so the test
        // waits, up to SpinUntil's default limit.
        ASSERT_TRUE(SpinUntil([&] { return !sheet->isVisible(); })) << (viaOk ? "OK" : "next page");
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        // The store is read directly, so the manager is locked for these checks.
        std::lock_guard lock(manager);
        EXPECT_FALSE(manager.GetDB().Contains(id));
        EXPECT_EQ(manager.GetDB().Count(), 2u) << "nothing was written or added";
        EXPECT_TRUE(manager.GetDB().GetEntry(other).IsMonitoring());
    }
}

TEST_F(EntrySheet, RunAcceptsAtOnceWithoutAScreen)
{
    // These results hold only on the offscreen platform, where Run returns at once.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    const auto before = Stored();
    UI::EntryConfigSheet shown(manager, id);
    EXPECT_EQ(shown.Run(), QDialog::Accepted);
    // Accepting without a screen leaves the stored settings exactly as they were.
    EXPECT_EQ(Stored().GetConfig(), before.GetConfig());

    {
        EntryManager::Transaction transaction(manager);
        transaction.Erase(id);
        transaction.Commit();
    }
    UI::EntryConfigSheet gone(manager, id);
    EXPECT_EQ(gone.Run(), QDialog::Rejected);
}

TEST_F(EntrySheet, AnEmptyRangeOfTheSettingsIsAConfigurationFault)
{
    // A log maximum of 0 makes the range 1..0 empty, and a minimum interval of 7200000 above the
    // maximum of 3600000 does the same; both make building the sheet throw.
    limits.values.eventLogMax = 0;
    limits.Apply();
    EXPECT_THROW({ UI::EntryConfigSheet faulty(manager, id); }, ostrel::logic_error);
    limits.values.eventLogMax = 200;
    limits.values.checkIntervalMin = 7200000;
    limits.Apply();
    EXPECT_THROW({ UI::EntryConfigSheet faulty(manager, id); }, ostrel::logic_error);
}

}  // namespace

namespace {

// "接続を確認" on the user page asks the machine (as the machine page holds it) whether
// it takes the account with the typed password; the answer shows under the button, a
// refusal beside the password as well. A machine that hangs is waited for visibly and
// given up with Cancel.
class AccountCheck : public ::testing::Test {
protected:
    // The simulated machine gets the account alice with the password secret, the same account the
    // entry stores, and the entry points at the machine's HTTP port.
    AccountCheck()
    {
        EnsureApplication();
        machine.AddUser("alice", "secret", "Alice");
        id = Fakes::AddEntry(manager, L"127.0.0.1", machine.HttpPort());
        sheet = std::make_unique<UI::EntryConfigSheet>(manager, id);
        sheet->show();
        sheet->SetActivePage(UserPage);
    }
    // The sheet goes first, and then every job still running is ended, allowing up to ten seconds.
    ~AccountCheck() override
    {
        sheet.reset();
        UI::Job::KillAll(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }

    QString Answer() const { return Control<QLabel>(*sheet, UI::SheetId::CheckAnswer)->text(); }
    // Types the password, asks, and waits until the answer label shows any text.
    void Check(const QString& password)
    {
        Control<QLineEdit>(*sheet, 1063)->setText(password);
        Control<QPushButton>(*sheet, UI::SheetId::CheckAccount)->click();
        ASSERT_TRUE(SpinUntil([&] { return !Answer().isEmpty(); }));
    }
    static QString Said(unsigned id) { return QString::fromStdWString(LoadString(id)); }

    ScopedMessages messages;
    QuillhavenSim::Machine machine;
    EntryManager manager;
    ID id;
    std::unique_ptr<UI::EntryConfigSheet> sheet;
};

TEST_F(AccountCheck, TheMachineSaysWhetherItTakesThePassword)
{
    Check(QStringLiteral("secret"));
    EXPECT_EQ(Answer(), Said(StringId::AccountAccepted));
    Check(QStringLiteral("wrong"));
    EXPECT_EQ(Answer(), Said(StringId::PasswordRefused));
    auto* note = Control<QLabel>(*sheet, UI::SheetId::PasswordNote);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), Said(StringId::PasswordRefused));
    EXPECT_TRUE(messages.recorder->Texts().empty()) << "the page says it; no box";

    // The machine the machine page holds now is the one asked.
    QuillhavenSim::Machine other;
    other.AddUser("alice", "other", "Alice");
    sheet->SetActivePage(MachinePage);
    Control<QCheckBox>(*sheet, 1056)->click();
    Control<QLineEdit>(*sheet, 1061)->setText(QString::number(other.HttpPort()));
    sheet->SetActivePage(UserPage);
    Check(QStringLiteral("other"));
    EXPECT_EQ(Answer(), Said(StringId::AccountAccepted));
}

TEST_F(AccountCheck, AHungMachineIsWaitedForVisiblyAndCancelled)
{
    HangServer hung;
    sheet->SetActivePage(MachinePage);
    Control<QCheckBox>(*sheet, 1056)->click();
    Control<QLineEdit>(*sheet, 1061)->setText(QString::number(hung.Port()));
    sheet->SetActivePage(UserPage);
    Control<QPushButton>(*sheet, UI::SheetId::CheckAccount)->click();
    // A connection accepted by the hung server shows the check is under way, so the busy state is
    // inspected while it lasts.
    ASSERT_TRUE(SpinUntil([&] { return hung.Accepted() > 0; }));
    EXPECT_FALSE(Control<QPushButton>(*sheet, UI::SheetId::CheckAccount)->isEnabled()) << "busy";
    EXPECT_TRUE(sheet->Status().isVisible());
    EXPECT_TRUE(sheet->OkButton()->isEnabled()) << "the rest of the sheet works meanwhile";
    // Cancel is reached through the status line's cancel button; afterwards the check button is
    // enabled again and no worker is left running.
    sheet->Status().findChild<QPushButton*>(QString::number(UI::JobStatus::CancelId))->click();
    EXPECT_TRUE(Control<QPushButton>(*sheet, UI::SheetId::CheckAccount)->isEnabled());
    EXPECT_TRUE(SpinUntil([] { return UI::Job::RunningWorkers() == 0; }));
    EXPECT_TRUE(Answer().isEmpty()) << "a cancelled check answers nothing";
}

}  // namespace
