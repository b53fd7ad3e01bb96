#pragma once
// The engine as the main window assembles it, against the simulated machine on
// 127.0.0.1, with recording popups and sound; stopped in the main window's order.

#include "Fakes.hpp"

#include "HTTP/Abort.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "Monitoring/DetectedEventManager.hpp"
#include "Monitoring/EventMonitorManager.hpp"
#include "Monitoring/EventSignalReceiver.hpp"
#include "Monitoring/HostAddresses.hpp"
#include "Monitoring/MachineMonitorManager.hpp"
#include "Monitoring/PopupEventManager.hpp"

#include "QuillhavenSim/Machine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace EngineTesting {

inline int Count(const QuillhavenSim::Machine& machine, const std::string& command, const std::string& method = "POST")
{
    int n = 0;
    for (const auto& request : machine.Requests())
        if (request.method == method && (command.empty() || request.command == command)) ++n;
    return n;
}

// Reads that were answered; the machine's challenge for credentials is not one.
inline int FeedReads(const QuillhavenSim::Machine& machine)
{
    int n = 0;
    for (const auto& request : machine.Requests())
        if (request.method == "GET" && request.status != 401) ++n;
    return n;
}

/// The entry's machine and account, read under the entry manager's lock (which must not
/// be held while a signal is handed to the monitors).
inline MonitoredEntry::Distinction DistinctionOf(MonitoredEntry::EntryManager& manager, const ID& id)
{
    std::lock_guard lock(manager);
    return MonitoredEntry::Distinction(manager.GetDB().GetEntry(id));
}

inline bool Subscribed(const QuillhavenSim::Machine& machine, int port)
{
    for (const auto& s : machine.Subscriptions())
        if (s.user == "alice" && s.listenPort == port) return true;
    return false;
}

class Engine : public ::testing::Test {
protected:
    /// The entries the engine starts with, as a data file may hold them (the store does
    /// not check what it is given); made for the machine, before its users exist.
    using StoreMaker = std::function<MonitoredEntry::EntryDB(const QuillhavenSim::Machine&)>;

    explicit Engine(StoreMaker store = {}) : store_(std::move(store)) { machine.AddUser("alice", "secret", "Alice"); }

    ~Engine() override { Stop(); }

    /// As the main window stops it: requests end within a second from here on, every
    /// monitor is asked at once, the logger logs what is still queued.
    void Stop()
    {
        if (stopped) return;
        stopped = true;
        HTTP::EndRequestsBy(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        popup.stop();
        detected.ClearObserver();
        receiver->RemoveObserver(&events);
        receiver->Stop();
        manager.RemoveObserver(&machines);
        manager.RemoveObserver(&events);
        machines.InterruptAll();
        events.InterruptAll();
        machines.StopAll();
        events.StopAll();
        detected.stop();
        HTTP::ClearRequestDeadline();
    }

    void Start(bool withMachineMonitors = false)
    {
        receiver->AddObserver(&events);
        receiver->Start();
        manager.AddObserver(&events);
        if (withMachineMonitors) manager.AddObserver(&machines);
        detected.SetObserver(&popup);
        popup.start();
        detected.start();
    }

    ID Entry(const Fakes::EntrySettings& settings = {}) { return Fakes::AddEntry(manager, L"127.0.0.1", machine.HttpPort(), settings); }
    int Port() const { return receiver->Port(); }
    std::size_t Logged(const ID& id) { return Fakes::Log(manager, id).GetEventList().size(); }
    std::pair<int, int> State(const ID& id)
    {
        const auto p = Fakes::PropertyOf(manager, id);
        return {p.GetSubscriptionState(), p.GetErrorFlag()};
    }

    StoreMaker store_;
    Fakes::ScopedLimits limits;
    QuillhavenSim::Machine machine;
    MonitoredEntry::EntryManager manager{store_ ? store_(machine) : MonitoredEntry::EntryDB()};
    MachineEvent::DetectedEventQueue queue{200};
    std::unique_ptr<Monitor::EventSignalReceiver> receiver = Monitor::EventSignalReceiver::Open();
    Monitor::EventMonitorManager events{manager, queue};
    Monitor::MachineMonitorManager machines{manager, &events};
    Fakes::FakePopups popups;
    Fakes::RecordingSound sound{20};
    MachineEvent::DetectedEventManager detected{manager, queue};
    MachineEvent::PopupEventManager popup{manager, popups, sound, {20, 10, 601}};
    bool stopped = false;
};

}  // namespace EngineTesting
