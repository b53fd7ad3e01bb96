#pragma once
// Small transactions the monitors share: writing an entry's displayed status and
// reading what a monitor works with, each only if the entry still exists.

#include "MonitoredEntry/BasicID.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/EntryManager.hpp"

#include <boost/optional.hpp>

#include <functional>

namespace Monitor {

/// Changes the property of the entry in one committed transaction; false if the
/// entry is gone or `change` returns false (nothing to write). A store that refuses
/// the change is left as it was.
bool ChangeProperty(MonitoredEntry::EntryManager& manager, const ID& id,
                    const std::function<bool(MonitoredEntry::EntryProperty&)>& change);

/// Sets the subscription state and the error flag; the flag stays 1 while a Problem
/// of the entry is set.
void SetMonitoringState(MonitoredEntry::EntryManager& manager, const ID& id, int subscriptionState, int errorFlag,
                        MonitoredEntry::ErrorReason reason = MonitoredEntry::ErrorReason::None);
/// Sets the Problem bits `set` and clears those of `clear` in `property`; when they
/// change, the error flag follows (1 while any is set, else 0). False when they did not.
bool ChangeProblems(MonitoredEntry::EntryProperty& property, int set, int clear);
/// Sets the Problem bits `set` and clears those of `clear`, as ChangeProblems; nothing
/// is written when they do not change.
void SetProblems(MonitoredEntry::EntryManager& manager, const ID& id, int set, int clear);
/// Shows a worker's unexpected failure (WorkerFailed); never throws, so the worker can
/// carry on whatever went wrong.
void ShowFailure(MonitoredEntry::EntryManager& manager, const ID& id) noexcept;

/// What the monitors of an entry work with, read under the manager's lock.
struct EntryView {
    bool monitoring = false;
    MonitoredEntry::Distinction distinction;
    int interval = 0;
};
boost::optional<EntryView> ReadEntry(const MonitoredEntry::EntryManager& manager, const ID& id);

}  // namespace Monitor
