/*
 * Builds the tray icon's tooltip text and two flags from the entry database. Under the manager's
 * lock, it adds a title line and one line per entry with its machine, account and state. An empty
 * database adds a placeholder line, and the unread count ends the text. The error flag is set when
 * any entry's status is Error, and the unread flag when the unread count is above zero. StateText
 * turns an entry's status, problem bits and left-out items into the state shown on its line.
 */
#include "Norvane/UI/MainFrame/TrayStatus.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QStringList>

#include <mutex>

namespace UI {

namespace {

QString text(unsigned int id) { return QString::fromStdWString(LoadString(id)); }

QString StateText(const MonitoredEntry::EntryProperty& property)
{
    using Property = MonitoredEntry::EntryProperty;
    const EntryStatus status = StatusOf(property);
    const int problems = property.GetProblems();
    QStringList notes;
    // The first three reasons exclude each other: the first that holds is named. The two that
    // follow are added independently of them.
    if (status == EntryStatus::Error) {
        // Why: the machine refused or never answered the subscription, refuses the feed,
        // or the last read failed; the entry's events wait to be logged; a worker failed.
        if (property.GetSubscriptionState() == 2)
            notes << text(StringId::TraySubscriptionFailed);
        else if (problems & Property::FeedRefused)
            notes << text(StringId::TrayFeedRefused);
        else if (problems & Property::ReadFailed)
            notes << text(StringId::TrayFeedFailed);
        if (problems & Property::EventsNotLogged) notes << text(StringId::TrayEventsNotLogged);
        if (problems & Property::WorkerFailed) notes << text(StringId::TrayWorkerFailed);
        // An Error entry whose problem bits name none of these reasons still gets one, so an error
        // line never shows bare.
        if (notes.isEmpty()) notes << text(StringId::TrayFeedFailed);
    }
    // Feed items that could not become events are named until a later reading brings
    // new items, whatever the state.
    if (property.GetLeftOutItems() > 0) notes << text(StringId::TrayItemsLeftOut).arg(property.GetLeftOutItems());
    const QString state = QString::fromStdWString(StatusText(status));
    // Without notes, the line shows the bare status text. Otherwise, a status "S" with notes "A"
    // and "B" fills the format with S and "A", separator, "B".
    if (notes.isEmpty()) return state;
    return text(StringId::TrayErrorWithReason).arg(state, notes.join(text(StringId::TrayNoteSeparator)));
}

}  // namespace

TrayStatus ReadTrayStatus(MonitoredEntry::EntryManager& manager)
{
    TrayStatus status;
    QStringList lines;
    lines << text(StringId::ApplicationName);
    // The lock is taken after the title line and held until the return, so the unread count comes
    // from the same state as the entry lines.
    std::lock_guard lock(manager);
    const auto& db = manager.GetDB();
    for (const auto& entry : db.GetEntryList()) {
        const auto& property = entry->GetProperty();
        const auto& mfp = property.GetMFP();
        const auto& user = property.GetUser();
        const QString machine = QString::fromStdWString(SearchAgent::DisplayText(mfp));
        // An account without a name is shown by its ID.
        const QString account = QString::fromStdWString(user.GetName() ? *user.GetName() : user.GetID());
        lines << text(StringId::TrayEntryLine).arg(machine, account, StateText(property));
        if (StatusOf(property) == EntryStatus::Error) status.error = true;
    }
    // The placeholder line comes after the empty loop, only when the database holds no entries.
    if (db.Count() == 0) lines << text(StringId::TrayNoEntries);
    const int unread = db.CountUnread();
    status.unread = unread > 0;
    lines << text(StringId::TrayUnreadCount).arg(unread);
    status.tip = lines.join(QLatin1Char('\n'));
    return status;
}

}  // namespace UI
