#include "Norvane/UI/EventWindows/EventLogDlg.hpp"

#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Norvane/UI/Window/DialogUnits.hpp"
#include "UI/EventWindows/DocumentWork.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Window/Placement.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"

#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "Monitoring/Signal.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/TimeoutTable.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cwchar>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace UI {

namespace C = EventLogControl;
using MonitoredEntry::EntryManager;

namespace {

constexpr int TemplateWidth = 580;
// The template's 254 and a row below its buttons for the busy line.
constexpr int TemplateHeight = 272;
const QRect StatusLine(6, 256, 567, 14);
constexpr int NoticeTimerMs = 100;

using Kind = ControlKind;
// The viewer's own kinds: its three lists and the big notices summary.
namespace Own {
constexpr ControlKind EntryList = OwnKind(0);
constexpr ControlKind EventList = OwnKind(1);
constexpr ControlKind NoticeList = OwnKind(2);
constexpr ControlKind Summary = OwnKind(3);
}  // namespace Own

const std::array<ControlSpec, 17> Template = {{
    {C::EntryList, Own::EntryList, {6, 6, 190, 216}, 0},
    {0, Kind::Group, {204, 3, 371, 36}, 0},
    {C::MachineLabel, Kind::Static, {210, 12, 78, 8}, 121},
    {C::MachineName, Kind::Value, {294, 15, 171, 8}, 0},
    {C::UserLabel, Kind::Static, {210, 24, 78, 8}, 122},
    {C::UserName, Kind::Value, {294, 24, 169, 8}, 0},
    {C::Login, Kind::Button, {469, 10, 104, 27}, 195},
    {C::ConfirmAll, Kind::Button, {429, 40, 72, 27}, 196},
    {C::CheckNow, Kind::Button, {501, 40, 72, 27}, 186},
    {C::EventList, Own::EventList, {202, 69, 371, 153}, 0},
    {C::NoticePage, Kind::Button, {469, 10, 104, 27}, 270},
    {C::Summary, Own::Summary, {205, 46, 368, 17}, 0},
    {C::NoticeList, Own::NoticeList, {202, 69, 371, 153}, 0},
    {C::CompleteAll, Kind::Button, {172, 225, 147, 27}, 272},
    {C::CompleteSelected, Kind::Button, {327, 225, 147, 27}, 271},
    {C::SwitchView, Kind::Button, {7, 225, 97, 27}, 273},
    {C::Close, Kind::Button, {498, 225, 72, 27}, 192},
}};

constexpr int EventViewOnly[] = {C::EventList, C::ConfirmAll, C::CheckNow, C::Login};
constexpr int NoticeViewOnly[] = {C::NoticeList, C::NoticePage, C::CompleteSelected, C::CompleteAll, C::Summary};

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

/// A date-time text of the lists read as "yyyy/mm/dd hh:mm:ss"; missing fields are 0.
std::array<int, 6> ReadTime(const std::wstring& text)
{
    std::array<int, 6> fields{};
    std::swscanf(text.c_str(), L"%04d/%02d/%02d %02d:%02d:%02d", &fields[0], &fields[1], &fields[2], &fields[3],
                 &fields[4], &fields[5]);
    return fields;
}

int Today()
{
    const QDate today = QDate::currentDate();
    return MachineEvent::NoticeFlags::PackDate(today.year(), today.month(), today.day());
}

/// One row of the notices list, in the list's column order.
using NoticeRow = std::array<std::wstring, 6>;

/// Today's notices from the event rows' notice texts, in the rows' order: the latest
/// event of each notice ID, without completed notices and without active notices due
/// on another day than `today`, ordered by notify date.
std::vector<NoticeRow> SelectNotices(std::vector<NoticeRow> rows, int today)
{
    std::vector<bool> superseded(rows.size(), false);
    for (std::size_t a = 0; a < rows.size(); ++a)
        for (std::size_t b = 0; b < rows.size() && !superseded[a]; ++b)
            if (a != b && rows[a][NoticeColumn::NotifyId] == rows[b][NoticeColumn::NotifyId] &&
                ReadTime(rows[a][NoticeColumn::Time]) < ReadTime(rows[b][NoticeColumn::Time]))
                superseded[a] = true;

    const std::wstring completed = LoadString(244);
    const std::wstring active = LoadString(243);
    std::vector<NoticeRow> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (superseded[i]) continue;
        const NoticeRow& row = rows[i];
        if (row[NoticeColumn::Status] == completed) continue;
        if (row[NoticeColumn::Status] == active) {
            const auto date = ReadTime(row[NoticeColumn::NotifyDate]);
            if (MachineEvent::NoticeFlags::PackDate(date[0], date[1], date[2]) != today) continue;
        }
        kept.push_back(row);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const NoticeRow& a, const NoticeRow& b) {
        return QString::compare(Q(a[NoticeColumn::NotifyDate]), Q(b[NoticeColumn::NotifyDate]), Qt::CaseInsensitive) < 0;
    });
    return kept;
}


}  // namespace

