/*
 * Sends desktop notifications for machine events, notice reminders and status notes, and keeps
 * each one in step with the event log. Announce records every event notification it sends in
 * shown_; OnUpdate and OnClosed withdraw or settle those records, and OnAction opens the event
 * log, the notices window or an EventDlg for them. Announcement is the popup the manager runs for
 * each event: LoadThumbnail must come before Run so the thumbnail reaches both the popup window
 * and the notification. Which of the two it shows is fixed by the Reach taken in
 * AnnouncementFactory::Make.
 */
#include "Norvane/UI/EventWindows/EventNotifications.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "Norvane/UI/Desktop/DesktopNotifications.hpp"
#include "Norvane/UI/EventWindows/PopupWindow.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"
#include "QH/MemoryImage.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QImage>

#include <mutex>

namespace UI {

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
QString text(unsigned id) { return Q(LoadString(id)); }

// The event's category hint: a vendor category, as the protocol asks for kinds of its own.
const QString documentCategory = QStringLiteral("x-travenor.document");
const QString noticeCategory = QStringLiteral("x-travenor.notice");
const QString statusCategory = QStringLiteral("x-travenor.status");

// String-table ids passed to text(), used as the labels of the body lines.
constexpr int MachineLabel = 121, UserLabel = 122, InfoLabel = 124, TimeLabel = 125, ContentLabel = 241;
constexpr int NoticeListCaption = 220, NoticeSummary = 223;

QString line(int label, const QString& value)
{
    // NotificationLine gets the label's text as %1 and the value as %2.
    return text(StringId::NotificationLine).arg(text(label), value);
}

DesktopNotifications::Notification EventNotification(const MachineEvent::Event& snapshot, const EventDlg::Thumbnail& thumbnail,
                                                     int eraseTimeMs)
{
    const auto& property = snapshot.GetProperty();
    const auto& machineName = snapshot.GetMFP().GetName();
    // The machine's host stands in when it has no name.
    const QString machine = Q(machineName ? *machineName : snapshot.GetMFP().GetHost());
    const auto& userName = snapshot.GetUser().GetName();

    DesktopNotifications::Notification n;
    n.summary = text(StringId::NotificationSummary).arg(Q(property.GetCategory()), machine);
    QStringList body;
    // As with the machine, the user's ID stands in for a missing name.
    body << line(UserLabel, Q(userName ? *userName : snapshot.GetUser().GetID()));
    if (!property.GetInfo().empty()) body << line(InfoLabel, Q(property.GetInfo()));
    // Content is shown only when the notify flag is exactly "1" and content exists; an empty info
    // string adds no line.
    if (property.GetNotify() && *property.GetNotify() == L"1" && property.GetContent())
        body << line(ContentLabel, Q(*property.GetContent()));
    body << line(TimeLabel, Q(property.GetTime().ToDisplayText()));
    n.body = body.join(QLatin1Char('\n'));
    n.category = documentCategory;
    // A thumbnail that is missing or whose fetch failed adds no image; bytes QImage cannot decode
    // leave n.image null.
    if (thumbnail.image && !thumbnail.failed) {
        const auto& bytes = thumbnail.image->GetBytes();
        n.image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // The popup's buttons, as far as the window would offer them.
    n.actions.emplace_back(QLatin1String(NotificationAction::Details), text(StringId::ActionDetails));
    // Preview and Save need both a thumbnail URL and a fetch that did not fail; Details and
    // EventLog are always offered.
    if (property.GetThumbNailURL() && !thumbnail.failed) {
        n.actions.emplace_back(QLatin1String(NotificationAction::Preview), text(StringId::ActionPreview));
        n.actions.emplace_back(QLatin1String(NotificationAction::Save), text(StringId::ActionSave));
    }
    n.actions.emplace_back(QLatin1String(NotificationAction::EventLog), text(StringId::ActionEventLog));
    // As long as the entry's popup would stay (0: until the person closes it).
    n.timeoutMs = eraseTimeMs;
    return n;
}

}  // namespace

EventNotifications::EventNotifications(std::shared_ptr<MonitoredEntry::EntryManager> manager,
                                       DesktopNotifications& desktop, Windows windows, QObject* parent)
    : View<QObject>(parent), manager_(std::move(manager)), desktop_(desktop), windows_(std::move(windows))
{
    // Both signals carry the server's notification id, which is the key of shown_ and the value of
    // reminder_.
    connect(&desktop_, &DesktopNotifications::ActionInvoked, this, &EventNotifications::OnAction);
    connect(&desktop_, &DesktopNotifications::Closed, this, &EventNotifications::OnClosed);
    // A server that went took its notifications with it.
    connect(&desktop_, &DesktopNotifications::ServerChanged, this, [this] {
        shown_.clear();
        reminder_ = 0;
    });
    // DetachView in the destructor undoes this before the members go.
    AttachView(manager_);
}

EventNotifications::~EventNotifications()
{
    DetachView();
    // The server's client may be gone already (a sibling of this object): windows only.
    DeleteDetails();
}

void EventNotifications::DeleteDetails()
{
    // Each dialog also deletes itself when it finishes (see OpenDetails); the null test skips
    // entries that hold no dialog.
    for (auto& details : details_)
        if (details) delete details.data();
    details_.clear();
}

Reach EventNotifications::CurrentReach() const
{
    // The two desktop flags are read with load(), as SetDesktop stores them separately from any
    // caller of CurrentReach.
    return ResolveReach(NotificationSetting::Current(), trayHost_.load(), wayland_.load(), desktop_.Available());
}

void EventNotifications::SetDesktop(bool trayHost, bool wayland)
{
    trayHost_ = trayHost;
    wayland_ = wayland;
}

void EventNotifications::Announce(const std::shared_ptr<const MachineEvent::Event>& snapshot, const ID& entryID,
                                  const ID& eventID, const EventDlg::Thumbnail& thumbnail)
{
    // Stays -1 when the entry is no longer in the database.
    int eraseTime = -1;
    {
        // The scope ends before StillUnread, which takes the same lock again.
        std::lock_guard lock(*manager_);
        if (manager_->GetDB().Contains(entryID))
            eraseTime = manager_->GetDB().GetEntry(entryID).GetProperty().GetConfig().GetEraseTime();
    }
    Shown shown{snapshot, entryID, eventID, thumbnail};
    if (!StillUnread(shown)) return;  // read meanwhile (the popup's Close, the viewer)
    desktop_.Notify(EventNotification(*snapshot, thumbnail, eraseTime),
                    [this, shown = std::move(shown), guard = QPointer<EventNotifications>(this)](unsigned id) {
                        // The guard drops the reply if this object is gone by then; id 0 means the
                        // server did not take the notification, so nothing is recorded.
                        if (!guard || id == 0) return;
                        // Read while the server took it: withdrawn at once.
                        if (!StillUnread(shown)) {
                            desktop_.Close(id);
                            return;
                        }
                        // Only recorded ids can later be closed by OnUpdate or settled by OnClosed
                        // and OnAction.
                        shown_[id] = shown;
                    });
}

void EventNotifications::AnnounceNotices(int count, int overdue)
{
    DesktopNotifications::Notification n;
    n.summary = text(NoticeListCaption);
    QString summary = text(NoticeSummary);
    // Each replace fills the next "%d" in turn: with count 3 and overdue 1, a text "%d open, %d
    // overdue" becomes "3 open, 1 overdue".
    summary.replace(summary.indexOf(QLatin1String("%d")), 2, QString::number(count));
    summary.replace(summary.indexOf(QLatin1String("%d")), 2, QString::number(overdue));
    n.body = summary.simplified();
    n.category = noticeCategory;
    n.actions.emplace_back(QLatin1String(NotificationAction::Notices), text(StringId::ActionNotices));
    // With a reminder already showing, its id asks the server to replace it in place; 0 asks for a
    // new one.
    n.replaces = reminder_;
    n.timeoutMs = 0;  // a reminder waits for the person
    desktop_.Notify(n, [this, guard = QPointer<EventNotifications>(this)](unsigned id) {
        // The stored id is what OnClosed and OnAction compare against to tell the reminder apart.
        if (guard) reminder_ = id;
    });
}

void EventNotifications::Tell(const QString& summary, const QString& body, std::function<void(bool)> done)
{
    DesktopNotifications::Notification n;
    n.summary = summary;
    n.body = body;
    n.category = statusCategory;
    n.timeoutMs = 0;
    desktop_.Notify(n, [this, guard = QPointer<EventNotifications>(this), done = std::move(done)](unsigned id) {
        // Kept only so CloseWindows can withdraw the note; done still runs when this object is
        // gone, and learns whether the server took it.
        if (guard && id != 0) notes_.push_back(id);
        if (done) done(id != 0);
    });
}

bool EventNotifications::StillUnread(const Shown& shown) const
{
    std::lock_guard lock(*manager_);
    const auto& db = manager_->GetDB();
    // An entry that is gone, or an event trimmed from its log, counts as read, so its notification
    // is withdrawn.
    if (!db.Contains(shown.entryID)) return false;
    for (const auto& event : db.GetEntry(shown.entryID).ReadEventLog().GetEventList())
        if (event.GetID() == shown.eventID) return !event.GetRead();
    return false;
}

void EventNotifications::OnUpdate()
{
    // Runs over every recorded notification; erase returns the next element, so removal does not
    // skip one.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (StillUnread(it->second)) {
            ++it;
            continue;
        }
        desktop_.Close(it->first);
        it = shown_.erase(it);
    }
}

