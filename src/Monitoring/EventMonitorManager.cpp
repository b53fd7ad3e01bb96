/*
 * Builds one EventMonitor per entry through the base manager's factory, each sharing the entry
 * manager and detected-event queue; signals go to every monitor, while contact reports and checks
 * go only to the monitor whose ID matches.
 */
#include "Monitoring/EventMonitorManager.hpp"

namespace Monitor {

EventMonitorManager::EventMonitorManager(MonitoredEntry::EntryManager& manager, MachineEvent::DetectedEventQueue& queue)
    : MonitorManager<EventMonitor>(
          [&manager, &queue](const ID& id) { return std::make_shared<EventMonitor>(id, manager, queue); })
{
}

void EventMonitorManager::OnSignal(const Signal& signal)
{
    ForEach([&](EventMonitor& monitor) { monitor.OnSignal(signal); });
}

void EventMonitorManager::OnContact(const ID& entryID, bool answered)
{
    ForEach([&](EventMonitor& monitor) {
        // Every monitor is scanned, so an unknown entry ID reaches none.
        if (monitor.GetID() == entryID) monitor.NoteContact(answered);
    });
}

void EventMonitorManager::OnCheck(const ID& entryID)
{
    ForEach([&](EventMonitor& monitor) {
        if (monitor.GetID() == entryID) monitor.ConfirmSubscription();
    });
}

}  // namespace Monitor
