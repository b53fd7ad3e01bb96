// The viewer's notice view: the notices list built from an entry's notice events, the
// summary, completing notices on the machine, and the view coming up on notice.

#include "EventLogFixture.hpp"

#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Norvane/UI/Window/SingleWindow.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Utility/Text.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace EventLogTest {
namespace {

namespace C = UI::EventLogControl;
using UI::NoticeColumn::Content;
using UI::NoticeColumn::NotifyId;

int Today()
{
    const QDate today = QDate::currentDate();
    return MachineEvent::NoticeFlags::PackDate(today.year(), today.month(), today.day());
}

class NoticeViewTest : public EventLogFixture {
protected:
    QLabel& Summary() const { return *static_cast<QLabel*>(viewer->Control(C::Summary)); }
    QPushButton& Button(int id) const { return *static_cast<QPushButton*>(viewer->Control(id)); }
    // The completion's job ended.
    bool WaitForCompletion()
    {
        return WaitUntil([&] { return !viewer->Status().isVisibleTo(viewer); }, std::chrono::seconds(10));
    }
    void OpenWith(const std::vector<LoggedEvent>& events, int notifyDisplay = 1)
    {
        EntrySpec setup;
        setup.events = events;
        setup.notifyDisplay = notifyDisplay;
        MakeManager({setup});
        OpenViewer();
    }
};

TEST_F(NoticeViewTest, OneRowPerNoticeWithTodaysActiveAndEveryOverdueNotice)
{
    // Each notice id keeps only its last event in the log. So N1 shows "later N1", and N6 is
    // dropped because its last event has status "1", like N2. N3 is yesterday's with status "0"
    // and is neither today's nor overdue. The document event is not a notice. The kept rows are
    // N4, N5 and N1, which is ascending order in both times each event carries.
    OpenWith({{NoticeEvent(L"N1", L"0", L"older N1", Day(0, 10), Day(0, 7)), false},
              {NoticeEvent(L"N1", L"0", L"later N1", Day(0, 10), Day(0, 8)), false},
              {NoticeEvent(L"N2", L"1", L"completed N2", Day(0, 9), Day(0, 6)), false},
              {NoticeEvent(L"N3", L"0", L"yesterday's N3", Day(-1, 9), Day(-1, 6)), false},
              {NoticeEvent(L"N4", L"2", L"overdue N4", Day(-7, 9), Day(-7, 6)), false},
              {NoticeEvent(L"N5", L"0", L"N5", Day(0, 8), Day(-1, 12)), false},
              {DocumentEvent(L"Scan", L"not a notice", Day(0, 5)), false},
              {NoticeEvent(L"N6", L"2", L"overdue N6", Day(-2, 9), Day(-2, 9)), false},
              {NoticeEvent(L"N6", L"1", L"completed N6", Day(-2, 9), Day(-1, 9)), false}});
    // The entry's notices show only in the notice view, so the list is read after the switch.
    Button(C::SwitchView).click();

    EXPECT_EQ(NoticeColumnTexts(Content), (std::vector<std::wstring>{L"overdue N4", L"N5", L"later N1"}));
    EXPECT_EQ(NoticeColumnTexts(NotifyId), (std::vector<std::wstring>{L"N4", L"N5", L"N1"}));
    // Status "2" (N4) gets the overdue label and status "0" (N5, N1) gets the active one.
    EXPECT_EQ(NoticeColumnTexts(UI::NoticeColumn::Status), (std::vector<std::wstring>{L"期限超過", L"活動中", L"活動中"}));
    EXPECT_EQ(viewer->NoticeCount(), 3);
    EXPECT_EQ(viewer->OverdueCount(), 1);
    // Completing all needs at least one notice, while completing the selected ones needs a chosen
    // row; row 1 is N5.
    EXPECT_TRUE(Button(C::CompleteAll).isEnabled());
    EXPECT_FALSE(Button(C::CompleteSelected).isEnabled());
    viewer->NoticeList().topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(Button(C::CompleteSelected).isEnabled());
}

// One case has one overdue notice among three, so its summary is red. The other has a single
// active notice and no overdue one, so it is not red. The text carries both counts.
TEST_F(NoticeViewTest, TheSummaryCountsTheNoticesInRedWhileAnyIsOverdue)
{
    struct Case {
        std::vector<LoggedEvent> events;
        std::wstring text;
        bool red;
    };
    const std::vector<Case> cases = {
        {{{NoticeEvent(L"A", L"2", L"a", Day(-7), Day(-7)), false},
          {NoticeEvent(L"B", L"0", L"b", Day(0, 11), Day(0, 6)), false},
          {NoticeEvent(L"C", L"0", L"c", Day(0, 12), Day(0, 7)), false}},
         L"本日のお知らせ：3件  （  期限超過：1件 ）",
         true},
        {{{NoticeEvent(L"B", L"0", L"b", Day(0, 11), Day(0, 6)), false}}, L"本日のお知らせ：1件  （  期限超過：0件 ）", false},
    };
    for (const Case& c : cases) {
        OpenWith(c.events);
        EXPECT_EQ(Summary().text().toStdWString(), L"");  // the event view has no summary
        Button(C::SwitchView).click();
        EXPECT_EQ(Summary().text().toStdWString(), c.text);
        // The colour must match pure red exactly in the WindowText role; the narrowed text names
        // the failing case.
        EXPECT_EQ(Summary().palette().color(QPalette::WindowText) == QColor(255, 0, 0), c.red) << Text::Narrow(c.text);
        EXPECT_TRUE(Summary().font().bold());
    }
}

// Hidden buttons of the event view are checked as well, since their geometry still counts once the
// view switches back.
TEST_F(NoticeViewTest, ButtonsHaveTheirNaturalSizeAndNeverTouchOrClip)
{
    OpenWith({{NoticeEvent(L"A", L"2", L"a", Day(-7), Day(-7)), false}});
    Button(C::SwitchView).click();
    // Both views' buttons, the ones of the other view included.
    const int ids[] = {C::Login,      C::ConfirmAll,       C::CheckNow,   C::NoticePage,
                       C::CompleteAll, C::CompleteSelected, C::SwitchView, C::Close};
    for (int id : ids) {
        const QPushButton& button = Button(id);
        EXPECT_EQ(button.height(), button.sizeHint().height()) << id << " takes its natural height";
        EXPECT_GE(button.width(), button.sizeHint().width()) << id << " shows its whole text";
        for (int other : ids) {
            // This is true when both buttons are hidden or both shown. Buttons of different views
            // may overlap, because only one set is ever visible.
            const bool sameView = !(button.isHidden() != Button(other).isHidden());
            if (other != id && sameView)
                EXPECT_FALSE(button.geometry().adjusted(-1, -1, 1, 1).intersects(Button(other).geometry()))
                    << id << " touches " << other;
        }
    }
    // The template breaks these over two lines; they fit on one.
    EXPECT_EQ(Button(C::CompleteAll).text(), QStringLiteral("全てのお知らせを完了する(&A)"));
    EXPECT_EQ(Button(C::CompleteSelected).text(), QStringLiteral("選択したお知らせを完了する(&N)"));
}

// The viewer opens in the event view. Each switch writes openInNoticeView into the machine-wide
// notice flags, and switching back clears it again.
TEST_F(NoticeViewTest, SwitchingTheViewChangesCaptionButtonsAndTheOpeningView)
{
    OpenWith({{NoticeEvent(L"A", L"2", L"a", Day(-7), Day(-7)), false}});
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("イベント履歴"));
    EXPECT_EQ(Button(C::SwitchView).text(), QStringLiteral("お知らせを確認する(&L)"));
    EXPECT_TRUE(viewer->NoticeList().isHidden());

