#pragma once
// Logs the detected events in batches (everything that arrives with gaps shorter than
// the quiet window), one transaction per batch, and forwards the events that deserve
// attention to its observer. A stop logs what is still queued (the batch runs to its
// quiet end first); an unexpected failure keeps the batch and logs it after a pause.
// Events of an entry the store refuses are kept (as many as its log holds) and logged
// with a later batch or after a pause, the entry showing EventsNotLogged meanwhile.

#include "MonitoredEntry/BasicID.hpp"
#include "Monitoring/DetectedEvent.hpp"

#include <ostrel/thread/actor.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace MonitoredEntry {
class EntryManager;
}

namespace MachineEvent {

/// Receives the (entry ID, event ID) pairs selected from each logged batch.
class NotifiableEventManager {
public:
    virtual ~NotifiableEventManager() = default;
    virtual void Notify(const ID& entryID, const ID& eventID) = 0;
};

class DetectedEventManager : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    using Selection = std::vector<std::pair<ID, ID>>;

    /// A batch ends once the queue stayed empty this long.
    static constexpr long quietWindowMs = 300;
    /// The longest pause after failures in a row.
    static constexpr long restartLimitMs = 10000;

    DetectedEventManager(MonitoredEntry::EntryManager& manager, DetectedEventQueue& queue);
    ~DetectedEventManager() override;

    void SetObserver(NotifiableEventManager* observer);
    void ClearObserver() { SetObserver(nullptr); }

    using Events = std::vector<DetectedEventPointer>;

    /// Logs one batch in one transaction and returns the pairs to announce, in order.
    /// Events of removed entries and events already logged are skipped. The events of an
    /// entry the store refuses go to `refused` (if given), and the entry is marked
    /// EventsNotLogged; an entry whose events are logged loses that mark.
    static Selection LogBatch(MonitoredEntry::EntryManager& manager, const Events& batch, Events* refused = nullptr);
    /// LogBatch for each event on its own; an event that fails is left out, its entry
    /// showing the failure.
    static Selection LogOneByOne(MonitoredEntry::EntryManager& manager, const Events& batch, Events* refused = nullptr);

    /// Events waiting for their entry to be taken by the store.
    std::size_t Held() const;

    struct Pimpl;

protected:
    int run() override;

private:
    /// Collects a batch, logs it, forwards the selection; `failures` in a row came before.
    void Round(int failures);
    /// Keeps refused events for another try, at most a log's worth per entry.
    void Hold(Events refused);

    std::unique_ptr<Pimpl> pimpl;
};

}  // namespace MachineEvent
