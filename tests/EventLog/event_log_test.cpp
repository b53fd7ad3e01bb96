// The viewer's event view: which entry is shown, the buttons' states, the event rows
// with their order and weight, opening an event, confirming all and checking now.

#include "EventLogFixture.hpp"

#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/Entry.hpp"
#include "Monitoring/NoticeFlags.hpp"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace EventLogTest {
namespace {

namespace C = UI::EventLogControl;
using namespace MonitoredEntry;

// Adds readers and selectors for the event list and the dialog's labels to the shared fixture.
class EventViewTest : public EventLogFixture {
protected:
    bool RowBold(int row) const
    {
        const auto& list = viewer->EventList();
        // Boldness is read from the font role of the name column, which these tests use as the
        // list's unread mark.
        return list.model()->data(list.model()->index(row, UI::EventColumn::EventName), Qt::FontRole).value<QFont>().bold();
    }
    std::wstring Text(int control) const
    {
        // Only label controls are passed here, so the cast to QLabel holds.
        return static_cast<QLabel*>(viewer->Control(control))->text().toStdWString();
    }
    int EntryRow(long entry) const
    {
        const auto keys = viewer->EntryList().Keys();
        // The entry's position in the entry list's current order; an absent ID yields the key
        // count.
        return int(std::find(keys->begin(), keys->end(), ID(entry)) - keys->begin());
    }
    void SelectEventRow(int row)
    {
        auto& list = viewer->EventList();
        list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(EventViewTest, TheOnlyEntryIsShownWithItsEventsOldestFirst)
{
    EntrySpec setup;
    // IDs follow the order given: 0 yesterday 10:00 (read), 1 three days ago 08:00, 2 a notice
    // timed today 08:30, 3 today 07:59:59.
    setup.events = {{DocumentEvent(L"Fax", L"from Bob", Day(-1, 10)), true},
                   {DocumentEvent(L"Scan", L"old scan", Day(-3, 8)), false},
                   {NoticeEvent(L"N1", L"0", L"Pay", Day(0), Day(0, 8, 30)), false},
                   {DocumentEvent(L"Copy", L"today", Day(0, 7, 59, 59)), false}};
    MakeManager({setup});
    OpenViewer();

    // With a single entry the viewer chooses it at once, both as the shown entry and in the entry
    // list.
    EXPECT_EQ(viewer->SelectedEntry(), ID(0));
    EXPECT_EQ(viewer->EntryList().SelectedKey(), ID(0));
    // Oldest first by event time: 1 (three days ago), 0 (yesterday), 3 (07:59:59 today), then 2
    // (08:30 today).
    EXPECT_EQ(EventRows(), (std::vector<std::pair<long, long>>{{0, 1}, {0, 0}, {0, 3}, {0, 2}}));
    // Row 0 is event 1, so its time column shows three days ago at 08:00:00 in yyyy/MM/dd hh:mm:ss
    // form.
    EXPECT_EQ(EventCell(0, UI::EventColumn::Time), QDateTime(Day(-3, 8)).toString("yyyy/MM/dd hh:mm:ss").toStdWString());
    // The ampersand in EntrySpec's default machine name comes back unchanged in the label text.
    EXPECT_EQ(Text(C::MachineName), L"Front & desk");
    // The user shown is the display name MakeManager gives, not the login ID alice.
    EXPECT_EQ(Text(C::UserName), L"Alice");
    EXPECT_TRUE(Enabled(C::CheckNow));
    EXPECT_TRUE(Enabled(C::Login));
    EXPECT_TRUE(Enabled(C::ConfirmAll));

    // Unread documents are bold; a read event and an unread notice are not.
    EXPECT_TRUE(RowBold(0));
    EXPECT_FALSE(RowBold(1));
    EXPECT_TRUE(RowBold(2));
    EXPECT_FALSE(RowBold(3));
    // A notice shows its content, a document its information.
    EXPECT_EQ(EventCell(3, UI::EventColumn::Info), L"Pay");
    // The status "0" passed to NoticeEvent appears as this text in the status column.
    EXPECT_EQ(EventCell(3, UI::EventColumn::Status), L"活動中");
    EXPECT_EQ(EventCell(1, UI::EventColumn::Info), L"from Bob");
}

TEST_F(EventViewTest, WithSeveralEntriesNothingIsShownUntilOneIsChosen)
{
    EntrySpec unread;
    unread.events = {{DocumentEvent(L"Scan", L"a", Day(-1)), false}};
    EntrySpec idle;
    idle.host = L"127.0.0.2";
    idle.machineName = L"Back office";
    idle.monitoring = false;
    idle.events = {{DocumentEvent(L"Fax", L"b", Day(-2)), true}, {DocumentEvent(L"Fax", L"c", Day(-1)), true}};
    MakeManager({unread, idle});
    OpenViewer();

    // With more than one entry nothing is chosen, so the event list is empty, all three buttons
    // are off and the name label is blank.
    EXPECT_FALSE(viewer->SelectedEntry());
    EXPECT_TRUE(EventRows().empty());
    EXPECT_FALSE(Enabled(C::CheckNow));
    EXPECT_FALSE(Enabled(C::Login));
    EXPECT_FALSE(Enabled(C::ConfirmAll));
    EXPECT_EQ(Text(C::MachineName), L"");

    // Due notices wait for a chosen entry.
    MachineEvent::GetNoticeFlags().dailyNoticeDue = true;
    // With no chosen entry NoticeDisplay leaves the due flag set and keeps the viewer hidden, so
    // the notice stays pending.
    viewer->NoticeDisplay();
    EXPECT_TRUE(MachineEvent::GetNoticeFlags().dailyNoticeDue);
    EXPECT_FALSE(viewer->isVisible());

    // The entry list sorts by unread events, fewer first.
    EXPECT_EQ(EntryRow(1), 0);
    ClickEntryRow(EntryRow(1));
    EXPECT_EQ(viewer->SelectedEntry(), ID(1));
    // Entry 1's events are two and one day old, so oldest first gives IDs 0 then 1.
    EXPECT_EQ(EventRows(), (std::vector<std::pair<long, long>>{{1, 0}, {1, 1}}));
    EXPECT_EQ(Text(C::MachineName), L"Back office");
    // Check now and login follow the entry's monitoring flag, while confirm all follows whether
    // any of its events is unread.
    EXPECT_FALSE(Enabled(C::CheckNow));  // not monitored
    EXPECT_FALSE(Enabled(C::Login));
    EXPECT_FALSE(Enabled(C::ConfirmAll));  // nothing unread

    // Switching to entry 0 rebuilds the event list and turns the buttons back on for a monitored
    // entry with an unread event.
    ClickEntryRow(EntryRow(0));
    EXPECT_EQ(EventRows(), (std::vector<std::pair<long, long>>{{0, 0}}));
    EXPECT_TRUE(Enabled(C::CheckNow));
    EXPECT_TRUE(Enabled(C::ConfirmAll));
}

TEST_F(EventViewTest, RemovingTheShownEntryShowsTheFirstRemainingOne)
{
    EntrySpec first, second;
    second.host = L"127.0.0.2";
    first.events = {{DocumentEvent(L"Scan", L"a", Day(-1)), false}};
    MakeManager({first, second});
    OpenViewer();
    ClickEntryRow(0);
    // Which entry row 0 holds depends on the list's sort, so the test works with whichever ID the
    // click chose.
    const auto shown = viewer->SelectedEntry();
    ASSERT_TRUE(shown);
    {
        // The erase goes through a committed transaction on the manager, not through the viewer.
        EntryManager::Transaction transaction(*manager);
        transaction.Erase(*shown);
        transaction.Commit();
    }
    // The change notice refreshes the entry list; the remaining entry is now the only one.
    ASSERT_TRUE(WaitUntil([&] { return viewer->EntryList().Keys()->size() == 1; }, std::chrono::seconds(5)));
    // The expected entry is the other of IDs 0 and 1.
    EXPECT_EQ(viewer->SelectedEntry(), *shown == ID(0) ? ID(1) : ID(0));
}

TEST_F(EventViewTest, HeaderClicksSortTheEventsOneWayThenTheOther)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"b", L"", Day(-3)), true},
                   {DocumentEvent(L"c", L"", Day(-2)), true},
                   {DocumentEvent(L"a", L"", Day(-1)), true}};
    MakeManager({setup});
    OpenViewer();
    auto names = [&] {
        std::wstring joined;
        for (int row = 0; row < 3; ++row) joined += EventCell(row, UI::EventColumn::EventName);
        return joined;
    };
    // Events b, c and a are three, two and one day old, so the starting time order reads bca.
    EXPECT_EQ(names(), L"bca");
    // The first click on the name column gives descending order (cba), the second ascending (abc).
    viewer->EventList().SortBy(UI::EventColumn::EventName);
    EXPECT_EQ(names(), L"cba");
    viewer->EventList().SortBy(UI::EventColumn::EventName);
    EXPECT_EQ(names(), L"abc");
    viewer->EventList().SortBy(UI::EventColumn::Time);  // was ascending: now newest first
    // Newest first: a (one day old), c (two), b (three).
    EXPECT_EQ(names(), L"acb");
}