    Button(C::SwitchView).click();
    EXPECT_TRUE(viewer->IsNoticeView());
    EXPECT_TRUE(MachineEvent::GetNoticeFlags().openInNoticeView);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("本日の期限お知らせ一覧"));
    EXPECT_EQ(Button(C::SwitchView).text(), QStringLiteral("イベント履歴一覧(&L)"));
    for (int id : {C::NoticeList, C::NoticePage, C::CompleteSelected, C::CompleteAll, C::Summary})
        EXPECT_FALSE(viewer->Control(id)->isHidden()) << id;
    for (int id : {C::EventList, C::ConfirmAll, C::CheckNow, C::Login}) EXPECT_TRUE(viewer->Control(id)->isHidden()) << id;

    Button(C::SwitchView).click();
    EXPECT_FALSE(MachineEvent::GetNoticeFlags().openInNoticeView);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("イベント履歴"));
    EXPECT_TRUE(viewer->NoticeList().isHidden());
    EXPECT_FALSE(viewer->EventList().isHidden());
}

// first and third are published on the simulated machine, but "unknown" is not, so completing it
// fails. The completion runs through the rows in order and stops there, so third stays even though
// it could have completed.
TEST_F(NoticeViewTest, CompleteAllStopsAtTheFirstFailureAndSaysSo)
{
    const std::wstring first = Text::Widen(machine.PublishNotice("alice", "first", "2"));
    const std::wstring third = Text::Widen(machine.PublishNotice("alice", "third", "2"));
    OpenWith({{NoticeEvent(first, L"2", L"first", Day(-7), Day(-7)), false},
              {NoticeEvent(L"unknown", L"2", L"second", Day(-6), Day(-6)), false},
              {NoticeEvent(third, L"2", L"third", Day(-5), Day(-5)), false}});
    Button(C::SwitchView).click();
    ASSERT_EQ(viewer->NoticeCount(), 3);

    Button(C::CompleteAll).click();
    // While the machine is asked, the notice buttons rest and the viewer says why.
    EXPECT_FALSE(Button(C::CompleteAll).isEnabled());
    EXPECT_TRUE(viewer->Status().isVisibleTo(viewer));
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(machine.DeletedNotices(), std::vector<std::string>{Text::Narrow(first)});
    // The completed notice leaves the list; the failed one and those after it stay.
    EXPECT_EQ(NoticeColumnTexts(Content), (std::vector<std::wstring>{L"second", L"third"}));
    EXPECT_EQ(viewer->NoticeCount(), 2);
    // A single message covers the whole failed run, not one per remaining row.
    EXPECT_EQ(messages->shown, std::vector<std::wstring>{L"お知らせを完了できませんでした。"});

    // One row completes on its own and leaves the list.
    viewer->NoticeList().topLevelItem(1)->setSelected(true);
    Button(C::CompleteSelected).click();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(machine.DeletedNotices(), (std::vector<std::string>{Text::Narrow(first), Text::Narrow(third)}));
    EXPECT_EQ(NoticeColumnTexts(Content), std::vector<std::wstring>{L"second"});
    EXPECT_EQ(viewer->NoticeCount(), 1);
    // The completed row was the selected one, so nothing stays selected and the button turns off.
    EXPECT_FALSE(Button(C::CompleteSelected).isEnabled());

    // A failed single completion keeps its row.
    viewer->NoticeList().topLevelItem(0)->setSelected(true);
    Button(C::CompleteSelected).click();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(viewer->NoticeCount(), 1);
    EXPECT_EQ(messages->shown.size(), 2u);
}