struct EventLogDlg::Pimpl {
    std::shared_ptr<EntryManager> manager;
    Monitor::EventSignalObserver* monitors = nullptr;
    EntryListSource entrySource;
    EventListSource eventSource;
    EntryListCtrl* entryList = nullptr;
    EventListCtrl* eventList = nullptr;
    QTreeWidget* noticeList = nullptr;
    QLabel* summary = nullptr;
    std::map<int, QWidget*> controls;
    QTimer* timer = nullptr;
    JobStatus* status = nullptr;
    QPointer<Job> noticeJob;    // notices being completed
    QPointer<EventDlg> details;  // the details window opened from here

    std::optional<ID> selectedEntry;
    bool noticeView = false;
    int noticeCount = 0;
    int overdueCount = 0;
    bool updating = false;  // the dialog itself changes the entry list's selection

    explicit Pimpl(std::shared_ptr<EntryManager> m) : manager(std::move(m)), entrySource(*manager), eventSource(*manager)
    {
    }

    QPushButton* Button(int id) const { return static_cast<QPushButton*>(controls.at(id)); }
    void Enable(int id, bool on) const
    {
        // A button that shows its request running stays as it is until the request ends.
        QWidget* control = controls.at(id);
        if (!control->property("busy").toBool()) control->setEnabled(on);
    }
};

namespace {

// The row data of the notices list beyond its texts.
constexpr int EntryRole = Qt::UserRole + 1;

// Runs a handler; a failure is told over the viewer and goes no further.
template <class Handler>
void Guarded(QWidget* window, const char* action, Handler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportHandlerFailure(window, action, error);
    }
}

// The lists answer the window system cell by cell; a failure there is told, once per
// box, and the list goes on.
VirtualList::ListView::ErrorHandler ToldOver(QWidget* window)
{
    return [window](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            ReportHandlerFailure(window, "event log list", error);
        } catch (...) {
        }
    };
}

// A list that gets the keyboard focus selects its current row (the first one where
// none is current): the buttons that act on a row are usable at once.
void SelectCurrentRow(QAbstractItemView& list)
{
    if (!list.model() || list.model()->rowCount() == 0 || list.selectionModel()->hasSelection()) return;
    QModelIndex current = list.currentIndex();
    if (!current.isValid()) current = list.model()->index(0, 0);
    list.selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The notices to complete and where each goes.
struct NoticeRequest {
    ID entry;
    MonitoredEntry::MFP mfp;
    MonitoredEntry::User user;
    std::wstring docId;
    std::wstring notifyId;
};

}  // namespace