TEST_F(EventViewTest, TimesWithAndWithoutSecondsStillSort)
{
    EntrySpec setup;
    // This time has no seconds field; the other two events lie one second either side of 04:00 on
    // the same day and zone.
    const RSS::EventTime noSeconds("Tue, 10 Jun 2008 04:00 +0900");
    EventProperty withoutSeconds(L"short", L"3", "0", L"1", L"", boost::none, boost::none, boost::none, "0",
                                 boost::none, boost::none, boost::none, boost::none, boost::none, noSeconds, noSeconds);
    setup.events = {{DocumentEvent(L"long", L"", QDateTime(QDate(2008, 6, 10), QTime(4, 0, 1))), true},
                   {withoutSeconds, true},
                   {DocumentEvent(L"early", L"", QDateTime(QDate(2008, 6, 10), QTime(3, 59, 59))), true}};
    MakeManager({setup});
    OpenViewer();
    // Oldest first: event 2 at 03:59:59, event 1 at 04:00 without seconds, event 0 at 04:00:01, so
    // the seconds-less time sorts between the two.
    EXPECT_EQ(EventRows(), (std::vector<std::pair<long, long>>{{0, 2}, {0, 1}, {0, 0}}));
}

TEST_F(EventViewTest, OpeningAnEventMarksItReadBeforeItsDetailsShow)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"Scan", L"first", Day(-2)), false},
                   {DocumentEvent(L"Fax", L"second", Day(-1)), false}};
    MakeManager({setup});
    OpenViewer();
    // Shown, because the details dialog's visibility and modality are checked below.
    viewer->show();
    SelectEventRow(1);
    ASSERT_TRUE(RowBold(1));

    auto& list = viewer->EventList();
    // Emits the list's doubleClicked signal for row 1, as a double-click on that row would.
    emit list.doubleClicked(list.model()->index(1, 1));
    // The details are modal to the viewer and the viewer goes on living: nothing waited.
    QPointer<UI::EventDlg> details = viewer->OpenDetails();
    ASSERT_FALSE(details.isNull());
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->windowModality(), Qt::WindowModal);
    // Rows run oldest first, so row 1 is the newer event, ID 1.
    EXPECT_EQ(details->GetEventID(), ID(1));
    // The read flag is already stored in the database while the dialog is open; the row's boldness
    // follows later through the change notice, hence the wait.
    EXPECT_TRUE(EventRead(0, 1));
    EXPECT_FALSE(EventRead(0, 0));
    EXPECT_TRUE(WaitUntil([&] { return !RowBold(1); }, std::chrono::seconds(5)));
    EXPECT_TRUE(RowBold(0));
    // One at a time; closed, it is gone.
    EXPECT_EQ(viewer->OpenEvent(), nullptr);
    details->reject();
    // reject leads to a deferred deletion, so flushing deferred deletes is needed before the
    // QPointer goes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(details.isNull());
}