// Both notices are known to the machine: a is overdue and b is today's active one. Both are
// deleted, the empty list disables completing all, both counts read zero and no message is shown.
TEST_F(NoticeViewTest, CompleteAllEmptiesTheListWhenEveryNoticeCompletes)
{
    const std::wstring a = Text::Widen(machine.PublishNotice("alice", "a", "2"));
    const std::wstring b = Text::Widen(machine.PublishNotice("alice", "b", "0"));
    OpenWith({{NoticeEvent(a, L"2", L"a", Day(-3), Day(-3)), false}, {NoticeEvent(b, L"0", L"b", Day(0, 9), Day(0, 8)), false}});
    Button(C::SwitchView).click();
    Button(C::CompleteAll).click();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(machine.DeletedNotices().size(), 2u);
    EXPECT_EQ(viewer->NoticeCount(), 0);
    EXPECT_FALSE(Button(C::CompleteAll).isEnabled());
    EXPECT_EQ(Summary().text().toStdWString(), L"本日のお知らせ：0件  （  期限超過：0件 ）");
    EXPECT_TRUE(messages->shown.empty());
}

// Each case sets the entry's notifyDisplay and whether the viewer is already visible, the daily
// and overdue due flags, and whether the log holds a notice. It then states whether the view must
// come up. As traced by the table, 1 reacts to the daily flag, 2 to the overdue flag, and 0 only
// when the viewer is already visible. A daily flag without notices shows nothing.
TEST_F(NoticeViewTest, TheNoticeTimerShowsTheViewAsTheFlagsAndTheEntryAsk)
{
    struct Case {
        const char* name;
        int notifyDisplay;
        bool visible;
        bool daily;
        bool overdue;
        bool notices;
        bool shown;
    };
    const Case cases[] = {
        {"daily, once a day", 1, false, true, false, true, true},
        {"daily, never", 0, false, true, false, true, false},
        {"daily, at each notice time", 2, false, true, false, true, false},
        {"daily, never, already visible", 0, true, true, false, true, true},
        {"daily without notices", 1, false, true, false, false, false},
        {"overdue, at each notice time", 2, false, false, true, true, true},
        {"overdue, once a day", 1, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LoggedEvent> events;
        // A document event is always added; with notices false, the log holds only it.
        if (c.notices) events.push_back({NoticeEvent(L"A", L"2", L"a", Day(-7), Day(-7)), false});
        events.push_back({DocumentEvent(L"Scan", L"x", Day(-1)), false});
        OpenWith(events, c.notifyDisplay);
        if (c.visible) viewer->show();
        auto& flags = MachineEvent::GetNoticeFlags();
        // The flags outlive each case, so every case resets them before setting its own.
        flags.Reset();
        flags.openInNoticeView = true;
        flags.dateChangeSeen = c.daily;
        flags.dailyNoticeDue = c.daily;
        flags.overdueNoticeDue = c.overdue;

        // The viewer's own timer handles the flags.
        ASSERT_TRUE(WaitUntil([&] { return !flags.dailyNoticeDue && !flags.overdueNoticeDue; }, std::chrono::seconds(5)));
        EXPECT_EQ(viewer->isVisible(), c.shown);
        EXPECT_EQ(viewer->IsNoticeView(), c.shown);
        EXPECT_FALSE(flags.dateChangeSeen);
        // The date is stamped when the daily flag is handled or the view comes up. For example,
        // "overdue, at each notice time" has daily false but shown true, so it still stamps today.
        EXPECT_EQ(flags.lastNoticeDate == Today(), c.daily || c.shown);
    }
}

// The dialog is made hidden, as with Show(false). It reads the due flags itself and appears in the
// notice view within five seconds, consuming dailyNoticeDue.
TEST_F(NoticeViewTest, ANewViewerOpenedOnNoticeDecidesItselfToAppear)
{
    EntrySpec setup;
    setup.events = {{NoticeEvent(L"A", L"0", L"due today", Day(0, 18), Day(0, 6)), false}};
    MakeManager({setup});
    auto& flags = MachineEvent::GetNoticeFlags();
    flags.openInNoticeView = true;
    flags.dateChangeSeen = true;
    flags.dailyNoticeDue = true;

    UI::SingleWindow window([this] { return UI::MakeEventLogDlg(manager, &monitors); });
    QDialog* made = window.Show(false);  // as the main window's notice display does
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return made->isVisible(); }, std::chrono::seconds(5)));
    EXPECT_EQ(made->windowTitle(), QStringLiteral("本日の期限お知らせ一覧"));
    EXPECT_FALSE(flags.dailyNoticeDue);
}

}  // namespace
}  // namespace EventLogTest