void EventNotifications::OnClosed(unsigned id, unsigned reason)
{
    // The reminder's id is forgotten on any close reason, so the next AnnounceNotices sends a new
    // one instead of replacing it.
    if (id != 0 && id == reminder_) reminder_ = 0;
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // Copied before the erase that ends the map element.
    const Shown shown = it->second;
    shown_.erase(it);
    // Closed by the person: seen, as the popup's Close button says. Expired: left unread,
    // as the popup's own timer leaves it.
    if (reason == DesktopNotifications::Dismissed)
        MachineEvent::PopupEventManager::MarkRead(*manager_, shown.entryID, shown.eventID);
}

void EventNotifications::OnAction(unsigned id, const QString& key)
{
    // On the reminder, only Notices and Details close it and open the notices window; any other
    // key leaves it as it is.
    if (id != 0 && id == reminder_) {
        if (key == QLatin1String(NotificationAction::Notices) || key == QLatin1String(NotificationAction::Details)) {
            reminder_ = 0;
            desktop_.Close(id);
            if (windows_.notices) windows_.notices();
        }
        return;
    }
    // The notification stays in shown_ after an action; it goes when its event is read (OnUpdate)
    // or it closes (OnClosed).
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    const Shown shown = it->second;
    if (key == QLatin1String(NotificationAction::EventLog)) {
        if (windows_.eventLog) windows_.eventLog();
    } else if (key == QLatin1String(NotificationAction::Preview)) {
        OpenDetails(shown, EventDlg::DocumentAction::Preview);
    } else if (key == QLatin1String(NotificationAction::Save)) {
        OpenDetails(shown, EventDlg::DocumentAction::Save);
    } else if (key == QLatin1String(NotificationAction::Details)) {
        OpenDetails(shown, std::nullopt);
    }
}