TEST_F(EventViewTest, AnEventGoneBeforeItIsOpenedIsNotOpened)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"Scan", L"first", Day(-2)), false}};
    MakeManager({setup});
    OpenViewer();
    SelectEventRow(0);
    {
        EntryManager::Transaction transaction(*manager);
        auto entry = transaction.GetEntryCopy(ID(0));
        auto log = entry->GetEventLog();
        // The log is trimmed with 0 and committed while the row stays selected in the viewer.
        log.Trim(0);
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    }
    // Opening finds no event behind the selected row, so neither an open event nor a details
    // dialog results.
    EXPECT_EQ(viewer->OpenEvent(), nullptr);
    EXPECT_EQ(viewer->OpenDetails(), nullptr);
}

TEST_F(EventViewTest, ConfirmAllMarksEveryEventReadAndDisablesItself)
{
    EntrySpec setup;
    // Rows run 0 to 3 in ID order; rows 0 and 3 are the unread documents a and c, event 2 is an
    // unread notice with status "2".
    setup.events = {{DocumentEvent(L"Scan", L"a", Day(-3)), false},
                   {DocumentEvent(L"Scan", L"b", Day(-2)), true},
                   {NoticeEvent(L"N1", L"2", L"Pay", Day(-1), Day(-1)), false},
                   {DocumentEvent(L"Fax", L"c", Day(-1, 12)), false}};
    MakeManager({setup});
    OpenViewer();
    ASSERT_TRUE(Enabled(C::ConfirmAll));
    static_cast<QPushButton*>(viewer->Control(C::ConfirmAll))->click();
    // Every event, the notice included, is read in the database right after the click, before any
    // change notice is handled.
    for (long event = 0; event < 4; ++event) EXPECT_TRUE(EventRead(0, event)) << event;
    EXPECT_FALSE(Enabled(C::ConfirmAll));
    // The change notices come back and keep it disabled: nothing is unread any more.
    EXPECT_TRUE(WaitUntil([&] { return !RowBold(0) && !RowBold(3); }, std::chrono::seconds(5)));
    // After the notices are handled, nothing is unread, so the button stays off.
    EXPECT_FALSE(Enabled(C::ConfirmAll));
}

