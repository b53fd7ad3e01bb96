#pragma once
// The event log viewer: the entries on the left; on the right, for the selected entry,
// its logged events (the event view) or today's due-date notices (the notice view).
// From it the person opens an event's details, confirms all events, asks for a check
// now, opens the machine's login and notice pages, and completes notices on the
// machine. Its own timer brings it up when the main window's notice display says that
// notices are due. Everything runs on the GUI thread.

#include "MonitoredEntry/BasicID.hpp"
#include "Norvane/UI/Window/View.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace Monitor {
class EventSignalObserver;
}

namespace UI {

class EntryListCtrl;
class EventDlg;
class EventListCtrl;
class JobStatus;

/// The control numbers of the viewer (also their objectName).
namespace EventLogControl {
inline constexpr int Close = 1;
inline constexpr int EntryList = 1050;
inline constexpr int CheckNow = 1051;
inline constexpr int EventList = 1066;
inline constexpr int MachineLabel = 1100;
inline constexpr int UserLabel = 1101;
inline constexpr int MachineName = 1102;
inline constexpr int UserName = 1103;
inline constexpr int Summary = 1104;
inline constexpr int Login = 1115;
inline constexpr int ConfirmAll = 1116;
inline constexpr int NoticePage = 1117;
inline constexpr int SwitchView = 1118;
inline constexpr int CompleteSelected = 1119;
inline constexpr int CompleteAll = 1120;
inline constexpr int NoticeList = 1142;
}  // namespace EventLogControl

/// The columns of the notices list. Each row also knows the entry it came from
/// (NoticeEntry).
namespace NoticeColumn {
inline constexpr int Status = 0;
inline constexpr int Content = 1;
inline constexpr int NotifyDate = 2;
inline constexpr int DocId = 3;
inline constexpr int NotifyId = 4;
inline constexpr int Time = 5;
}  // namespace NoticeColumn

class EventLogDlg : public View<QDialog> {
    Q_OBJECT
public:
    /// Who else tells the due-date notices when the notice display finds some (the
    /// desktop's notifications): called with the counts, it answers whether the viewer
    /// comes up as well. None: the viewer comes up.
    static void SetNoticeTeller(std::function<bool(int count, int overdue)> teller);

    /// A hidden viewer in the event view. `monitors` receives the check-now requests
    /// (none are sent without it); it must outlive the viewer.
    EventLogDlg(std::shared_ptr<MonitoredEntry::EntryManager> manager, Monitor::EventSignalObserver* monitors,
                QWidget* parent = nullptr);
    ~EventLogDlg() override;

    /// The control with this number, or null.
    QWidget* Control(int id) const;
    EntryListCtrl& EntryList() const;
    EventListCtrl& EventList() const;
    QTreeWidget& NoticeList() const;
    /// The busy line: what a request waits for, with its Cancel.
    JobStatus& Status() const;
    /// The entry a row of the notices list came from.
    static std::optional<ID> NoticeEntry(const QTreeWidgetItem& row);
    /// The details window opened from the viewer, while it is open.
    EventDlg* OpenDetails() const;

    /// The event log's entry point at one event (a popup's event-log button): the event
    /// view with the event's entry chosen and its row selected and in sight.
    void ShowEvent(const ID& entryID, const ID& eventID);
    /// Shows the viewer in front without taking the keyboard (notices came due while
    /// the person works elsewhere).
    void ShowWithoutActivating();

    /// The entry whose events are shown.
    std::optional<ID> SelectedEntry() const;
    bool IsNoticeView() const;
    int NoticeCount() const;
    int OverdueCount() const;

    // What the controls do; public so that the main window and tests can drive them.
    /// Shows the selected entry (or the only one) with its state and events.
    void SelectionUpdate();
    void SwitchView(bool noticeView);
    /// Rebuilds the notices list from the event list's rows.
    void BuildNoticeList();
    void CountNotices();
    /// Opens the selected event in the details window (modal to the viewer, which stays
    /// alive), marking it read first. The window, or null when nothing was opened.
    EventDlg* OpenEvent();
    void CheckNow();
    void OpenLoginPage();
    void OpenNoticePage();
    void ConfirmAll();
    void CompleteSelectedNotice();
    /// Completes the notices from the first row on, each at the machine of its own
    /// entry, and stops at the first failure; the completed rows leave the list.
    void CompleteAllNotices();
    /// One tick of the notice timer: shows the due notices as the main window's notice
    /// flags ask.
    void NoticeDisplay();

    /// OK, Cancel and Close end the window for good.
    void done(int result) override;

protected:
    void OnUpdate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::function<bool(int, int)>& NoticeTeller();
    /// Completes these rows as one job; `button` shows that it works.
    void CompleteNotices(const std::vector<QTreeWidgetItem*>& rows, int button);

    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};

/// A new, hidden viewer in the bottom-right corner of the work area, for the main
/// window's single-window opener.
QDialog* MakeEventLogDlg(std::shared_ptr<MonitoredEntry::EntryManager> manager,
                         Monitor::EventSignalObserver* monitors);

}  // namespace UI