namespace EventLogTest {
namespace {

namespace C = UI::EventLogControl;
using UI::NoticeColumn::Content;

// Two machines with a notice each: the notices view is always the chosen entry's, rebuilt
// when the choice changes and when a notice arrives, and a completion goes to the machine
// of the entry its row came from.
TEST_F(EventLogFixture, TheNoticesViewFollowsTheChosenEntryAndCompletesAtItsMachine)
{
    // This is a second simulated machine with the same user. The rear entry reaches it on
    // localhost at that machine's HTTP port.
    QuillhavenSim::Machine back;
    back.AddUser("alice", "secret", "Alice & Co");
    const std::wstring frontNotice = Text::Widen(machine.PublishNotice("alice", "front", "2"));
    const std::wstring backNotice = Text::Widen(back.PublishNotice("alice", "back", "2"));
    EntrySpec front;
    // The last argument ends up as the DC parameter of the completion request, as the B1 check
    // further down shows.
    front.events = {{NoticeEvent(frontNotice, L"2", L"front notice", Day(-3), Day(-3), L"F1"), false},
                    {NoticeEvent(L"F-today", L"0", L"front today", Day(0, 23), Day(0, 1), L"F2"), false}};
    EntrySpec rear;
    rear.host = L"localhost";
    rear.machineName = L"Back office";
    rear.port = back.HttpPort();
    rear.events = {{NoticeEvent(backNotice, L"2", L"back notice", Day(-2), Day(-2), L"B1"), false}};
    MakeManager({front, rear});
    OpenViewer();
    auto& viewer = *this->viewer;
    // This maps an entry id to its row in the entry list. An id that is absent gives the key
    // count, one past the last row.
    auto entryRow = [&](long entry) {
        const auto keys = viewer.EntryList().Keys();
        return int(std::find(keys->begin(), keys->end(), ID(entry)) - keys->begin());
    };
    auto button = [&](int id) { return static_cast<QPushButton*>(viewer.Control(id)); };
    auto summary = [&] { return static_cast<QLabel*>(viewer.Control(C::Summary))->text().toStdWString(); };

    // Entry 0 is the front entry. It has overdue F1 and today's F2, so there are two notices and
    // one is overdue.
    ClickEntryRow(entryRow(0));
    button(C::SwitchView)->click();
    EXPECT_EQ(NoticeColumnTexts(Content), (std::vector<std::wstring>{L"front notice", L"front today"}));
    EXPECT_EQ(summary(), L"本日のお知らせ：2件  （  期限超過：1件 ）");

    // Another entry: its notices, its counts.
    viewer.NoticeList().topLevelItem(0)->setSelected(true);
    ClickEntryRow(entryRow(1));
    EXPECT_EQ(NoticeColumnTexts(Content), std::vector<std::wstring>{L"back notice"});
    EXPECT_EQ(viewer.NoticeCount(), 1);
    EXPECT_EQ(viewer.OverdueCount(), 1);
    EXPECT_EQ(summary(), L"本日のお知らせ：1件  （  期限超過：1件 ）");
    EXPECT_FALSE(button(C::CompleteSelected)->isEnabled()) << "no row of the other entry stays chosen";
    // NoticeEntry tells which entry a row came from, and the completion is sent to that entry's
    // machine.
    ASSERT_EQ(UI::EventLogDlg::NoticeEntry(*viewer.NoticeList().topLevelItem(0)), ID(1));

    // A notice that arrives for the chosen entry while the view is open shows at once.
    {
        // The log is changed on a copy and committed through the manager. The viewer picks the
        // change up on its own, hence the wait below.
        MonitoredEntry::EntryManager::Transaction transaction(*manager);
        auto entry = transaction.GetEntryCopy(ID(1));
        auto log = entry->GetEventLog();
        // B-new has status "2", so both counts rise to two.
        log.Append(NoticeEvent(L"B-new", L"2", L"back arrived", Day(-1), Day(0, 0, 30), L"B2"));
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    }
    ASSERT_TRUE(WaitUntil([&] { return viewer.NoticeCount() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(NoticeColumnTexts(Content), (std::vector<std::wstring>{L"back notice", L"back arrived"}));
    EXPECT_EQ(summary(), L"本日のお知らせ：2件  （  期限超過：2件 ）");

    // Completing goes to the back office's machine only.
    viewer.NoticeList().topLevelItem(0)->setSelected(true);
    button(C::CompleteSelected)->click();
    ASSERT_TRUE(WaitUntil([&] { return viewer.NoticeCount() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(back.DeletedNotices(), std::vector<std::string>{Text::Narrow(backNotice)});
    EXPECT_TRUE(machine.DeletedNotices().empty());
    // One of the back machine's requests must carry the entry's B1 code, the user and the notice
    // id in its query.
    bool backAsked = false;
    for (const auto& request : back.Requests())
        backAsked |= request.target.find("NVF=8&DC=B1&UN=alice&NTF=" + Text::Narrow(backNotice)) != std::string::npos;
    EXPECT_TRUE(backAsked);

    // And back to the first entry: its notices again.
    ClickEntryRow(entryRow(0));
    EXPECT_EQ(NoticeColumnTexts(Content), (std::vector<std::wstring>{L"front notice", L"front today"}));
}

}  // namespace
}  // namespace EventLogTest