EventLogDlg::EventLogDlg(std::shared_ptr<EntryManager> manager, Monitor::EventSignalObserver* monitors,
                         QWidget* parent)
    : View<QDialog>(parent), pimpl(std::make_unique<Pimpl>(std::move(manager)))
{
    Pimpl& p = *pimpl;
    p.monitors = monitors;
    setObjectName(QStringLiteral("135"));
    setWindowTitle(Q(LoadString(155)));
    setWindowIcon(Icon(IconId::Application));
    // A window of its own in the task bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    p.controls = BuildControls(*this, Template, ButtonSize::Natural, [&p](const ControlSpec& item, QWidget& window) -> QWidget* {
        if (item.kind == Own::EntryList) return p.entryList = new EntryListCtrl(&window);
        if (item.kind == Own::EventList) return p.eventList = new EventListCtrl(&window);
        if (item.kind == Own::NoticeList) {
            auto* list = new QTreeWidget(&window);
            list->setRootIsDecorated(false);
            list->setItemsExpandable(false);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setUniformRowHeights(true);
            list->header()->setStretchLastSection(false);
            list->header()->setMinimumSectionSize(0);
            return p.noticeList = list;
        }
        if (item.kind != Own::Summary) return nullptr;
        auto* label = NewControl<QLabel>(&window);
        label->setAlignment(Qt::AlignCenter);
        QFont bold = window.font();
        bold.setWeight(QFont::Bold);
        bold.setPixelSize(20);
        label->setFont(bold);
        return p.summary = label;
    }).controls;
    // Return presses the button that has the focus; elsewhere it is Close.
    for (auto [id, control] : p.controls)
        if (auto* button = qobject_cast<QPushButton*>(control)) button->setAutoDefault(true);
    p.Button(C::Close)->setDefault(true);
    const QRect size = MapDialogUnits(font(), QRect(0, 0, TemplateWidth, TemplateHeight));
    resize(size.size());
    p.status = new JobStatus(this);
    p.status->setGeometry(MapDialogUnits(font(), StatusLine));

    // The lists and their columns.
    p.entryList->SetSource(&p.entrySource);
    p.entryList->AddColumns(*p.manager, {"UnreadIconColumn", "MFPNameColumn", "StatusColumn"},
                            VirtualList::ColumnWidths(111));
    p.entryList->SetSortColumn(0);
    p.eventList->SetSource(&p.eventSource);
    p.eventList->AddColumns(*p.manager, VirtualList::ColumnWidths(127));
    p.eventList->SetSortColumn(EventColumn::Time);
    p.entryList->SetErrorHandler(ToldOver(this));
    p.eventList->SetErrorHandler(ToldOver(this));
    p.entryList->setAccessibleName(TableText(StringId::ViewerEntryListName));
    p.eventList->setAccessibleName(TableText(StringId::EventListName));
    p.noticeList->setAccessibleName(TableText(220));
    for (QWidget* list : {static_cast<QWidget*>(p.entryList), static_cast<QWidget*>(p.eventList),
                          static_cast<QWidget*>(p.noticeList)})
        list->installEventFilter(this);

    connect(p.entryList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (pimpl->updating) return;
        Guarded(this, "entry choice", [this] {
            pimpl->noticeList->clearSelection();
            SelectionUpdate();
            CountNotices();
        });
    });
    connect(p.eventList, &QAbstractItemView::doubleClicked, this, [this] { Guarded(this, "open event", [this] { OpenEvent(); }); });
    auto onClick = [this](int id, const char* action, void (EventLogDlg::*handler)()) {
        connect(pimpl->Button(id), &QPushButton::clicked, this, [this, action, handler] {
            Guarded(this, action, [this, handler] { (this->*handler)(); });
        });
    };
    onClick(C::CheckNow, "check now", &EventLogDlg::CheckNow);
    onClick(C::Login, "login page", &EventLogDlg::OpenLoginPage);
    onClick(C::ConfirmAll, "confirm all", &EventLogDlg::ConfirmAll);
    onClick(C::NoticePage, "notice page", &EventLogDlg::OpenNoticePage);
    onClick(C::CompleteSelected, "complete notice", &EventLogDlg::CompleteSelectedNotice);
    onClick(C::CompleteAll, "complete notices", &EventLogDlg::CompleteAllNotices);
    connect(p.Button(C::SwitchView), &QPushButton::clicked, this, [this] {
        Guarded(this, "switch view", [this] {
            const bool toNotices = !pimpl->noticeView;
            SwitchView(toNotices);
            MachineEvent::GetNoticeFlags().openInNoticeView = toNotices;
        });
    });
    connect(p.Button(C::Close), &QPushButton::clicked, this, &QDialog::accept);

    pimpl->updating = true;
    p.entryList->Refresh();
    pimpl->updating = false;

    QStringList headers;
    for (unsigned id : {251u, 252u, 253u, 255u, 254u, 256u}) headers << Q(LoadString(id));
    p.noticeList->setHeaderLabels(headers);
    const std::vector<int> widths = VirtualList::ColumnWidths(260);
    for (int column = 0; column < p.noticeList->columnCount(); ++column) {
        const int width = static_cast<std::size_t>(column) < widths.size() ? widths[column] : 0;
        p.noticeList->header()->resizeSection(column, std::max(width, 0));
        // The columns without width carry the values a completion sends.
        p.noticeList->setColumnHidden(column, width <= 0);
    }
    connect(p.noticeList, &QTreeWidget::itemSelectionChanged, this, [this] { CountNotices(); });

    SelectionUpdate();
    SwitchView(false);

    p.timer = new QTimer(this);
    connect(p.timer, &QTimer::timeout, this, [this] { Guarded(this, "notice display", [this] { NoticeDisplay(); }); });
    p.timer->start(NoticeTimerMs);

    CountNotices();
    AttachView(p.manager);
}