TEST_F(EventViewTest, CheckNowSignalsTheMonitorOfTheSelectedEntry)
{
    EntrySpec first, second;
    second.host = L"127.0.0.2";
    MakeManager({first, second});
    OpenViewer();
    auto* checkNow = static_cast<QPushButton*>(viewer->Control(C::CheckNow));
    // Called directly, since with two entries and none chosen the button is disabled.
    viewer->CheckNow();  // no entry chosen: nothing to check
    EXPECT_TRUE(monitors.received.empty());

    ClickEntryRow(1);
    const ID chosen = *viewer->SelectedEntry();
    checkNow->click();
    // One click gives exactly one signal to the observer passed to the viewer.
    ASSERT_EQ(monitors.received.size(), 1u);
    std::lock_guard lock(*manager);
    // Distinctions built from both entries show the signal matches only the chosen one; the lock
    // covers these database reads.
    const Distinction same(manager->GetDB().GetEntry(chosen));
    const Distinction other(manager->GetDB().GetEntry(chosen == ID(0) ? ID(1) : ID(0)));
    EXPECT_TRUE(monitors.received[0]->Match(same));
    EXPECT_FALSE(monitors.received[0]->Match(other));
    EXPECT_TRUE(monitors.received[0]->IsImmediate());
}

TEST_F(EventViewTest, WithoutAMonitorManagerCheckNowDoesNothing)
{
    MakeManager({EntrySpec{}});
    // The constructor accepts a null monitor pointer; the fixture destructor still deletes this
    // viewer through the QPointer.
    viewer = new UI::EventLogDlg(manager, nullptr);
    viewer->CheckNow();
    EXPECT_TRUE(monitors.received.empty());
}

TEST_F(EventViewTest, LoginAndNoticePagesOpenForTheSelectedEntry)
{
    MakeManager({EntrySpec{}});
    OpenViewer();
    static_cast<QPushButton*>(viewer->Control(C::Login))->click();
    // The opener may be reached after the click returns, so its count is polled, and its mutex
    // guards the list while it is read.
    ASSERT_TRUE(WaitUntil([&] { return opener->Count() == 1; }, std::chrono::seconds(5)));
    viewer->OpenNoticePage();
    ASSERT_TRUE(WaitUntil([&] { return opener->Count() == 2; }, std::chrono::seconds(5)));
    std::lock_guard lock(opener->mutex);
    ASSERT_EQ(opener->opened.size(), 2u);
    // Only fragments are checked: a parameter value in each address and the user ID alice in the
    // first.
    EXPECT_NE(opener->opened[0].find(L"NVF=3"), std::wstring::npos);
    EXPECT_NE(opener->opened[0].find(L"alice"), std::wstring::npos);
    EXPECT_NE(opener->opened[1].find(L"NVF=9"), std::wstring::npos);
}

