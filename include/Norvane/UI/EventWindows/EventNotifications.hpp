#pragma once
// Events told through the desktop's notifications, beside or in place of the popups.
//
// The popup event manager asks its factory for a popup for each event it announces;
// AnnouncementFactory answers with one that shows the program's popup, sends the
// desktop's notification, or both, as the notification style says for this desktop.
// EventNotifications keeps the notifications the desktop shows for events: an action
// of one does what the popup's button does (the details window opens, and a preview or
// save starts there, where the person sees it and can cancel it), and a notification
// is withdrawn once its event is read, whichever way. Due-date reminders go the same
// way. Everything of EventNotifications runs on the GUI thread.

#include "MonitoredEntry/BasicID.hpp"
#include "Monitoring/Popup.hpp"
#include "Norvane/UI/Desktop/NotificationStyle.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/Window/View.hpp"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace UI {

class DesktopNotifications;
class PopupWindowFactory;

/// The action keys of an event's notification.
namespace NotificationAction {
inline const char* const Details = "default";  // also a click on the notification itself
inline const char* const Preview = "preview";
inline const char* const Save = "save";
inline const char* const EventLog = "eventlog";
inline const char* const Notices = "notices";  // the due-date reminder's
}  // namespace NotificationAction

class EventNotifications : public View<QObject> {
    Q_OBJECT
public:
    /// What the main window does for an action that needs one of its windows.
    struct Windows {
        std::function<void()> eventLog;  // the event log viewer, as the tray opens it
        std::function<void()> notices;   // the viewer in its notice view
    };

    EventNotifications(std::shared_ptr<MonitoredEntry::EntryManager> manager, DesktopNotifications& desktop,
                       Windows windows, QObject* parent = nullptr);
    ~EventNotifications() override;

    /// Any thread: how the next event is told on this desktop.
    Reach CurrentReach() const;
    /// GUI thread: what the desktop offers (a tray host; a Wayland session).
    void SetDesktop(bool trayHost, bool wayland);
    bool TrayHost() const { return trayHost_.load(); }

    /// Sends the event's notification (its thumbnail as the picture).
    void Announce(const std::shared_ptr<const MachineEvent::Event>& snapshot, const ID& entryID, const ID& eventID,
                  const EventDlg::Thumbnail& thumbnail);
    /// Tells today's due-date notices (one reminder at a time; a new one replaces it).
    void AnnounceNotices(int count, int overdue);
    /// Sends a plain notification (no event): `done` gets whether the server took it.
    void Tell(const QString& summary, const QString& body, std::function<void(bool)> done = {});

    /// The notification's action, as the server reports it.
    void OnAction(unsigned id, const QString& key);
    /// The program ends: the details windows the notifications opened close, and the
    /// notifications it still shows are withdrawn (their actions would reach nobody; the
    /// events stay in the log).
    void CloseWindows();

    /// Events whose notifications the desktop shows now.
    std::size_t Outstanding() const { return shown_.size(); }

protected:
    /// A change of the entries: notifications of events now read (or gone) are withdrawn.
    void OnUpdate() override;

private:
    struct Shown {
        std::shared_ptr<const MachineEvent::Event> snapshot;
        ID entryID;
        ID eventID;
        EventDlg::Thumbnail thumbnail;
    };
    void OnClosed(unsigned id, unsigned reason);
    void DeleteDetails();
    bool StillUnread(const Shown& shown) const;
    void OpenDetails(const Shown& shown, std::optional<EventDlg::DocumentAction> action);

    std::shared_ptr<MonitoredEntry::EntryManager> manager_;
    DesktopNotifications& desktop_;
    Windows windows_;
    std::map<unsigned, Shown> shown_;
    unsigned reminder_ = 0;
    std::vector<unsigned> notes_;  // plain notifications (Tell)
    std::vector<QPointer<EventDlg>> details_;
    std::atomic<bool> trayHost_{true};
    std::atomic<bool> wayland_{false};
};

/// The popup event manager's factory: each event gets the program's popup, the
/// desktop's notification or both, as EventNotifications::CurrentReach says.
class AnnouncementFactory : public MachineEvent::PopupFactory {
public:
    /// Both must outlive the factory's popups (the main window's engine owns them all).
    AnnouncementFactory(PopupWindowFactory& popups, EventNotifications& notifications);

    std::unique_ptr<MachineEvent::Popup> Make(const std::shared_ptr<const MachineEvent::Event>& snapshot,
                                              MonitoredEntry::EntryManager& manager, const ID& entryID,
                                              const ID& eventID) override;

private:
    PopupWindowFactory& popups_;
    EventNotifications& notifications_;
};

}  // namespace UI
