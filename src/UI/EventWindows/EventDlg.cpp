/*
 * Shows one machine event from a snapshot as a fixed-size window that is built from a dialog-unit
 * template and resized to fit what the event carries. The texts, the entry's settings and the
 * layout are filled in once, just before the first show. The layout mode picks the thumbnail block
 * (1), the detail list (2) or neither (3); ApplyLayout then hides controls and shifts those below
 * upward by template measures. Document actions, page openings and the thumbnail download are
 * passed to EventDlgActions, which shares the Pimpl with this window. done() is the only way out:
 * the closing flag lets it run once, and it cancels every job before the dialog ends.
 */
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/DialogUnits.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"

#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "UI/EventWindows/DocumentWork.hpp"
#include "UI/EventWindows/EventDlgActions.hpp"
#include "UI/EventWindows/Thumbnail.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "QH/QuillhavenServer.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <vector>

namespace UI {

namespace {

namespace C = EventControl;

using Kind = ControlKind;
/// The window's own kind: the detail lines.
constexpr ControlKind DetailListKind = OwnKind(0);

// Template 134: 327 x 446 dialog units.
constexpr int TemplateWidth = 327;
constexpr int TemplateHeight = 446;

// Built once on first call as a function-local static. Each entry gives the control id, its kind,
// its rectangle in dialog units and a string number for its text; isValue and ApplyLayout go back
// to these same rectangles.
const std::vector<ControlSpec>& Template()
{
    static const std::vector<ControlSpec> controls = {
        {0, Kind::Group, {6, 0, 315, 28}, 0},
        {C::CountLabel, Kind::Static, {13, 12, 78, 8}, 210},
        {C::UnreadIcon, Kind::Icon, {103, 11, 8, 8}, 0},
        {C::UnreadCount, Kind::Static, {125, 12, 30, 8}, 0},
        {C::Login, Kind::Button, {165, 8, 72, 16}, 195},
        {C::EventLog, Kind::Button, {241, 8, 72, 16}, 183},
        {C::EventFrame, Kind::Group, {6, 30, 315, 383}, 0},
        {C::MachineLabel, Kind::Static, {13, 42, 78, 8}, 121},
        {C::Machine, Kind::Value, {103, 42, 204, 8}, 0},
        {C::UserLabel, Kind::Static, {13, 54, 78, 8}, 122},
        {C::User, Kind::Value, {103, 54, 204, 8}, 0},
        {C::EventLabel, Kind::Static, {13, 66, 78, 8}, 123},
        {C::Event, Kind::Value, {103, 66, 204, 8}, 0},
        {C::InfoLabel, Kind::Static, {13, 78, 78, 8}, 124},
        {C::Info, Kind::Value, {103, 78, 204, 8}, 0},
        {C::TimeLabel, Kind::Static, {13, 90, 78, 8}, 125},
        {C::Time, Kind::Value, {103, 90, 204, 8}, 0},
        {C::NoticeLabel, Kind::Static, {13, 102, 78, 8}, 241},
        {C::NoticeContent, Kind::Value, {103, 102, 204, 8}, 0},
        {C::DetailBlock, Kind::HiddenGroup, {6, 116, 315, 99}, 0},
        {C::DetailGroup, Kind::Group, {15, 116, 290, 96}, 0},
        {C::DetailList, DetailListKind, {25, 131, 270, 72}, 0},
        {C::ThumbnailBlock, Kind::HiddenGroup, {25, 217, 270, 150}, 0},
        {C::Picture, Kind::Picture, {31, 229, 15, 13}, 0},
        {C::Preview, Kind::Button, {13, 373, 72, 16}, 0},
        {C::Print, Kind::Button, {89, 373, 72, 16}, 0},
        {C::Save, Kind::Button, {165, 373, 72, 16}, 0},
        {C::Delete, Kind::Button, {241, 373, 72, 16}, 212},
        {C::ReadCheck, Kind::Check, {13, 397, 299, 10}, 206},
        {C::StatusFrame, Kind::Frame, {6, 413, 315, 29}, 0},
        {C::StatusPicture, Kind::Picture, {13, 423, 8, 8}, 0},
        {C::StatusLabel, Kind::Static, {25, 424, 78, 8}, 0},
        {C::StatusValue, Kind::Value, {103, 424, 30, 8}, 0},
        {C::Notice, Kind::Button, {140, 422, 97, 16}, 242},
        {C::Close, Kind::Button, {241, 422, 72, 16}, 192},
    };
    return controls;
}

// The controls that a failed thumbnail disables together.
const std::vector<int> DocumentControls = {C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck};
// Appended to every layout's moved list, so the bottom row always moves up by the same amount as
// the window shrinks.
const std::vector<int> LowerGroup = {C::Close, C::Notice, C::StatusPicture, C::StatusValue, C::StatusLabel,
                                     C::StatusFrame};
// Hidden in every layout; the JobStatus line takes this part of the bottom row instead.
const std::vector<int> StatusRow = {C::StatusFrame, C::StatusPicture, C::StatusLabel, C::StatusValue};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Returns a copy of the value, or of the fallback when the optional is empty.
std::wstring Or(const boost::optional<std::wstring>& value, const std::wstring& fallback)
{
    return value ? *value : fallback;
}

// What the window needs to know about the event's entry, read under the manager's lock.
struct EntryState {
    // These defaults stand for a missing entry or manager: no entry, no unread events, not
    // monitoring.
    bool exists = false;
    int unread = 0;
    bool monitoring = false;
    MonitoredEntry::Config config;
};

// A null manager or an unknown entry gives the defaults. Every read happens under one hold of the
// manager's lock, so the count, the monitoring state and the config copy all come from the same
// moment.
EntryState ReadEntryState(const MonitoredEntry::EntryManager* manager, const ID& entryID)
{
    EntryState state;
    if (!manager) return state;
    std::lock_guard lock(*manager);
    const auto& db = manager->GetDB();
    if (!db.Contains(entryID)) return state;
    const auto& entry = db.GetEntry(entryID);
    state.exists = true;
    state.unread = entry.ReadEventLog().CountUnread();
    state.monitoring = entry.IsMonitoring();
    state.config = entry.GetProperty().GetConfig();
    return state;
}

}  // namespace

// Converts dialog units to pixels with the window's current font, so every size follows that font.
QRect EventDlg::MapDialogRect(const QRect& units) const { return MapDialogUnits(font(), units); }

EventDlg::EventDlg(std::shared_ptr<const MachineEvent::Event> snapshot, QWidget* parent)
    : QDialog(parent), pimpl(std::make_shared<Pimpl>())
{
    pimpl->dialog = this;
    pimpl->snapshot = std::move(snapshot);
    setObjectName(QStringLiteral("134"));
    setWindowTitle(Q(LoadString(117)));
    setWindowIcon(Icon(IconId::Application));
    // A window of its own in the task bar, with the close box but no help button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Buttons keep the template's rectangles: the layout moves them by whole rows.
    BuiltControls built = BuildControls(*this, Template(), ButtonSize::Template, [](const ControlSpec&, QWidget& window) {
        // The factory for the window's own kind. Sorting is on, so the detail lines appear in
        // sorted order and not in the order they were added.
        auto* list = new QListWidget(&window);
        list->setSortingEnabled(true);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return list;
    });
    // The template rectangles in units are kept, so each ApplyLayout works from the originals and
    // repeated layouts never add their shifts together.
    pimpl->controls = std::move(built.controls);
    pimpl->templateRects = std::move(built.units);
    // Return presses the button that has the focus; elsewhere it is Close.
    for (auto [id, control] : pimpl->controls)
        if (auto* button = qobject_cast<QPushButton*>(control)) button->setAutoDefault(true);
    // Return falls to Close when no button has the focus.
    if (auto* close = qobject_cast<QPushButton*>(Control(C::Close))) close->setDefault(true);
    // What a request waits for shows on the bottom row, left of the buttons.
    pimpl->status = new JobStatus(this);
    // Images and lists say what they are to a screen reader.
    Control(C::Picture)->setAccessibleName(TableText(StringId::ThumbnailName));
    Control(C::DetailList)->setAccessibleName(TableText(1137));
    // The full template size; ApplyLayout shrinks the height once the event's content is known.
    const QRect size = MapDialogRect(QRect(0, 0, TemplateWidth, TemplateHeight));
    setFixedSize(size.width(), size.height());

    // Each id must be a QAbstractButton; the read check box is one, so its clicked signal reaches
    // OnReadCheck.
    auto connectButton = [this](int id, void (EventDlg::*handler)()) {
        connect(static_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this, handler);
    };
    connectButton(C::Preview, &EventDlg::OnPreview);
    connectButton(C::Print, &EventDlg::OnPrint);
    connectButton(C::Save, &EventDlg::OnSave);
    connectButton(C::Login, &EventDlg::OnLogin);
    connectButton(C::EventLog, &EventDlg::OnEventLog);
    connectButton(C::Delete, &EventDlg::OnDelete);
    connectButton(C::ReadCheck, &EventDlg::OnReadCheck);
    connectButton(C::Notice, &EventDlg::OnNotice);
    connectButton(C::Close, &EventDlg::OnOK);
}

// The window's jobs are its children: they are killed with it.
EventDlg::~EventDlg() { EventDlgActions::CancelAll(*this, *pimpl); }

// These must be set before the first show, because OnInitDialog reads the manager and the entry ID
// at that point.
void EventDlg::SetEntryManager(MonitoredEntry::EntryManager* manager) { pimpl->entryManager = manager; }
void EventDlg::SetEntryID(const ID& id) { pimpl->entryID = id; }
void EventDlg::SetEventID(const ID& id) { pimpl->eventID = id; }
const ID& EventDlg::GetEntryID() const { return pimpl->entryID; }
const ID& EventDlg::GetEventID() const { return pimpl->eventID; }
const MachineEvent::Event& EventDlg::GetSnapshot() const { return *pimpl->snapshot; }
bool EventDlg::IsLeftForLog() const { return pimpl->leftForLog; }
bool EventDlg::IsClosedByTimer() const { return pimpl->closedByTimer; }
int EventDlg::LayoutMode() const { return pimpl->layoutMode; }
int EventDlg::EraseTime() const { return pimpl->eraseTime; }
bool EventDlg::ReadFlag() const { return pimpl->readFlag; }
QWidget* EventDlg::Control(int id) const { return pimpl->Control(id); }
JobStatus& EventDlg::Status() const { return *pimpl->status; }
// Null unless a document action runs; EventDlgActions sets and clears it.
Job* EventDlg::DocumentJob() const { return pimpl->documentJob; }
bool EventDlg::ThumbnailPending() const { return pimpl->thumbnailJob != nullptr; }
void EventDlg::SetClosedByTimer() { pimpl->closedByTimer = true; }

// Uses no window state. Any std::exception becomes the failed flag; with no thumbnail address the
// image stays null and failed stays false.
EventDlg::Thumbnail EventDlg::FetchThumbnail(const MachineEvent::Event& snapshot)
{
    Thumbnail thumbnail;
    try {
        thumbnail.image = DocumentWork::Thumbnail(snapshot);
    } catch (const std::exception&) {
        // Told in place of the picture.
        thumbnail.failed = true;
    }
    return thumbnail;
}

// Only stores the result; nothing is drawn until ShowThumbnail runs.
void EventDlg::SetThumbnail(Thumbnail thumbnail)
{
    pimpl->thumbnail = std::move(thumbnail.image);
    pimpl->thumbnailFailed = thumbnail.failed;
}

void EventDlg::LoadThumbnail() { EventDlgActions::LoadThumbnail(*this, *pimpl); }

// OnInitDialog runs only for the first show, before the window appears, so later hide/show cycles
// keep the texts and layout as they are.
void EventDlg::setVisible(bool visible)
{
    if (visible && !pimpl->initialized) {
        pimpl->initialized = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void EventDlg::OnInitDialog()
{
    const auto& snapshot = *pimpl->snapshot;
    const auto& property = snapshot.GetProperty();
    static const std::wstring none;

    // Texts. The document buttons are named only where there is a document to act on.
    // Values come from the machine and may be longer than their line: they end in "…".
    auto isValue = [](int id) {
        for (const auto& item : Template())
            if (item.id == id) return item.kind == Kind::Value;
        return false;
    };
    auto setText = [this, isValue](int id, const QString& text) {
        QWidget* widget = Control(id);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (isValue(id)) SetElidedText(label, text);
            else label->setText(text);
        }
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
    };
    // A machine without a name shows its host, and a user without a name shows its ID.
    const auto& mfpName = snapshot.GetMFP().GetName();
    setText(C::Machine, Q(mfpName ? *mfpName : snapshot.GetMFP().GetHost()));
    const auto& userName = snapshot.GetUser().GetName();
    setText(C::User, Q(userName ? *userName : snapshot.GetUser().GetID()));
    setText(C::Event, Q(property.GetCategory()));
    setText(C::Info, Q(property.GetInfo()));
    setText(C::Time, Q(property.GetTime().ToDisplayText()));
    // A missing notify counts as "-1": the notice content and status fields then keep no text.
    const std::wstring notify = Or(property.GetNotify(), L"-1");
    if (notify != L"-1") {
        setText(C::NoticeContent, Q(Or(property.GetContent(), none)));
        setText(C::StatusLabel, Q(LoadString(251)));
        setText(C::StatusValue, Q(Or(property.GetStatus(), none)));
    }
    // The detail group gets a title only when both properties are exactly "1".
    if (property.GetCategorytype() == "1" && property.GetDescriptionview() == "1")
        setText(C::DetailGroup, Q(LoadString(1137)));
    // The document buttons get their labels only when the event has a thumbnail address.
    if (property.GetThumbNailURL()) {
        setText(C::Preview, Q(LoadString(166)));
        setText(C::Print, Q(LoadString(167)));
        setText(C::Save, Q(LoadString(172)));
    }

    // Header and the entry's settings.
    const EntryState entry = ReadEntryState(pimpl->entryManager, pimpl->entryID);
    pimpl->unreadCount = entry.unread;
    auto* icon = static_cast<QLabel*>(Control(C::UnreadIcon));
    icon->setPixmap(Icon(entry.unread > 0 ? IconId::UnreadMark : IconId::NoUnreadMark).pixmap(icon->size()));
    icon->setAccessibleName(TableText(entry.unread > 0 ? StringId::HasUnread : StringId::NoUnread));
    auto* count = static_cast<QLabel*>(Control(C::UnreadCount));
    // The number is followed by string 211; for example, 3 unread events give "3" plus that text,
    // shown in bold.
    count->setText(QString::number(entry.unread) + Q(LoadString(211)));
    QFont countFont = font();
    if (entry.unread > 0) countFont.setWeight(QFont::Bold);
    count->setFont(countFont);
    // Without an entry, the Pimpl's defaults stay in force for the erase time, the read flag,
    // delete confirmation and the thumbnail setting. The Login button is hidden only for an
    // existing entry that is not monitored.
    if (entry.exists) {
        if (!entry.monitoring) Control(C::Login)->hide();
        pimpl->eraseTime = entry.config.GetEraseTime();
        pimpl->readFlag = entry.config.GetEventRead();
        pimpl->deleteConfirmation = entry.config.GetDeleteMsg();
        pimpl->thumbnailHiddenSetting = entry.config.GetThumbnailHidden();
        pimpl->leftForLog = false;
    }
    static_cast<QCheckBox*>(Control(C::ReadCheck))->setChecked(pimpl->readFlag);

    // Layout.
    pimpl->layoutMode = property.GetThumbNailURL() ? 1 : property.GetDetailList() ? 2 : 3;
    ApplyLayout();

    // Thumbnail or the failure text (a thumbnail still coming shows when it comes), then
    // the detail lines.
    if (!pimpl->thumbnailJob) ShowThumbnail();
    if (const auto& details = property.GetDetailList()) {
        auto* list = static_cast<QListWidget*>(Control(C::DetailList));
        list->clear();
        for (const auto& line : DetailLines(*details)) list->addItem(Q(line));
    }
}

// Can run more than once: every position is taken again from the template rectangles, and `by` is
// the number of units the lower part moves up.
void EventDlg::ApplyLayout()
{
    const auto& property = pimpl->snapshot->GetProperty();
    auto hide = [this](std::initializer_list<int> ids) {
        for (int id : ids) Control(id)->hide();
    };
    auto disable = [this](std::initializer_list<int> ids) {
        for (int id : ids) Control(id)->setEnabled(false);
    };

    const std::wstring notify = Or(property.GetNotify(), L"-1");
    // "-1" hides the Notice button with its label and content; any value other than "1" hides only
    // the label and content.
    if (notify == L"-1") hide({C::Notice, C::NoticeLabel, C::NoticeContent});
    else if (notify != L"1") hide({C::NoticeLabel, C::NoticeContent});
    for (int id : StatusRow) Control(id)->hide();

    // Template measures: L the detail block's height, T from the thumbnail block's top
    // to the event frame's bottom, B from the document buttons' top to the check box's bottom.
    const auto& r = pimpl->templateRects;
    const int L = r.at(C::DetailBlock).height();
    const int frameBottom = r.at(C::EventFrame).y() + r.at(C::EventFrame).height();
    const int thumbnailTop = r.at(C::ThumbnailBlock).y();
    const int T = frameBottom - thumbnailTop;
    const int B = r.at(C::ReadCheck).y() + r.at(C::ReadCheck).height() - r.at(C::Preview).y();

    std::vector<int> moved;
    int by = 0;
    int newFrameBottom = frameBottom;
    switch (pimpl->layoutMode) {
    case 1: {
        hide({C::DetailBlock, C::DetailGroup, C::DetailList});
        disable({C::DetailList});
        // The thumbnail stays hidden only when it has not failed, because the failure text needs
        // the block.
        const bool thumbnailHidden = pimpl->thumbnailHiddenSetting && !pimpl->thumbnailFailed;
        if (thumbnailHidden) {
            hide({C::ThumbnailBlock, C::Picture});
            moved = {C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck};
            by = L + T - B;
            newFrameBottom = thumbnailTop + B - L;
        } else {
            // Shown again when a thumbnail that was to stay hidden failed after all.
            Control(C::Picture)->setVisible(true);
            moved = {C::ThumbnailBlock, C::Picture, C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck};
            by = L;
            newFrameBottom = frameBottom - L;
        }
        break;
    }
    case 2:
        hide({C::ThumbnailBlock, C::Picture, C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck});
        disable({C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck});
        by = T;
        newFrameBottom = thumbnailTop;
        break;
    default:
        hide({C::ThumbnailBlock, C::Picture, C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck,
              C::DetailBlock, C::DetailGroup, C::DetailList});
        disable({C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck, C::DetailList});
        moved = {C::Picture, C::Preview, C::Print, C::Save, C::Delete, C::ReadCheck};
        by = L + T;
        newFrameBottom = frameBottom - L - T;
        break;
    }
    moved.insert(moved.end(), LowerGroup.begin(), LowerGroup.end());
    for (int id : moved) {
        const QRect units = r.at(id).translated(0, -by);
        Control(id)->setGeometry(MapDialogRect(units));
    }
    QRect frame = r.at(C::EventFrame);
    // QRect's bottom is inclusive (top + height − 1), so the frame ends just before
    // newFrameBottom.
    frame.setBottom(newFrameBottom - 1);
    Control(C::EventFrame)->setGeometry(MapDialogRect(frame));
    // For example, mode 1 with the thumbnail shown gives a height of 446 − 99 = 347 units.
    const QRect size = MapDialogRect(QRect(0, 0, TemplateWidth, TemplateHeight - by));
    setFixedSize(size.width(), size.height());

    // The busy line takes the bottom row up to the first button shown there.
    const QRect close = r.at(C::Close).translated(0, -by);
    // With Notice hidden, the line spans 241 − 4 − 6 = 231 units; with it shown, 140 − 4 − 6 = 130
    // units. Notice never moves sideways, so its template left edge still applies.
    const int buttonsLeft = Control(C::Notice)->isHidden() ? close.left() : r.at(C::Notice).left();
    const QRect line(r.at(C::StatusFrame).left(), close.top(), buttonsLeft - 4 - r.at(C::StatusFrame).left(),
                     close.height());
    pimpl->status->setGeometry(MapDialogRect(line));
}

// Without an image nothing happens. The picture is scaled to the thumbnail block and centred on
// it, so the label's size follows the scaled image.
void EventDlg::PlaceThumbnail()
{
    if (!pimpl->thumbnail) return;
    const QRect frame = Control(C::ThumbnailBlock)->geometry();
    const QImage scaled = ScaleThumbnail(pimpl->thumbnail->GetBytes(), frame.size());
    if (scaled.isNull()) return;  // not a picture: nothing is shown
    auto* picture = static_cast<QLabel*>(Control(C::Picture));
    picture->setPixmap(QPixmap::fromImage(scaled));
    QRect placed(QPoint(0, 0), scaled.size());
    placed.moveCenter(frame.center());
    picture->setGeometry(placed);
}

// The label keeps its height but takes the measured width of the text, so the text sits centred in
// the thumbnail block.
void EventDlg::ShowThumbnailFailure()
{
    for (int id : DocumentControls) Control(id)->setEnabled(false);
    auto* picture = static_cast<QLabel*>(Control(C::Picture));
    const QString text = Q(LoadString(215));
    picture->setPixmap(QPixmap());
    picture->setFont(font());
    picture->setText(text);
    const int width = QFontMetrics(picture->font()).horizontalAdvance(text);
    QRect placed(0, 0, width, picture->height());
    placed.moveCenter(Control(C::ThumbnailBlock)->geometry().center());
    picture->setGeometry(placed);
}

// Called from OnInitDialog and from the thumbnail job's handler, so either may come first.
void EventDlg::ShowThumbnail()
{
    if (pimpl->thumbnailFailed) {
        // A thumbnail that was to stay hidden failed: the failure text needs its block.
        if (pimpl->layoutMode == 1 && pimpl->thumbnailHiddenSetting && Control(C::Picture)->isHidden()) ApplyLayout();
        ShowThumbnailFailure();
    } else if (pimpl->snapshot->GetProperty().GetThumbNailURL()) {
        PlaceThumbnail();
    }
}

void EventDlg::OnLogin()
{
    // The lambda holds its own copy of the user, because it runs as a job after this call returns.
    EventDlgActions::OpenPage(*this, *pimpl, C::Login, [user = pimpl->snapshot->GetUser()](QuillhavenServer& server) {
        return server.OpenInBrowser(user, QuillhavenServer::LoginPage);
    });
}

void EventDlg::OnNotice()
{
    const auto& property = pimpl->snapshot->GetProperty();
    static const std::wstring none;
    // A missing document or notice ID is passed as an empty string.
    EventDlgActions::OpenPage(*this, *pimpl, C::Notice,
                              [user = pimpl->snapshot->GetUser(), code = Or(property.GetDocID(), none),
                               notice = Or(property.GetNotifyId(), none)](QuillhavenServer& server) {
                                  return server.OpenInBrowser(user, code, notice);
                              });
}

void EventDlg::OnEventLog()
{
    // Whoever shows the event log (the main window, the viewer itself) opens it at
    // this event; the window then ends with Cancel.
    pimpl->leftForLog = true;
    const ID entry = pimpl->entryID;
    const ID event = pimpl->eventID;
    done(QDialog::Rejected);
    emit EventLogRequested(entry, event);
}

// Keeps readFlag in step with the check box for the actions and for reject, which does not read
// the box.
void EventDlg::OnReadCheck() { pimpl->readFlag = !pimpl->readFlag; }

void EventDlg::OnPreview() { StartAction(DocumentAction::Preview); }
void EventDlg::OnPrint() { StartAction(DocumentAction::Print); }
void EventDlg::OnSave() { StartAction(DocumentAction::Save); }

// Keyboard or direct calls reach here too; the action starts only while its button is shown and
// enabled.
void EventDlg::StartAction(DocumentAction action)
{
    // Only what the window offers: its button is there and usable.
    const int button = action == DocumentAction::Preview ? C::Preview : action == DocumentAction::Print ? C::Print : C::Save;
    QWidget* control = Control(button);
    if (!control || !control->isVisible() || !control->isEnabled()) return;
    switch (action) {
    case DocumentAction::Preview:
        EventDlgActions::Preview(*this, *pimpl);
        break;
    case DocumentAction::Print:
        EventDlgActions::Print(*this, *pimpl);
        break;
    case DocumentAction::Save:
        EventDlgActions::Save(*this, *pimpl);
        break;
    }
}
void EventDlg::OnDelete() { EventDlgActions::Delete(*this, *pimpl); }

void EventDlg::OnOK()
{
    // After done has started, a second OK does nothing.
    if (pimpl->closing) return;
    // A window closed by the timer ends Rejected and does not take the check box state.
    if (pimpl->closedByTimer) {
        done(QDialog::Rejected);
        return;
    }
    pimpl->readFlag = static_cast<QCheckBox*>(Control(C::ReadCheck))->isChecked();
    done(QDialog::Accepted);
}

// Escape, the close box and a close request all end the window with OK, also while a
// request runs: what the window asked of the machine is cancelled.
void EventDlg::reject()
{
    // Ends Accepted with the readFlag that OnReadCheck kept, without reading the check box again.
    if (pimpl->closing) return;
    done(QDialog::Accepted);
}

void EventDlg::done(int result)
{
    // The flag is set before CancelAll, so any close that arrives from the killed jobs' handlers,
    // or a second request, returns here.
    if (pimpl->closing) return;
    pimpl->closing = true;
    EventDlgActions::CancelAll(*this, *pimpl);
    QDialog::done(result);
}

void EventDlg::closeEvent(QCloseEvent* event)
{
    // The close box ends the window the way Escape does; the window itself decides.
    event->ignore();
    reject();
}

void EventDlg::RequestClose()
{
    // Posted, so it can be called from any thread; reject runs later on the GUI thread.
    GuiThread::Post(this, [this] { reject(); });
}

}  // namespace UI