TEST_F(EventViewTest, ShowEventChoosesTheEntryAndSelectsItsRowInTheEventView)
{
    EntrySpec first, second;
    second.host = L"127.0.0.2";
    first.events = {{DocumentEvent(L"Scan", L"a", Day(-2)), false}};
    // Dates rise with the IDs, Day(-40) for event 0 up to Day(-1) for event 39, so oldest first
    // puts event i at row i.
    for (int i = 0; i < 40; ++i) second.events.push_back({DocumentEvent(L"Fax", std::to_wstring(i), Day(-40 + i)), false});
    MakeManager({first, second});
    OpenViewer().show();
    // Switches to the notice view first, so ShowEvent has to bring the event view back.
    static_cast<QPushButton*>(viewer->Control(C::SwitchView))->click();
    ASSERT_TRUE(viewer->IsNoticeView());

    viewer->ShowEvent(ID(1), ID(37));
    EXPECT_FALSE(viewer->IsNoticeView());
    EXPECT_EQ(viewer->SelectedEntry(), ID(1));
    EXPECT_EQ(viewer->EntryList().SelectedKey(), ID(1));
    ASSERT_TRUE(viewer->EventList().SelectedKey());
    EXPECT_EQ(*viewer->EventList().SelectedKey(), UI::EventKey(ID(1), ID(37)));
    // The row is in sight.
    auto& list = viewer->EventList();
    // Row 37 holds event 37; its rectangle must overlap the visible viewport, so the list scrolled
    // to it.
    const QRect row = list.visualRect(list.model()->index(37, UI::EventColumn::EventName));
    EXPECT_TRUE(list.viewport()->rect().intersects(row));

    // An event that is gone: its entry is still shown, no row is chosen for it.
    viewer->ShowEvent(ID(0), ID(9));
    EXPECT_EQ(viewer->SelectedEntry(), ID(0));
    EXPECT_NE(viewer->EventList().SelectedKey(), std::optional<UI::EventKey>(UI::EventKey(ID(0), ID(9))));
}

