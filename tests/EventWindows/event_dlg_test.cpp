// The event details window: its controls, texts, header, layout modes and results.

#include "EventWindowFixture.hpp"

#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Utility/LoadString.hpp"
#include "QH/MemoryImage.hpp"
#include "UI/EventWindows/Thumbnail.hpp"


#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace EventWindowsTest {
namespace {

namespace C = UI::EventControl;
using MonitoredEntry::EventProperty;

QString Text(unsigned id) { return QString::fromStdWString(LoadString(id)); }
QString LabelText(const QWidget& w, int id) { return ControlOf<QLabel>(w, id)->text(); }
// Uses isVisibleTo(&w) rather than isVisible(), so the answer depends only on the control and its
// parents up to the window, whether or not the window itself is on screen.
bool Shown(const QWidget& w, int id) { return ControlOf(w, id)->isVisibleTo(&w); }
bool Enabled(const QWidget& w, int id) { return ControlOf(w, id)->isEnabled(); }

// A thumbnail address on port 1 of this computer. Loading it fails, which is what the
// failed-thumbnail layout row relies on; the other tests only need a thumbnail address to exist.
const std::wstring kMissingThumbnail = L"http://127.0.0.1:1/vozoz/norvane?NVF=6&UN=alice&DC=0001";

// Adds nothing to the fixture, so each test below gets a new application state, machine and fake
// services.
class EventDlgTest : public EventWindowFixture {};

TEST_F(EventDlgTest, ALongValueEndsInAnEllipsisAndKeepsTheWholeTextAsTooltip)
{
    // A title far wider than the information label, written in full-width characters, so that
    // eliding has to cut between multi-byte characters.
    const std::string title = "第3四半期 営業報告書（東日本地区・関東支店・横浜営業所・川崎出張所 合同）最終版の写し";
    const EventProperty scan = PublishScan(QuillhavenSim::DocumentFormat::Pdf, title);
    MakeEntry({scan}, 1);
    auto window = MakeWindow<UI::EventDlg>(scan);
    ShowLoaded(*window);

    const QLabel* info = ControlOf<QLabel>(*window, C::Info);
    const QString whole = QString::fromStdString(title);
    // U+2026 is the single horizontal-ellipsis character. Removing it with chopped(1) must leave a
    // prefix of the title, which proves the cut fell on a character boundary.
    EXPECT_TRUE(info->text().endsWith(QChar(0x2026))) << info->text().toStdString();
    EXPECT_TRUE(whole.startsWith(info->text().chopped(1))) << "cut between characters, not inside one";
    // The width is measured with the label's own font and includes the ellipsis, so the elided
    // text must fit the label as drawn.
    EXPECT_LE(QFontMetrics(info->font()).horizontalAdvance(info->text()), info->width());
    EXPECT_EQ(info->toolTip(), whole);
    // A value that fits is shown whole, without a tooltip.
    EXPECT_EQ(LabelText(*window, C::User), "Alice");
    // A tooltip appears only when the text had to be cut; a value that fits has none.
    EXPECT_TRUE(ControlOf<QLabel>(*window, C::User)->toolTip().isEmpty());
}

TEST_F(EventDlgTest, ScannedDocumentShowsEveryControlWithItsTexts)
{
    const EventProperty scan = PublishScan();
    MakeEntry({scan}, 1);
    auto window = MakeWindow<UI::EventDlg>(scan);
    ShowLoaded(*window);

    // ControlOf finds each control by its object name, which is the number. Renaming or dropping
    // any of these controls makes findChild return null and the test fail.
    for (int id : {1, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081,
                   1114, 1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131, 1132, 1138, 1139, 1160, 1161, 1162, 1163,
                   1164, 1165})
        EXPECT_NE(ControlOf(*window, id), nullptr) << id;

    EXPECT_EQ(window->windowTitle(), Text(117));
    EXPECT_FALSE(window->windowIcon().isNull());
    // Each pair is a control number and a string number. The label must show exactly the text
    // LoadString gives for that string number.
    const std::pair<int, unsigned> labels[] = {{1124, 210}, {1068, 121}, {1069, 122}, {1070, 123},
                                               {1071, 124}, {1072, 125}, {1160, 241}};
    for (auto [id, text] : labels) EXPECT_EQ(LabelText(*window, id), Text(text)) << id;
    const std::pair<int, unsigned> buttons[] = {{1127, 195}, {1128, 183}, {1067, 166}, {1078, 167}, {1079, 172},
                                                {1130, 212}, {1131, 206}, {1161, 242}, {1, 192}};
    for (auto [id, text] : buttons) EXPECT_EQ(ControlOf<QAbstractButton>(*window, id)->text(), Text(text)) << id;

    EXPECT_EQ(LabelText(*window, C::Machine), "Front & desk");  // the ampersand shows as written
    EXPECT_EQ(LabelText(*window, C::User), "Alice");
    EXPECT_EQ(LabelText(*window, C::Event), QString::fromStdWString(scan.GetCategory()));
    EXPECT_EQ(LabelText(*window, C::Info), QString::fromStdWString(scan.GetInfo()));
    EXPECT_EQ(LabelText(*window, C::Time), QString::fromStdWString(scan.GetTime().ToDisplayText()));

    // The machine's 64 x 48 thumbnail fits its frame: shown as it is, centred.
    EXPECT_EQ(window->LayoutMode(), 1);
    // The picture label is exactly as large as its pixmap, so the 64 x 48 picture was not scaled.
    // Its centre equals the frame's centre, so it is centred both ways.
    const QLabel* picture = ControlOf<QLabel>(*window, C::Picture);
    EXPECT_TRUE(Shown(*window, C::Picture));
    EXPECT_EQ(picture->pixmap().size(), QSize(64, 48));
    EXPECT_EQ(picture->size(), QSize(64, 48));
    EXPECT_EQ(picture->geometry().center(), ControlOf(*window, C::ThumbnailBlock)->geometry().center());
    EXPECT_FALSE(Shown(*window, C::DetailList));
    EXPECT_FALSE(Enabled(*window, C::DetailList));
    EXPECT_FALSE(Shown(*window, C::Notice));  // a document event has no notice group
}

TEST_F(EventDlgTest, LargeThumbnailIsReducedIntoItsFrameAndGarbageShowsNothing)
{
    // This window gets no entry manager and never calls LoadThumbnail, so its picture comes only
    // from SetThumbnail.
    const EventProperty property = MakeProperty(kMissingThumbnail, boost::none);
    UI::EventDlg window(Snapshot(property));
    // A 2000 x 1000 picture is twice as wide as it is tall. Because it is wider in proportion than
    // the frame, ThumbnailSize scales it down to the frame's width. The expected size is taken
    // from that same function, so the test does not depend on the frame's pixel size.
    window.SetThumbnail({std::make_shared<QH::MemoryImage>(PngBytes(QSize(2000, 1000), Qt::darkGreen)), false});
    window.show();
    const QRect frame = ControlOf(window, C::ThumbnailBlock)->geometry();
    const QLabel* picture = ControlOf<QLabel>(window, C::Picture);
    const QSize expected = UI::ThumbnailSize(QSize(2000, 1000), frame.size());
    EXPECT_EQ(expected.width(), frame.width());  // the width decides here
    EXPECT_EQ(picture->pixmap().size(), expected);
    EXPECT_EQ(picture->geometry().center(), frame.center());

    UI::EventDlg garbage(Snapshot(property));
    // Four bytes that are not an image. Decoding fails silently: the label has no pixmap and no
    // text, Preview stays enabled, and no message box is shown.
    garbage.SetThumbnail({std::make_shared<QH::MemoryImage>(HTTP::Bytes{'n', 'o', 'p', 'e'}), false});
    garbage.show();
    EXPECT_TRUE(ControlOf<QLabel>(garbage, C::Picture)->pixmap().isNull());
    EXPECT_TRUE(ControlOf<QLabel>(garbage, C::Picture)->text().isEmpty());
    EXPECT_TRUE(Enabled(garbage, C::Preview));
    EXPECT_TRUE(messages->Shown().empty());
}

TEST_F(EventDlgTest, MachineAndUserFallBackToHostAndAccount)
{
    // The machine and the user are given no display name. The labels then show the host and the
    // account name instead.
    auto snapshot = std::make_shared<const MachineEvent::Event>(
        MonitoredEntry::Event(ID(0), MakeProperty(boost::none, boost::none)),
        MonitoredEntry::MFP(boost::none, L"127.0.0.1", 80, 443, false),
        MonitoredEntry::User(boost::none, L"alice", MonitoredEntry::Password(L"secret")));
    UI::EventDlg window(snapshot);
    window.show();
    EXPECT_EQ(LabelText(window, C::Machine), "127.0.0.1");
    EXPECT_EQ(LabelText(window, C::User), "alice");
    // The document buttons are not named without a thumbnail.
    EXPECT_TRUE(ControlOf<QPushButton>(window, C::Preview)->text().isEmpty());
}

// A row's window is 446 - shorterBy dialog units tall, and its Close button's top is at 422 -
// shorterBy. For "neither" that gives a window 151 units tall with Close at y 127, 24 units above
// the bottom edge in every mode.
struct LayoutCase {
    const char* name;
    bool thumbnail;
    bool detailList;
    bool thumbnailHidden;
    bool thumbnailFails;
    int mode;
    int shorterBy;    // dialog units
    int frameBottom;  // bottom of 1129 in dialog units
    bool pictureShown, buttonsShown, buttonsEnabled, listShown;
};

TEST_F(EventDlgTest, LayoutModesHideBlocksWithoutLeavingGaps)
{
    // The first row has both a thumbnail and a detail list, yet it is mode 1 with the list hidden:
    // a thumbnail takes precedence. In the "failed thumbnail" row the entry asks to hide the
    // thumbnail, but loading it fails. The picture block then comes back with its failure text,
    // the geometry matches the plain thumbnail row, and the document buttons are disabled.
    const LayoutCase cases[] = {
        {"thumbnail", true, true, false, false, 1, 99, 314, true, true, true, false},
        {"thumbnail hidden", true, false, true, false, 1, 261, 152, false, true, true, false},
        {"failed thumbnail", true, false, true, true, 1, 99, 314, true, true, false, false},
        {"detail list", false, true, false, false, 2, 196, 217, false, false, false, true},
        {"neither", false, false, false, false, 3, 295, 118, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EventProperty property =
            MakeProperty(c.thumbnail ? boost::optional<std::wstring>(kMissingThumbnail) : boost::none,
                         c.detailList ? boost::optional<std::wstring>(L"B\nA\n") : boost::none);
        EntrySettings settings;
        settings.thumbnailHidden = c.thumbnailHidden;
        MakeEntry({property}, 1, settings);
        // The thumbnail is loaded only in the failing row, so the other rows never touch the port
        // 1 address.
        auto window = MakeWindow<UI::EventDlg>(property, c.thumbnailFails);
        ShowLoaded(*window);

        EXPECT_EQ(window->LayoutMode(), c.mode);
        // MapDialogRect turns dialog units into pixels, so every size and position is compared in
        // dialog units and the test holds for any font.
        EXPECT_EQ(window->size(), window->MapDialogRect(QRect(0, 0, 327, 446 - c.shorterBy)).size());
        // The frame starts at y 30 with a height of frameBottom - 30, so the mapped bottom is the
        // row's frameBottom, measured the same way as the control's geometry.
        EXPECT_EQ(ControlOf(*window, C::EventFrame)->geometry().bottom(),
                  window->MapDialogRect(QRect(6, 30, 315, c.frameBottom - 30)).bottom());
        EXPECT_EQ(ControlOf(*window, C::Close)->geometry(), window->MapDialogRect(QRect(241, 422 - c.shorterBy, 72, 16)));
        EXPECT_EQ(Shown(*window, C::Picture), c.pictureShown);
        for (int id : {C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck}) {
            EXPECT_EQ(Shown(*window, id), c.buttonsShown) << id;
            EXPECT_EQ(Enabled(*window, id), c.buttonsEnabled) << id;
        }
        EXPECT_EQ(Shown(*window, C::DetailList), c.listShown);
        EXPECT_EQ(Enabled(*window, C::DetailList), c.listShown);
        // The status block stays hidden in every layout mode, whatever the row.
        for (int id : {C::StatusFrame, C::StatusPicture, C::StatusLabel, C::StatusValue}) EXPECT_FALSE(Shown(*window, id));
        if (c.thumbnailFails) {
            EXPECT_EQ(LabelText(*window, C::Picture), Text(215));
            EXPECT_EQ(ControlOf(*window, C::Picture)->geometry().center().x(),
                      ControlOf(*window, C::ThumbnailBlock)->geometry().center().x());
        }
        if (c.thumbnailHidden && !c.thumbnailFails) {
            // The document buttons sit right below the information block.
            EXPECT_EQ(ControlOf(*window, C::Preview)->geometry(), window->MapDialogRect(QRect(13, 112, 72, 16)));
        }
    }
}

TEST_F(EventDlgTest, NoticeControlsFollowTheNoticeField)
{
    struct Case {
        const wchar_t* notify;
        bool button, content;
    };
    for (const Case c : {Case{L"-1", false, false}, Case{L"0", true, false}, Case{L"2", true, false},
                         Case{L"1", true, true}}) {
        // Shows the notice field's states. "-1" shows nothing. "0" and "2" show only the button;
        // their content text is filled in but hidden. "1" shows the button, the label and the
        // content.
        const EventProperty property = MakeProperty(boost::none, boost::none, c.notify);
        UI::EventDlg window(Snapshot(property));
        window.show();
        EXPECT_EQ(Shown(window, C::Notice), c.button) << c.notify;
        EXPECT_EQ(Shown(window, C::NoticeLabel), c.content) << c.notify;
        EXPECT_EQ(Shown(window, C::NoticeContent), c.content) << c.notify;
        EXPECT_EQ(LabelText(window, C::NoticeContent).isEmpty(), std::wstring(c.notify) == L"-1") << c.notify;
    }
    const EventProperty due = MakeProperty(boost::none, boost::none, L"1");
    UI::EventDlg window(Snapshot(due));
    window.show();
    // The notice text contains an ampersand, and it must appear literally rather than be taken as
    // a shortcut marker.
    EXPECT_EQ(LabelText(window, C::NoticeContent), "Pay the & bill");
}

TEST_F(EventDlgTest, HeaderCountsTheEntrysUnreadEvents)
{
    std::vector<EventProperty> events;
    // Four events that differ only in their info text. The header count therefore depends only on
    // how many of them MakeEntry marks unread.
    for (const wchar_t* info : {L"a", L"b", L"c", L"d"})
        events.push_back(EventProperty(L"Scan", L"3", "0", L"1", info, boost::none, boost::none, boost::none, "0",
                                       boost::none, std::wstring(L"-1"), boost::none, boost::none, boost::none,
                                       RSS::EventTime("10 Jun 2008 04:00 GMT"), RSS::EventTime("10 Jun 2008 04:00 GMT")));
    struct Case {
        int unread;
        bool entryExists;
        bool monitoring;
    };
    // Three cases: three unread with monitoring on; none unread with monitoring off; and a window
    // pointed at entry ID 7. MakeEntry's single entry is the one MakeWindow wires as ID 0, so ID 7
    // is absent and the count falls back to 0.
    for (const Case c : {Case{3, true, true}, Case{0, true, false}, Case{2, false, true}}) {
        EntrySettings settings;
        settings.monitoring = c.monitoring;
        settings.eraseTime = 5000;
        settings.eventRead = true;
        // Each pass builds a new entry manager, so counts and settings do not carry over between
        // cases.
        MakeEntry(events, c.unread, settings);
        auto window = MakeWindow<UI::EventDlg>(events[0], false);
        if (!c.entryExists) window->SetEntryID(ID(7));
        window->show();

        const int expected = c.entryExists ? c.unread : 0;
        const QLabel* count = ControlOf<QLabel>(*window, C::UnreadCount);
        // The count is the number followed by string 211, for example "3" plus that text. It is
        // bold, and takes icon 208 instead of 209, only when the count is above zero.
        EXPECT_EQ(count->text(), QString::number(expected) + Text(211));
        EXPECT_EQ(count->font().bold(), expected > 0);
        const QLabel* icon = ControlOf<QLabel>(*window, C::UnreadIcon);
        EXPECT_EQ(icon->pixmap().toImage(), UI::Icon(expected > 0 ? 208 : 209).pixmap(icon->size()).toImage());
        // Login is hidden only when the entry exists and its monitoring is off. A missing entry
        // shows it.
        EXPECT_EQ(Shown(*window, C::Login), !c.entryExists || c.monitoring);
        // The entry's settings come along only while the entry exists.
        EXPECT_EQ(window->ReadFlag(), c.entryExists);
        EXPECT_EQ(ControlOf<QCheckBox>(*window, C::ReadCheck)->isChecked(), c.entryExists);
        EXPECT_EQ(window->EraseTime(), c.entryExists ? 5000 : 0);
    }
}

TEST_F(EventDlgTest, DetailListIsSortedAndTitledForDescriptionEvents)
{
    // The detail text lists B, A, an empty line, then C. Only A and B appear, sorted, and C after
    // the empty line is not listed. Category "1" gives the group the title from string 1137.
    const EventProperty property = MakeProperty(boost::none, std::wstring(L"B\nA\n\nC\n"), L"-1", "1");
    UI::EventDlg window(Snapshot(property));
    window.show();
    auto* list = ControlOf<QListWidget>(window, C::DetailList);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "A");
    EXPECT_EQ(list->item(1)->text(), "B");
    EXPECT_EQ(ControlOf<QGroupBox>(window, C::DetailGroup)->title(), Text(1137));

    UI::EventDlg plain(Snapshot(MakeProperty(boost::none, std::wstring(L"A\n"))));
    plain.show();
    // With the default category "0" the same kind of list gets a group without a title.
    EXPECT_TRUE(ControlOf<QGroupBox>(plain, C::DetailGroup)->title().isEmpty());
}

TEST_F(EventDlgTest, CloseEscapeAndEventLogEndTheWindowAsTheCallerExpects)
{
    // A document event (its thumbnail is not fetched here), so that the check box is usable.
    const EventProperty property = MakeProperty(kMissingThumbnail, boost::none);
    {
        UI::EventDlg window(Snapshot(property));
        window.SetEntryManager(manager.get());
        window.show();
        // The read flag starts unset here. One click sets it, and closing keeps the new value.
        ControlOf<QAbstractButton>(window, C::ReadCheck)->click();  // also a check box: inverts the flag
        EXPECT_TRUE(window.ReadFlag());
        ControlOf<QPushButton>(window, C::Close)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_TRUE(window.ReadFlag());
    }
    {
        UI::EventDlg window(Snapshot(property));
        window.show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape ends the window as Accepted, just like Close, and does not mark it as left for
        // the log.
        QCoreApplication::sendEvent(&window, &escape);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_FALSE(window.IsLeftForLog());
    }
    {
        // The event-log button asks for the log at this event.
        UI::EventDlg window(Snapshot(property));
        window.SetEntryID(ID(4));
        window.SetEventID(ID(7));
        std::vector<std::pair<long, long>> asked;
        // Inside the slot the window must already be hidden, so the dialog ends before it asks for
        // the log. Its Rejected result sets this exit apart from Close and Escape.
        QObject::connect(&window, &UI::EventDlg::EventLogRequested, [&](const ID& entry, const ID& event) {
            asked.emplace_back(entry.GetValue(), event.GetValue());
            EXPECT_FALSE(window.isVisible()) << "the window ends first";
        });
        window.show();
        ControlOf<QPushButton>(window, C::EventLog)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
        EXPECT_TRUE(window.IsLeftForLog());
        EXPECT_EQ(asked, (std::vector<std::pair<long, long>>{{4, 7}}));
    }
}

TEST_F(EventDlgTest, LoginAndNoticeOpenTheMachinesPages)
{
    const EventProperty property = MakeProperty(boost::none, boost::none, L"0");
    UI::EventDlg window(Snapshot(property));
    window.show();
    ControlOf<QPushButton>(window, C::Login)->click();
    // The opener is called only after the click has returned, so the test processes events until
    // the address arrives.
    ASSERT_TRUE(WaitUntil([&] { return opener->Opened().size() == 1; }, std::chrono::seconds(5)));
    ControlOf<QPushButton>(window, C::Notice)->click();
    ASSERT_TRUE(WaitUntil([&] { return opener->Opened().size() == 2; }, std::chrono::seconds(5)));
    const auto opened = opener->Opened();
    ASSERT_EQ(opened.size(), 2u);
    // Both pages are on the simulated machine's HTTP port. Login sends only the account, while
    // Notice adds the document code and the notice field.
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(machine.HttpPort()) + L"/vozoz/norvane?";
    EXPECT_EQ(opened[0], base + L"NVF=3&UN=alice");
    EXPECT_EQ(opened[1], base + L"NVF=7&UN=alice&DC=0001&NTF=N1");
}

}  // namespace
}  // namespace EventWindowsTest

