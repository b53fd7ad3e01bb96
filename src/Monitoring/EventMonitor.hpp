#pragma once
// Reads one entry's feed when its machine signals, when asked, and at the entry's
// interval; hands every item that is new since the last accepted reading to the
// detected-event queue, and then remembers the reading as the entry's latest feed.
// Owns the entry's subscription keeper, which it starts and stops on its own thread,
// so that nobody else waits for an unsubscription. An unexpected failure shows as the
// entry's error and the monitor carries on after a pause, keeping what it had read.
// Switching the entry's monitoring off halts the keeper at once and drops a reading
// still in hand: nothing more is read, logged or announced for the entry.

#include "MonitoredEntry/BasicID.hpp"
#include "Monitoring/DetectedEvent.hpp"

#include <ostrel/thread/actor.hpp>

#include <memory>

namespace MonitoredEntry {
class EntryManager;
}

namespace Monitor {

class Signal;

class EventMonitor : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    EventMonitor(const ID& id, MonitoredEntry::EntryManager& manager, MachineEvent::DetectedEventQueue& queue);
    ~EventMonitor() override;

    const ID& GetID() const;

    /// Called for every signal on a listener thread; returns at once. Signals that
    /// need a name lookup are matched later on the monitor's own thread.
    void OnSignal(const Signal& signal);

    /// The entry changed: takes over its machine, user, interval and Monitoring
    /// switch; subscribes or unsubscribes as the switch and the host require.
    void Update();

    /// Feed readings made so far (successful or not).
    unsigned long Readings() const;

    /// Another part of the program talked to the entry's machine (see Subscriber).
    void NoteContact(bool answered);
    /// The machine monitor's check: read the feed now, which confirms that the machine
    /// still holds the subscription (a machine that restarted unseen refuses the read,
    /// and the keeper subscribes again). Nothing happens while monitoring is off.
    void ConfirmSubscription();

    struct Pimpl;

protected:
    int run() override;
    /// Stops the keeper's request in progress at once, so the monitor's own wait for
    /// the feed location ends too.
    void on_interrupt() override;

private:
    /// One pass: keeper, reading, detection, delivery, then the wait.
    void Round();
    bool Disabled() const;
    /// Forgets the reading in hand; its items are found again by a later reading.
    void Discard();
    void End();
    /// Starts or stops the keeper as the entry's Monitoring switch wants.
    void Reconcile();
    void ReadFeed();
    void Detect();
    void Deliver();
    /// Waits for a signal or the interval; true when a signal ended the wait.
    bool Wait();

    std::unique_ptr<Pimpl> pimpl;
};

}  // namespace Monitor