TEST_F(EventViewTest, KeysOpenTheRowAndPressTheFocusedButton)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"Scan", L"a", Day(-2)), false}, {DocumentEvent(L"Fax", L"b", Day(-1)), false}};
    MakeManager({setup});
    OpenViewer().show();
    auto& list = viewer->EventList();
    SelectEventRow(1);
    // Each key opens the selected row's details while the viewer stays; each dialog is rejected
    // and deleted before the next key.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QTest::keyClick(&list, Qt::Key(key));
        ASSERT_NE(viewer->OpenDetails(), nullptr) << "the row's details open";
        EXPECT_TRUE(viewer->isVisible()) << "the viewer stays";
        EXPECT_EQ(viewer->OpenDetails()->GetEventID(), ID(1));
        viewer->OpenDetails()->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Return on a button that has the focus presses that button, not Close.
    auto* confirmAll = static_cast<QPushButton*>(viewer->Control(C::ConfirmAll));
    ASSERT_TRUE(confirmAll->isEnabled());
    confirmAll->setFocus();
    QTest::keyClick(confirmAll, Qt::Key_Return);
    // Confirm all ran, and the viewer still being visible shows Return did not reach Close.
    EXPECT_TRUE(EventRead(0, 0));
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(EventViewTest, ListsAreReadableWithoutSeeingThem)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"Scan", L"a", Day(-2)), false}, {DocumentEvent(L"Fax", L"b", Day(-1)), true}};
    // The second spec sets only the host by aggregate initialisation; every other member keeps
    // EntrySpec's default.
    MakeManager({setup, EntrySpec{L"127.0.0.2"}});
    OpenViewer();
    // Entry 1 has no unread events and sorts first, so row 1 is entry 0 with its two events.
    ClickEntryRow(1);
    auto& list = viewer->EventList();
    // The columns that only carry values take no focus and no screen reader's time.
    for (int column = 0; column < list.model()->columnCount(); ++column) {
        // Columns from DocId onward must be hidden; every earlier one needs a display or
        // accessible header text.
        const bool carrier = column >= UI::EventColumn::DocId;
        EXPECT_EQ(list.isColumnHidden(column), carrier) << column;
        if (!carrier)
            EXPECT_FALSE(list.model()->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString().isEmpty() &&
                         list.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
                << "column " << column << " has a header name";
    }
    for (int column : {UI::NoticeColumn::DocId, UI::NoticeColumn::NotifyId, UI::NoticeColumn::Time})
        EXPECT_TRUE(viewer->NoticeList().isColumnHidden(column)) << column;
    // The unread mark is read out as words.
    const auto row = [&](int r) {
        return list.model()->data(list.model()->index(r, UI::EventColumn::UnreadIcon), Qt::AccessibleTextRole).toString();
    };
    const auto keys = list.Keys();
    // Event 0 is the unread one; its row is looked up rather than assumed, and the other of the
    // two rows holds the read event.
    const int unreadRow = int(std::find(keys->begin(), keys->end(), UI::EventKey(ID(0), ID(0))) - keys->begin());
    EXPECT_EQ(row(unreadRow), QStringLiteral("未読"));
    EXPECT_EQ(row(1 - unreadRow), QStringLiteral("既読"));
    // Every list has a name.
    for (int id : {C::EntryList, C::EventList, C::NoticeList})
        EXPECT_FALSE(viewer->Control(id)->accessibleName().isEmpty()) << id;
}

TEST_F(EventViewTest, AListGivenTheKeyboardSelectsItsCurrentRow)
{
    EntrySpec first, second;
    second.host = L"127.0.0.2";
    MakeManager({first, second});
    OpenViewer();
    ASSERT_FALSE(viewer->EntryList().SelectedKey()) << "nothing is chosen for the person";
    // The viewer comes up with the keyboard in its entry list: its first row is chosen.
    viewer->show();
    viewer->activateWindow();
    // Activation goes through the window system, so it is polled for up to two seconds.
    ASSERT_TRUE(WaitUntil([&] { return viewer->isActiveWindow(); }, std::chrono::seconds(2)));
    ASSERT_TRUE(viewer->EntryList().hasFocus());
    ASSERT_TRUE(viewer->EntryList().SelectedKey());
    // Focus alone made the list's first row current and selected, and that selection chose the
    // entry.
    EXPECT_EQ(*viewer->EntryList().SelectedKey(), viewer->EntryList().Keys()->front());
    EXPECT_EQ(viewer->SelectedEntry(), viewer->EntryList().SelectedKey()) << "and the entry is shown";
    EXPECT_TRUE(Enabled(C::Login));
}

// What a screen reader hears of a window it cannot see: nothing of its focus. The lists
// announce every change of their current row as a focus change (QTableView does so for
// any current-row change), so a hidden viewer's lists change no current row aloud.
TEST_F(EventViewTest, AHiddenViewerSendsNoFocusEvents)
{
    EntrySpec setup;
    setup.events = {{DocumentEvent(L"Scan", L"a", Day(-2)), false}, {DocumentEvent(L"Fax", L"b", Day(-1)), false}};
    MakeManager({setup});
    OpenViewer();
    int announced = 0;
    // Counts current-row changes on both lists, the changes the lists announce as focus moves.
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(&viewer->EntryList()),
                                    static_cast<QAbstractItemView*>(&viewer->EventList())})
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, [&] { ++announced; });
    // Made hidden, as the notice display makes it: the only entry is chosen (again after
    // each change of the entries), a row is shown.
    viewer->ShowEvent(ID(0), ID(1));
    {
        EntryManager::Transaction transaction(*manager);
        auto entry = transaction.GetEntryCopy(ID(0));
        auto log = entry->GetEventLog();
        // A third event is appended and committed, so the viewer sees the change and lists three
        // rows.
        log.Append(DocumentEvent(L"Copy", L"c", Day(0)));
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    }
    ASSERT_TRUE(WaitUntil([&] { return viewer->EventList().Keys()->size() == 3; }, std::chrono::seconds(5)));
    EXPECT_EQ(viewer->SelectedEntry(), ID(0));
    EXPECT_EQ(viewer->EventList().SelectedKey(), std::optional<UI::EventKey>(UI::EventKey(ID(0), ID(1))));
    // Neither the first choice nor the rebuild after the change moved a current row while the
    // viewer was hidden.
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(viewer->EntryList().hasFocus());
    // On screen, the lists tell again.
    viewer->show();
    viewer->ShowEvent(ID(0), ID(0));
    // Once shown, selecting another event does move the current row and is counted.
    EXPECT_GT(announced, 0);
}