EventLogDlg::~EventLogDlg()
{
    // No change notice may be queued for a viewer that is going.
    DetachView();
}

QWidget* EventLogDlg::Control(int id) const
{
    const auto found = pimpl->controls.find(id);
    return found == pimpl->controls.end() ? nullptr : found->second;
}

EntryListCtrl& EventLogDlg::EntryList() const { return *pimpl->entryList; }
EventListCtrl& EventLogDlg::EventList() const { return *pimpl->eventList; }
QTreeWidget& EventLogDlg::NoticeList() const { return *pimpl->noticeList; }
JobStatus& EventLogDlg::Status() const { return *pimpl->status; }
EventDlg* EventLogDlg::OpenDetails() const { return pimpl->details; }
std::optional<ID> EventLogDlg::SelectedEntry() const { return pimpl->selectedEntry; }
bool EventLogDlg::IsNoticeView() const { return pimpl->noticeView; }
int EventLogDlg::NoticeCount() const { return pimpl->noticeCount; }
int EventLogDlg::OverdueCount() const { return pimpl->overdueCount; }

std::optional<ID> EventLogDlg::NoticeEntry(const QTreeWidgetItem& row)
{
    const QVariant entry = row.data(0, EntryRole);
    if (!entry.isValid()) return std::nullopt;
    return ID(entry.value<long>());
}

void EventLogDlg::done(int result)
{
    QDialog::done(result);
    deleteLater();
}

bool EventLogDlg::eventFilter(QObject* watched, QEvent* event)
{
    Pimpl& p = *pimpl;
    if (event->type() == QEvent::FocusIn) {
        auto* list = qobject_cast<QAbstractItemView*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A click selects the row it lands on by itself.
        if (list && reason != Qt::MouseFocusReason) Guarded(this, "list focus", [list] { SelectCurrentRow(*list); });
    } else if (event->type() == QEvent::KeyPress && watched == p.eventList) {
        // Enter or Space on an event row opens its details (Return is not the dialog's).
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            Guarded(this, "open event", [this] { OpenEvent(); });
            return true;
        default:
            break;
        }
    }
    return View<QDialog>::eventFilter(watched, event);
}

void EventLogDlg::OnUpdate()
{
    pimpl->updating = true;
    try {
        pimpl->entryList->Refresh();
    } catch (...) {
        pimpl->updating = false;
        throw;
    }
    pimpl->updating = false;
    SelectionUpdate();
}

void EventLogDlg::SelectionUpdate()
{
    Pimpl& p = *pimpl;
    std::optional<ID> selected = p.entryList->SelectedKey();
    if (!selected) {
        std::size_t count = 0;
        {
            std::lock_guard lock(*p.manager);
            count = p.manager->GetDB().Count();
        }
        const auto keys = p.entryList->Keys();
        if (count == 1 && !keys->empty()) {
            // The only entry is shown without being chosen.
            selected = keys->front();
            p.updating = true;
            p.entryList->AdjustSelectedItem(*selected, *keys);
            p.updating = false;
            // A hidden viewer (made for the notice display) moves no focus about.
            if (isVisible()) p.entryList->setFocus();
        }
    }

    std::optional<std::wstring> machineName, userName;
    if (selected) {
        std::lock_guard lock(*p.manager);
        const auto& db = p.manager->GetDB();
        // An entry that went is not shown as selected; everything stays as it was.
        if (!db.Contains(*selected)) return;
        const auto& entry = db.GetEntry(*selected);
        const auto& property = entry.GetProperty();
        p.Enable(C::CheckNow, entry.IsMonitoring());
        p.Enable(C::Login, entry.IsMonitoring());
        p.Enable(C::ConfirmAll, entry.ReadEventLog().CountUnread() > 0);
        const auto& mfp = property.GetMFP();
        machineName = mfp.GetName() ? *mfp.GetName() : mfp.GetHost();
        const auto& user = property.GetUser();
        userName = user.GetName() ? *user.GetName() : user.GetID();
    } else {
        p.Enable(C::CheckNow, false);
        p.Enable(C::Login, false);
        p.Enable(C::ConfirmAll, false);
    }
    p.selectedEntry = selected;
    SetElidedText(static_cast<QLabel*>(p.controls.at(C::MachineName)), Q(machineName.value_or(std::wstring())));
    SetElidedText(static_cast<QLabel*>(p.controls.at(C::UserName)), Q(userName.value_or(std::wstring())));

    // Unchanged rows are only drawn again; another set of events is listed anew.
    p.eventSource.SetEntry(selected);
    auto shown = *p.eventList->Keys();
    std::shared_ptr<EventListSource::container_type> current;
    {
        VirtualList::ScopedLock<EventListSource> lock(p.eventSource);
        current = p.eventSource.Keys();
    }
    std::sort(shown.begin(), shown.end());
    std::sort(current->begin(), current->end());
    if (shown == *current)
        p.eventList->RedrawItems();
    else
        p.eventList->Refresh();

    // The notices shown are always the chosen entry's, as they are now.
    if (p.noticeView) {
        BuildNoticeList();
        CountNotices();
    }
}

