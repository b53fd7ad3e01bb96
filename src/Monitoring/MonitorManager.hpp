#pragma once
// Keeps exactly one monitor per monitored entry as entries are added, changed and
// removed. A monitor stays while its entry exists, also while the entry's monitoring
// is off; it goes when the entry is removed, and is stopped in the background there:
// a machine that does not answer its unsubscription stalls neither the change notices
// of the other entries nor the windows.

#include "MonitoredEntry/EntryManager.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Monitor {

template <class M>
class MonitorManager : public MonitoredEntry::EntryManager::Observer {
public:
    using Pointer = std::shared_ptr<M>;
    using Factory = std::function<Pointer(const ID&)>;

    explicit MonitorManager(Factory factory) : factory_(std::move(factory)) {}
    MonitorManager(const MonitorManager&) = delete;
    MonitorManager& operator=(const MonitorManager&) = delete;
    /// Unregister from the entry manager first; the monitors stop as they go.
    ~MonitorManager() override { JoinRetired(true); }

    /// On the entry manager's worker thread: drops the monitors of removed entries,
    /// refreshes the others and starts one for each newly monitored entry.
    void OnEntryChanged(const MonitoredEntry::EntryManager& manager) override
    {
        std::vector<Pointer> kept, dropped, added;
        {
            std::lock_guard lock(mutex_);
            std::lock_guard entries(manager);
            const auto& db = manager.GetDB();
            for (const Pointer& monitor : monitors_)
                (db.Contains(monitor->GetID()) ? kept : dropped).push_back(monitor);
            for (const auto& entry : db.GetEntryList()) {
                if (!entry->IsMonitoring() || Find(entry->GetID())) continue;
                added.push_back(factory_(entry->GetID()));
            }
        }
        for (const Pointer& monitor : kept) Keep(*monitor);
        for (const Pointer& monitor : added) monitor->start();
        {
            std::lock_guard lock(mutex_);
            std::vector<Pointer> monitors = kept;
            monitors.insert(monitors.end(), added.begin(), added.end());
            std::sort(monitors.begin(), monitors.end(),
                      [](const Pointer& a, const Pointer& b) { return a->GetID() < b->GetID(); });
            monitors_.swap(monitors);
        }
        for (Pointer& monitor : dropped) Retire(std::move(monitor));
    }

    /// The current monitors in entry order.
    std::vector<Pointer> GetMonitors() const
    {
        std::lock_guard lock(mutex_);
        return monitors_;
    }

    /// Asks every monitor to stop without waiting for any of them.
    void InterruptAll()
    {
        for (const Pointer& monitor : GetMonitors()) monitor->interrupt();
    }

    /// Stops every monitor (they stay listed), all at once, and waits for them and for
    /// the removed ones still stopping; used at shutdown.
    void StopAll()
    {
        const auto monitors = GetMonitors();
        for (const Pointer& monitor : monitors) monitor->interrupt();
        for (const Pointer& monitor : monitors) monitor->stop();
        JoinRetired(true);
    }

protected:
    /// A monitor whose entry still exists sees the change.
    virtual void Keep(M& monitor) = 0;

    template <class F>
    void ForEach(F&& f) const
    {
        std::lock_guard lock(mutex_);
        for (const Pointer& monitor : monitors_) f(*monitor);
    }

private:
    struct Retired {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    /// Stops a monitor of a removed entry on a thread of its own.
    void Retire(Pointer monitor)
    {
        if (!monitor) return;
        JoinRetired(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Even the request to stop may wait (for a keeper that is busy unsubscribing).
        std::thread thread([monitor = std::move(monitor), done]() mutable {
            try {
                monitor->stop();
            } catch (...) {
            }
            monitor.reset();
            *done = true;
        });
        std::lock_guard lock(retiredMutex_);
        retired_.push_back(Retired{std::move(thread), std::move(done)});
    }

    /// Joins the stopping threads that are done (all of them when `all`).
    void JoinRetired(bool all)
    {
        std::vector<Retired> joining;
        {
            std::lock_guard lock(retiredMutex_);
            for (auto it = retired_.begin(); it != retired_.end();) {
                if (all || *it->done) {
                    joining.push_back(std::move(*it));
                    it = retired_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Retired& r : joining) r.thread.join();
    }

    bool Find(const ID& id) const
    {
        return std::any_of(monitors_.begin(), monitors_.end(),
                           [&](const Pointer& monitor) { return monitor->GetID() == id; });
    }

    Factory factory_;
    mutable std::mutex mutex_;
    std::vector<Pointer> monitors_;
    std::mutex retiredMutex_;
    std::vector<Retired> retired_;
};

}  // namespace Monitor