TEST_F(EventViewTest, CloseEndsTheWindow)
{
    MakeManager({EntrySpec{}});
    OpenViewer().show();
    static_cast<QPushButton*>(viewer->Control(C::Close))->click();
    // Close leads to a deferred deletion, so deferred deletes are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

}  // namespace
}  // namespace EventLogTest

namespace EventLogTest {
namespace {

using namespace MonitoredEntry;

// The entry list as the entry manager dialog uses it: every column by name.
TEST_F(EventLogFixture, EntryListColumnsShowStatusNamesAndNotification)
{
    struct Case {
        bool monitoring;
        int subscriptionState;
        int errorFlag;
        bool notice;
        bool noticeVoice;
        boost::optional<std::wstring> machineName;
        boost::optional<std::wstring> userName;
        std::vector<std::wstring> cells;  // machine, status, user, notification
    };
    // Cells read machine name or host when none, status from monitoring, subscription state and
    // error flag, user name or login ID when none, and notification on when notice or notice voice
    // is set.
    const std::vector<Case> cases = {
        {true, 1, 0, true, false, std::wstring(L"Desk"), std::wstring(L"Alice"), {L"Desk", L"監視中", L"Alice", L"○"}},
        {true, 2, 0, false, true, boost::none, boost::none, {L"10.0.0.1", L"エラー", L"alice", L"○"}},
        {true, 1, 1, false, false, std::wstring(L"A&B"), boost::none, {L"A&B", L"エラー", L"alice", L"×"}},
        {false, 2, 1, false, false, boost::none, std::wstring(L"Bob"), {L"10.0.0.1", L"監視しない", L"Bob", L"×"}},
    };
    for (const Case& c : cases) {
        // Built like MakeManager's config except for the two notice flags from the case and a
        // display value of 1.
        const MonitoredEntry::Config config(200, 60000, c.notice, c.noticeVoice, false, 0, false, false, 1);
        const EntryProperty property(c.monitoring, MFP(c.machineName, L"10.0.0.1", 80, 443, false),
                                     User(c.userName, L"alice", Password(L"secret")), config, c.subscriptionState,
                                     c.errorFlag);
        // Each case builds its own one-entry manager, source and list, so nothing carries from one
        // case to the next.
        manager = std::make_shared<EntryManager>(EntryDB(ID(1), {std::make_shared<Entry>(ID(0), property)}));
        UI::EntryListSource source(*manager);
        UI::EntryListCtrl list;
        list.SetSource(&source);
        // Columns are requested by name with their widths; this order sets the order of the cells
        // read below.
        list.AddColumns(*manager, {"MFPNameColumn", "StatusColumn", "UserNameColumn", "EnableNoticeColumn"},
                        {275, 100, 170, 80});
        list.Refresh();
        ASSERT_EQ(list.ItemCount(), 1);
        std::vector<std::wstring> cells;
        for (int column = 0; column < 4; ++column)
            cells.push_back(list.model()->data(list.model()->index(0, column)).toString().toStdWString());
        EXPECT_EQ(cells, c.cells);
    }
    // MakeColumn rejects a name it does not know by throwing; the manager left from the last case
    // serves here.
    EXPECT_THROW(UI::EntryListCtrl::MakeColumn(*manager, "NoSuchColumn", 0, 10), ostrel::logic_error);
}

}  // namespace
}  // namespace EventLogTest
