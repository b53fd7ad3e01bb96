#pragma once
// One machine monitor per monitored entry; each tells `contacts` (if given) whether
// its machine answered.

#include "Monitoring/Contact.hpp"
#include "Monitoring/MachineMonitor.hpp"
#include "Monitoring/MonitorManager.hpp"

namespace Monitor {

class MachineMonitorManager : public MonitorManager<MachineMonitor> {
public:
    explicit MachineMonitorManager(MonitoredEntry::EntryManager& manager, ContactObserver* contacts = nullptr)
        : MonitorManager<MachineMonitor>([&manager, contacts](const ID& id) {
              return std::make_shared<MachineMonitor>(id, manager, contacts);
          })
    {
    }

protected:
    void Keep(MachineMonitor& monitor) override { monitor.Refresh(); }
};

}  // namespace Monitor
