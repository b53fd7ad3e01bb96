#pragma once
// Keeps one entry's feed subscription alive: subscribes when started, renews at the
// subscribe interval, retries at the shorter retry interval after a failure,
// subscribes again at once when the entry's machine or user changes, and unsubscribes
// as its thread ends. Publishes the feed location for the entry's event monitor and
// writes the outcome into the entry's monitoring state.
//
// A machine that forgot the subscription (it restarted) or comes back after it did
// not answer is subscribed again at once, with a growing pause while it keeps failing
// or keeps refusing the feed after taking the subscription. An unexpected failure shows
// as an error and the keeper tries again after such a pause instead of ending.

#include "MonitoredEntry/BasicID.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/EntryProperty.hpp"

#include <ostrel/thread/actor.hpp>

#include <boost/chrono/duration.hpp>
#include <boost/optional.hpp>
#include <boost/thread/mutex.hpp>

#include <functional>
#include <memory>
#include <string>

namespace MonitoredEntry {
class EntryManager;
}

namespace Monitor {

class Subscriber : public ostrel::actor<ostrel::boost_thread_actor_impl> {
public:
    /// `recovered` (may be empty) is called on the keeper's thread when a subscription
    /// succeeds after a failed attempt or after RenewNow: signals may have been missed.
    Subscriber(const ID& id, MonitoredEntry::EntryManager& manager, std::function<void()> recovered = {});
    ~Subscriber() override;

    /// Takes over the entry's current machine and user; when they differ from the ones
    /// subscribed with, the keeper subscribes again at once.
    void Refresh();

    /// The machine refused the feed as though it held no subscription: subscribe again.
    /// The first few such renewals come at once (and after a failed attempt, after its
    /// back-off pause); while reads go on being refused, each waits longer, up to the
    /// retry interval, until a feed read succeeds.
    void RenewNow();
    /// A feed read succeeded: the subscription is confirmed and renewals come at once again.
    void NoteFeedRead();
    /// Monitoring was switched off: from now on no request with the password. Returns at
    /// once: the keeper makes no further attempt and its thread ends (unsubscribing), a
    /// reader waiting for the location gets none. The owner stops the keeper afterwards.
    void Halt();
    /// Halt came since the last Resume.
    bool Halted() const;
    /// Undoes Halt, before the keeper is started again. A Halt that comes while it starts
    /// still holds: the keeper then ends at once.
    void Resume();

    /// The wait before a renewal after `refusals` feed refusals in a row: none for the
    /// first few, then 1 s doubling, never more than `limit`.
    static boost::chrono::milliseconds RefusalPause(int refusals, boost::chrono::milliseconds limit);
    /// A contact with the machine ended: `answered` false when it got no answer. The
    /// first answer after such a silence subscribes again (the machine may have restarted).
    void NoteContact(bool answered);

    /// Holds the feed location steady while the feed is read: a renewal waits for it.
    class ScopedRSSFeedURLLock {
    public:
        explicit ScopedRSSFeedURLLock(Subscriber& subscriber);
        ScopedRSSFeedURLLock(const ScopedRSSFeedURLLock&) = delete;
        ScopedRSSFeedURLLock& operator=(const ScopedRSSFeedURLLock&) = delete;

        /// Waits until a subscription attempt has completed since the start (or the
        /// keeper has ended); the location while a subscription for this machine and
        /// account is in force. A subscription still made for a machine or account the
        /// entry no longer has is waited out, so a reading never goes to the new machine
        /// with the old machine's location. An interruption point.
        /// `current` gives the machine and account the reading is for; it is asked again
        /// while waiting (it may change meanwhile) and the last answer is left in `used`.
        boost::optional<std::wstring> GetURL(const std::function<MonitoredEntry::Distinction()>& current,
                                             MonitoredEntry::Distinction& used);

    private:
        Subscriber& subscriber_;
        boost::unique_lock<boost::mutex> lock_;
    };

    struct Pimpl;

protected:
    void on_start() override;
    int run() override;

private:
    /// One subscription attempt and the wait after it; false once halted.
    bool Round();
    bool Wait();
    void End();
    void SetState(int subscriptionState, int errorFlag,
                  MonitoredEntry::ErrorReason reason = MonitoredEntry::ErrorReason::None);

    std::unique_ptr<Pimpl> pimpl;
};

}  // namespace Monitor