void EventNotifications::OpenDetails(const Shown& shown, std::optional<EventDlg::DocumentAction> action)
{
    // The event as it is logged now (its read flag, the entry's machine and user).
    std::shared_ptr<const MachineEvent::Event> snapshot;
    {
        std::lock_guard lock(*manager_);
        const auto& db = manager_->GetDB();
        if (db.Contains(shown.entryID)) {
            const auto& entry = db.GetEntry(shown.entryID);
            // The snapshot pairs the logged event with the entry's current machine and user, not
            // those sent in the notification.
            for (const auto& event : entry.ReadEventLog().GetEventList())
                if (event.GetID() == shown.eventID)
                    snapshot = std::make_shared<const MachineEvent::Event>(event, entry.GetProperty().GetMFP(),
                                                                           entry.GetProperty().GetUser());
        }
    }
    if (!snapshot) {  // trimmed from the log or its entry removed: the log shows what is left
        if (windows_.eventLog) windows_.eventLog();
        return;
    }
    auto* details = new EventDlg(snapshot);
    details->SetEntryManager(manager_.get());
    details->SetEntryID(shown.entryID);
    details->SetEventID(shown.eventID);
    details->SetThumbnail(shown.thumbnail);
    // The dialog deletes itself once finished; details_ lets DeleteDetails remove the ones still
    // open.
    connect(details, &QDialog::finished, details, &QObject::deleteLater);
    details_.emplace_back(details);
    // Seen once its details are open, as from the event log viewer.
    MachineEvent::PopupEventManager::MarkRead(*manager_, shown.entryID, shown.eventID);
    details->show();
    details->raise();
    details->activateWindow();
    // The document action starts only after the window is shown and raised.
    if (action) details->StartAction(*action);
}