void EventLogDlg::SwitchView(bool noticeView)
{
    Pimpl& p = *pimpl;
    p.noticeView = noticeView;
    if (noticeView) {
        BuildNoticeList();
        setWindowTitle(Q(LoadString(220)));
        p.Button(C::SwitchView)->setText(Q(LoadString(274)));
    } else {
        setWindowTitle(Q(LoadString(155)));
        p.Button(C::SwitchView)->setText(Q(LoadString(273)));
    }
    for (int id : EventViewOnly) p.controls.at(id)->setVisible(!noticeView);
    for (int id : NoticeViewOnly) p.controls.at(id)->setVisible(noticeView);
    CountNotices();
}

void EventLogDlg::BuildNoticeList()
{
    Pimpl& p = *pimpl;
    QTreeWidget& list = *p.noticeList;
    // The row chosen before stays chosen when it is still there.
    std::optional<std::pair<long, QString>> chosen;
    if (const auto selected = list.selectedItems(); !selected.isEmpty()) {
        if (const auto entry = NoticeEntry(*selected.front()))
            chosen.emplace(entry->GetValue(), selected.front()->text(NoticeColumn::NotifyId));
    }
    list.setUpdatesEnabled(false);
    list.clear();

    std::vector<NoticeRow> rows;
    std::vector<ID> entries;  // of each row
    {
        VirtualList::ScopedLock<EventListSource> lock(p.eventSource);
        const std::wstring noticeName = LoadString(222);
        for (const EventKey& key : *p.eventList->Keys()) {
            if (!p.eventSource.Exists(key)) continue;
            if (p.eventList->CellText(key, EventColumn::EventName) != noticeName) continue;
            rows.push_back({p.eventList->CellText(key, EventColumn::Status), p.eventList->CellText(key, EventColumn::Info),
                            p.eventList->CellText(key, EventColumn::NotifyDate),
                            p.eventList->CellText(key, EventColumn::DocId),
                            p.eventList->CellText(key, EventColumn::NotifyId),
                            p.eventList->CellText(key, EventColumn::Time)});
            entries.push_back(key.first);
        }
    }
    // The list shows one entry's events: every row comes from that entry.
    const std::optional<ID> entry = entries.empty() ? std::nullopt : std::optional<ID>(entries.front());

    int number = 0;
    for (const NoticeRow& row : SelectNotices(std::move(rows), Today())) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t column = 0; column < row.size(); ++column) item->setText(int(column), Q(row[column]));
        item->setData(0, Qt::UserRole, number++);
        if (entry) item->setData(0, EntryRole, QVariant::fromValue<long>(entry->GetValue()));
        list.addTopLevelItem(item);
        if (chosen && entry && chosen->first == entry->GetValue() && chosen->second == item->text(NoticeColumn::NotifyId))
            item->setSelected(true);
    }
    list.setUpdatesEnabled(true);
}

