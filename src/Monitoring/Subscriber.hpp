#pragma once
// Keeps one entry's feed subscription alive: subscribes when started, renews at the
// subscribe interval, retries at the shorter retry interval after a failure,
// subscribes again at once when the entry's machine or user changes, and unsubscribes
// as its thread ends. Publishes the feed location for the entry's event monitor and
// writes the outcome into the entry's monitoring state.
//
// A machine that forgot the subscription (it restarted) or comes back after it did
// not answer is subscribed again at once, with a growing pause while it keeps failing.
// An unexpected failure shows as an error and the keeper tries again after such a
// pause instead of ending.

#include "MonitoredEntry/BasicID.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/EntryProperty.hpp"

#include <ostrel/thread/actor.hpp>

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

    /// The machine no longer knows the subscription: subscribe again now, or, while
    /// attempts keep failing, after the back-off pause.
    void RenewNow();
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
    void End();
    void SetState(int subscriptionState, int errorFlag,
                  MonitoredEntry::ErrorReason reason = MonitoredEntry::ErrorReason::None);

    std::unique_ptr<Pimpl> pimpl;
};

}  // namespace Monitor
