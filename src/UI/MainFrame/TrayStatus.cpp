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
    const EntryStatus status = StatusOf(property);
    if (status != EntryStatus::Error) return QString::fromStdWString(StatusText(status));
    // The reason: the machine refused or never answered the subscription, or the last
    // read of the feed failed.
    const unsigned int reason =
        property.GetSubscriptionState() == 2 ? StringId::TraySubscriptionFailed : StringId::TrayFeedFailed;
    return text(StringId::TrayErrorWithReason).arg(QString::fromStdWString(StatusText(status)), text(reason));
}

}  // namespace

TrayStatus ReadTrayStatus(MonitoredEntry::EntryManager& manager)
{
    TrayStatus status;
    QStringList lines;
    lines << text(StringId::ApplicationName);
    std::lock_guard lock(manager);
    const auto& db = manager.GetDB();
    for (const auto& entry : db.GetEntryList()) {
        const auto& property = entry->GetProperty();
        const auto& mfp = property.GetMFP();
        const auto& user = property.GetUser();
        const QString machine = QString::fromStdWString(SearchAgent::DisplayText(mfp));
        const QString account = QString::fromStdWString(user.GetName() ? *user.GetName() : user.GetID());
        lines << text(StringId::TrayEntryLine).arg(machine, account, StateText(property));
        if (StatusOf(property) == EntryStatus::Error) status.error = true;
    }
    if (db.Count() == 0) lines << text(StringId::TrayNoEntries);
    const int unread = db.CountUnread();
    status.unread = unread > 0;
    lines << text(StringId::TrayUnreadCount).arg(unread);
    status.tip = lines.join(QLatin1Char('\n'));
    return status;
}

}  // namespace UI