void EventLogDlg::CountNotices()
{
    Pimpl& p = *pimpl;
    const int count = p.noticeList->topLevelItemCount();
    const QString overdue = Q(LoadString(245));
    int overdueCount = 0;
    for (int row = 0; row < count; ++row)
        if (p.noticeList->topLevelItem(row)->text(NoticeColumn::Status) == overdue) ++overdueCount;
    p.noticeCount = count;
    p.overdueCount = overdueCount;

    // The notice buttons and the summary follow the counts; they rest while notices
    // are being completed.
    const bool completing = p.noticeJob != nullptr;
    p.Enable(C::CompleteSelected, !completing && !p.noticeList->selectedItems().isEmpty());
    p.Enable(C::CompleteAll, !completing && (count != 0 || overdueCount != 0));
    QString text;
    if (p.noticeView) {
        text = Q(LoadString(223));
        for (int value : {count, overdueCount}) {
            const int at = text.indexOf(QStringLiteral("%d"));
            if (at >= 0) text.replace(at, 2, QString::number(value));
        }
    }
    if (p.summary->text() != text) p.summary->setText(text);
    QPalette palette = p.summary->palette();
    const QColor colour = overdueCount != 0 ? QColor(255, 0, 0) : this->palette().color(QPalette::WindowText);
    if (palette.color(QPalette::WindowText) != colour) {
        palette.setColor(QPalette::WindowText, colour);
        p.summary->setPalette(palette);
    }
}

