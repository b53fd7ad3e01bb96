#include "Monitoring/EntryState.hpp"

#include "MonitoredEntry/DBException.hpp"

#include <mutex>

namespace Monitor {

bool ChangeProperty(MonitoredEntry::EntryManager& manager, const ID& id,
                    const std::function<bool(MonitoredEntry::EntryProperty&)>& change)
{
    MonitoredEntry::EntryManager::Transaction transaction(manager);
    if (!transaction.Contains(id)) return false;
    auto entry = transaction.GetEntryCopy(id);
    auto property = entry->GetProperty();
    if (!change(property)) return false;
    entry->SetProperty(property);
    try {
        transaction.SetEntry(entry);
    } catch (const MonitoredEntry::DBException&) {
        // The store takes every change of the status alone; a name it refuses (the entry
        // is refused for another reason) rolls back and the entry keeps what it showed.
        return false;
    }
    transaction.Commit();
    return true;
}

void SetMonitoringState(MonitoredEntry::EntryManager& manager, const ID& id, int subscriptionState, int errorFlag,
                        MonitoredEntry::ErrorReason reason)
{
    ChangeProperty(manager, id, [&](MonitoredEntry::EntryProperty& property) {
        property.SetSubscriptionState(subscriptionState);
        property.SetErrorFlag(property.GetProblems() != 0 ? 1 : errorFlag);
        property.SetErrorReason(reason);
        return true;
    });
}

bool ChangeProblems(MonitoredEntry::EntryProperty& property, int set, int clear)
{
    const int problems = (property.GetProblems() & ~clear) | set;
    // An error flag the keeper set (a failed subscription) is left alone unless a
    // problem comes or goes.
    if (problems == property.GetProblems()) return false;
    property.SetProblems(problems);
    property.SetErrorFlag(problems != 0 ? 1 : 0);
    return true;
}

void SetProblems(MonitoredEntry::EntryManager& manager, const ID& id, int set, int clear)
{
    ChangeProperty(manager, id,
                   [&](MonitoredEntry::EntryProperty& property) { return ChangeProblems(property, set, clear); });
}

void ShowFailure(MonitoredEntry::EntryManager& manager, const ID& id) noexcept
{
    try {
        SetProblems(manager, id, MonitoredEntry::EntryProperty::WorkerFailed, 0);
    } catch (...) {
    }
}

boost::optional<EntryView> ReadEntry(const MonitoredEntry::EntryManager& manager, const ID& id)
{
    std::lock_guard lock(manager);
    if (!manager.GetDB().Contains(id)) return boost::none;
    const auto& entry = manager.GetDB().GetEntry(id);
    EntryView view;
    view.monitoring = entry.IsMonitoring();
    view.distinction = MonitoredEntry::Distinction(entry);
    view.interval = entry.GetProperty().GetConfig().GetInterval();
    return view;
}

}  // namespace Monitor