void EventNotifications::CloseWindows()
{
    DeleteDetails();
    for (const auto& [id, shown] : shown_) desktop_.Close(id);
    shown_.clear();
    // Called with reminder_ even when it is 0, that is, when no reminder is showing.
    desktop_.Close(reminder_);
    reminder_ = 0;
    for (unsigned id : notes_) desktop_.Close(id);
    notes_.clear();
}

AnnouncementFactory::AnnouncementFactory(PopupWindowFactory& popups, EventNotifications& notifications)
    : popups_(popups), notifications_(notifications)
{
}

namespace {

// One event, told as the style says: the popup (its result is the manager's), the
// notification (sent when the popup would show), or both.
class Announcement : public MachineEvent::Popup {
public:
    Announcement(PopupWindowFactory& popups, EventNotifications& notifications, Reach reach,
                 std::shared_ptr<const MachineEvent::Event> snapshot, MonitoredEntry::EntryManager& manager,
                 const ID& entryID, const ID& eventID)
        : popups_(popups), notifications_(notifications), reach_(reach), snapshot_(std::move(snapshot)),
          manager_(manager), entryID_(entryID), eventID_(eventID)
    {
    }

    // Runs on the manager's thread before Run; the popup window is built outside the mutex and
    // only installed under it.
    void LoadThumbnail() override
    {
        EventDlg::Thumbnail thumbnail = EventDlg::FetchThumbnail(*snapshot_);
        thumbnail_ = thumbnail;
        std::unique_ptr<MachineEvent::Popup> window;
        if (reach_.popup) window = popups_.MakeWithThumbnail(snapshot_, manager_, entryID_, eventID_, std::move(thumbnail));
        std::lock_guard lock(mutex_);
        window_ = std::move(window);
        // A Close that came while the window was being built is applied to it at once.
        if (closed_ && window_) window_->Close();
    }

    MachineEvent::PopupResult Run() override
    {
        if (reach_.notification) {
            // The notification is sent on the GUI thread, with copies of the event, ids and
            // thumbnail, so nothing here is shared with that thread.
            GuiThread::Post(&notifications_, [notifications = &notifications_, snapshot = snapshot_, entry = entryID_,
                                              event = eventID_, thumbnail = thumbnail_] {
                notifications->Announce(snapshot, entry, event, thumbnail);
            });
        }
        MachineEvent::Popup* window = nullptr;
        {
            std::lock_guard lock(mutex_);
            // Covers a Run without an earlier LoadThumbnail: the window is then built with the
            // default thumbnail.
            if (!window_ && reach_.popup && !closed_)
                window_ = popups_.MakeWithThumbnail(snapshot_, manager_, entryID_, eventID_, thumbnail_);
            window = window_.get();
        }
        // Told only by the desktop: the notification stays there until the person acts,
        // and the event stays unread until then (as a popup that was not confirmed).
        return window ? window->Run() : MachineEvent::PopupResult::Cancel;
    }

    void Close() override
    {
        std::lock_guard lock(mutex_);
        // Remembered so that a window built later in LoadThumbnail is closed as soon as it exists.
        closed_ = true;
        if (window_) window_->Close();
    }

private:
    PopupWindowFactory& popups_;
    EventNotifications& notifications_;
    // Fixed when the announcement is made; a later change of the setting or the desktop does not
    // affect it.
    const Reach reach_;
    const std::shared_ptr<const MachineEvent::Event> snapshot_;
    MonitoredEntry::EntryManager& manager_;
    const ID entryID_;
    const ID eventID_;
    EventDlg::Thumbnail thumbnail_;  // the manager's thread only

    std::mutex mutex_;
    std::unique_ptr<MachineEvent::Popup> window_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<MachineEvent::Popup> AnnouncementFactory::Make(const std::shared_ptr<const MachineEvent::Event>& snapshot,
                                                               MonitoredEntry::EntryManager& manager, const ID& entryID,
                                                               const ID& eventID)
{
    // The reach is read now, once per event, and kept by the Announcement for its whole life.
    return std::make_unique<Announcement>(popups_, notifications_, notifications_.CurrentReach(), snapshot, manager,
                                          entryID, eventID);
}

}  // namespace UI