EventDlg* EventLogDlg::OpenEvent()
{
    Pimpl& p = *pimpl;
    if (p.details) return nullptr;  // one at a time: it is modal to the viewer
    const std::optional<EventKey> key = p.eventList->SelectedKey();
    if (!key) return nullptr;
    std::shared_ptr<const MachineEvent::Event> snapshot;
    {
        std::lock_guard lock(*p.manager);
        const MonitoredEntry::Event* event = FindEvent(*p.manager, *key);
        if (!event) return nullptr;
        const auto& property = p.manager->GetDB().GetEntry(key->first).GetProperty();
        snapshot = std::make_shared<const MachineEvent::Event>(*event, property.GetMFP(), property.GetUser());
    }
    auto* details = new EventDlg(snapshot, this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->SetEntryManager(p.manager.get());
    details->SetEntryID(key->first);
    details->SetEventID(key->second);
    // Its own event-log button shows the event here once the details are closed.
    connect(details, &EventDlg::EventLogRequested, this, [this](const ID& entry, const ID& event) {
        Guarded(this, "show event", [&] { ShowEvent(entry, event); });
    });
    // Seen once its details are open: marked read before the window shows.
    MachineEvent::PopupEventManager::MarkRead(*p.manager, key->first, key->second);
    p.details = details;
    // The thumbnail comes while the window is already up.
    details->LoadThumbnail();
    // Modal to the viewer only: a popup that arrives meanwhile still answers the mouse,
    // its erase timer runs and the tray menu still opens.
    details->open();
    return details;
}

void EventLogDlg::ShowEvent(const ID& entryID, const ID& eventID)
{
    Pimpl& p = *pimpl;
    if (p.noticeView) SwitchView(false);
    const auto entries = p.entryList->Keys();
    if (std::find(entries->begin(), entries->end(), entryID) == entries->end()) return;
    p.updating = true;
    p.entryList->AdjustSelectedItem(entryID, *entries);
    p.updating = false;
    SelectionUpdate();
    const auto events = p.eventList->Keys();
    const auto found = std::find(events->begin(), events->end(), EventKey(entryID, eventID));
    if (found == events->end()) return;
    p.eventList->AdjustSelectedItem(*found, *events);
    p.eventList->scrollTo(p.eventList->model()->index(int(found - events->begin()), EventColumn::EventName));
    p.eventList->setFocus(Qt::OtherFocusReason);
}

void EventLogDlg::ShowWithoutActivating()
{
    if (!isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    raise();
}

void EventLogDlg::CheckNow()
{
    Pimpl& p = *pimpl;
    const std::optional<ID> selected = p.entryList->SelectedKey();
    if (!selected) return;
    std::optional<MonitoredEntry::Distinction> distinction;
    {
        std::lock_guard lock(*p.manager);
        if (!p.manager->GetDB().Contains(*selected)) return;
        distinction.emplace(p.manager->GetDB().GetEntry(*selected));
    }
    if (p.monitors) p.monitors->OnSignal(Monitor::UpdateSignal(*distinction));
}

namespace {

// Opens a browser page of the chosen entry as a job of the viewer; the entry lock is
// not held while the desktop starts the browser.
void OpenEntryPage(EventLogDlg& viewer, EntryManager& manager, const std::optional<ID>& selected, int button,
                   std::function<bool(QuillhavenServer&, const MonitoredEntry::User&)> open)
{
    if (!selected) return;
    std::optional<MonitoredEntry::MFP> mfp;
    MonitoredEntry::User user;
    {
        std::lock_guard lock(manager);
        if (!manager.GetDB().Contains(*selected)) return;
        const auto& property = manager.GetDB().GetEntry(*selected).GetProperty();
        mfp = property.GetMFP();
        user = property.GetUser();
    }
    Job* job = Job::Start(&viewer, [mfp = *mfp, user, open](JobControl&) {
        DocumentWork::OpenPage(mfp, [&](QuillhavenServer& server) { return open(server, user); });
    });
    MarkBusy(qobject_cast<QAbstractButton*>(viewer.Control(button)), job);
    if (!viewer.Status().Current()) viewer.Status().Follow(job, TableText(StringId::OpeningMachinePage));
    QObject::connect(job, &Job::Finished, &viewer, [&viewer](const JobResult& result) {
        if (result.Failed())
            Message::TellText(&viewer, DocumentWork::FailureText(result, StringId::CommunicationError,
                                                                 StringId::CommunicationError));
    });
}

}  // namespace

void EventLogDlg::OpenLoginPage()
{
    OpenEntryPage(*this, *pimpl->manager, pimpl->entryList->SelectedKey(), C::Login,
                  [](QuillhavenServer& server, const MonitoredEntry::User& user) {
                      return server.OpenInBrowser(user, QuillhavenServer::LoginPage);
                  });
}

void EventLogDlg::OpenNoticePage()
{
    OpenEntryPage(*this, *pimpl->manager, pimpl->entryList->SelectedKey(), C::NoticePage,
                  [](QuillhavenServer& server, const MonitoredEntry::User& user) { return server.OpenInBrowser(user); });
}

void EventLogDlg::ConfirmAll()
{
    Pimpl& p = *pimpl;
    if (!p.entryList->SelectedKey()) return;
    const auto keys = p.eventList->Keys();
    for (const EventKey& key : *keys) {
        std::lock_guard lock(*p.manager);
        const MonitoredEntry::Event* event = FindEvent(*p.manager, key);
        if (!event) return;
        if (!event->GetRead()) MachineEvent::PopupEventManager::MarkRead(*p.manager, key.first, key.second);
    }
    p.Enable(C::ConfirmAll, false);
}

namespace {

// The requests for these rows, each to the machine of the entry it came from; rows
// whose entry is gone are left out.
std::vector<NoticeRequest> RequestsFor(EntryManager& manager, const std::vector<QTreeWidgetItem*>& rows)
{
    std::vector<NoticeRequest> requests;
    std::lock_guard lock(manager);
    for (const QTreeWidgetItem* row : rows) {
        const auto entry = EventLogDlg::NoticeEntry(*row);
        if (!entry || !manager.GetDB().Contains(*entry)) break;
        const auto& property = manager.GetDB().GetEntry(*entry).GetProperty();
        requests.push_back({*entry, property.GetMFP(), property.GetUser(), row->text(NoticeColumn::DocId).toStdWString(),
                            row->text(NoticeColumn::NotifyId).toStdWString()});
    }
    return requests;
}

}  // namespace

void EventLogDlg::CompleteSelectedNotice()
{
    const QList<QTreeWidgetItem*> selected = pimpl->noticeList->selectedItems();
    if (selected.isEmpty()) return;
    CompleteNotices({selected.front()}, C::CompleteSelected);
}

void EventLogDlg::CompleteAllNotices()
{
    std::vector<QTreeWidgetItem*> rows;
    for (int row = 0; row < pimpl->noticeList->topLevelItemCount(); ++row) rows.push_back(pimpl->noticeList->topLevelItem(row));
    CompleteNotices(rows, C::CompleteAll);
}

void EventLogDlg::CompleteNotices(const std::vector<QTreeWidgetItem*>& rows, int button)
{
    Pimpl& p = *pimpl;
    if (p.noticeJob || rows.empty()) return;
    auto requests = RequestsFor(*p.manager, rows);
    if (requests.empty()) return;
    // How many of them the machines took, in order: the work stops at the first failure.
    auto completed = std::make_shared<std::size_t>(0);
    Job* job = Job::Start(this, [requests, completed](JobControl& control) {
        for (const NoticeRequest& request : requests) {
            if (control.Killed()) return;
            QuillhavenServer server(request.mfp);
            server.DeleteNotice(request.user, request.docId, request.notifyId, QH::Config::CurrentRecord(QH::Request::Delete));
            ++*completed;
        }
    });
    p.noticeJob = job;
    MarkBusy(p.Button(button), job);
    p.status->Follow(job, TableText(StringId::CompletingNotice));
    CountNotices();
    connect(job, &Job::Finished, this, [this, requests, completed](const JobResult& result) {
        Guarded(this, "complete notices", [&] {
            Pimpl& p = *pimpl;
            p.noticeJob = nullptr;
            // The completed notices leave the list (the list may have been rebuilt
            // meanwhile: rows are found by their entry and notice).
            for (std::size_t i = 0; i < *completed && i < requests.size(); ++i) {
                for (int row = p.noticeList->topLevelItemCount() - 1; row >= 0; --row) {
                    QTreeWidgetItem* item = p.noticeList->topLevelItem(row);
                    if (NoticeEntry(*item) == requests[i].entry &&
                        item->text(NoticeColumn::NotifyId).toStdWString() == requests[i].notifyId)
                        delete item;
                }
            }
            CountNotices();
            update();
            // A machine that cannot be reached is told as such; anything else (a notice the
            // machine no longer knows) as a notice not completed.
            if (result.Failed()) {
                const unsigned text = result.FailureTextId(StringId::NoticeNotCompleted);
                Message::Tell(this, text == StringId::MachineSilent ? text : StringId::NoticeNotCompleted);
            }
        });
    });
}

std::function<bool(int, int)>& EventLogDlg::NoticeTeller()
{
    static std::function<bool(int, int)> teller;  // GUI thread only
    return teller;
}

void EventLogDlg::SetNoticeTeller(std::function<bool(int count, int overdue)> teller)
{
    NoticeTeller() = std::move(teller);
}

void EventLogDlg::NoticeDisplay()
{
    Pimpl& p = *pimpl;
    CountNotices();
    if (!p.entryList->SelectedKey()) return;  // the flags wait until an entry is chosen

    int display = 0;
    {
        std::lock_guard lock(*p.manager);
        const ID entry = *p.entryList->SelectedKey();
        if (!p.manager->GetDB().Contains(entry)) return;
        display = p.manager->GetDB().GetEntry(entry).GetProperty().GetConfig().GetNotifyDisplay();
    }

    auto& flags = MachineEvent::GetNoticeFlags();
    // Both brings the notices up to date and says whether there are any to show.
    auto noticesNow = [this, &p] {
        OnUpdate();
        BuildNoticeList();
        CountNotices();
        return p.noticeCount != 0 || p.overdueCount != 0;
    };
    // The notices come up in front, but the keyboard stays where the person works.
    auto showNotices = [this, &flags, &p] {
        // The desktop's notification may tell them in place of the viewer coming up.
        if (NoticeTeller() && !NoticeTeller()(p.noticeCount, p.overdueCount)) return;
        SwitchView(flags.openInNoticeView);
        ShowWithoutActivating();
    };
    if (flags.dailyNoticeDue) {
        if ((display == 1 || isVisible()) && noticesNow()) showNotices();
        flags.lastNoticeDate = Today();
        flags.dailyNoticeDue = false;
        flags.dateChangeSeen = false;
    }
    if (flags.overdueNoticeDue) {
        if ((display == 2 || isVisible()) && noticesNow()) {
            flags.lastNoticeDate = Today();
            showNotices();
        }
        flags.overdueNoticeDue = false;
    }
}

QDialog* MakeEventLogDlg(std::shared_ptr<EntryManager> manager, Monitor::EventSignalObserver* monitors)
{
    auto* viewer = new EventLogDlg(std::move(manager), monitors);
    // A new viewer opens in the bottom-right corner of the work area.
    Placement::AtCorner(viewer);
    return viewer;
}

}  // namespace UI
