#include "Monitoring/Subscriber.hpp"

#include "Utility/Limits.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/Contact.hpp"
#include "Monitoring/EntryState.hpp"
#include "Monitoring/KeepRunning.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/Refusal.hpp"
#include "QH/TimeoutTable.hpp"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <mutex>

namespace Monitor {

using MonitoredEntry::MFP;
using MonitoredEntry::User;

namespace {
// Renewals for a refused feed that come without a pause: a machine that restarted
// needs one, a machine that keeps refusing does not get a loop.
constexpr int freeRenewals = 2;

boost::chrono::milliseconds RetryInterval()
{
    return boost::chrono::milliseconds(std::max(Limits::Current().retrySubscribeIntervalMs, 0));
}
}  // namespace

struct Subscriber::Pimpl {
    Pimpl(const ID& id, MonitoredEntry::EntryManager& manager, std::function<void()> recovered)
        : manager(manager), id(id), recovered(std::move(recovered))
    {
    }

    MonitoredEntry::EntryManager& manager;
    const ID id;
    const std::function<void()> recovered;

    boost::mutex snapshotMutex;
    boost::condition_variable wakeUp;
    MFP mfp;
    User user;
    bool changed = false;
    bool renew = false;   // an attempt is wanted now (after the back-off pause)
    bool silent = false;  // the machine did not answer the last contact
    int refusals = 0;     // renewals asked for by refused feed reads since the last good read
    std::atomic<bool> halted{false};

    // The keeper's thread only.
    int failures = 0;  // attempts failed in a row
    boost::chrono::steady_clock::time_point lastAttempt;

    boost::mutex urlMutex;
    boost::condition_variable urlReady;
    boost::optional<std::wstring> url;
    MFP urlMfp;  // what the location was subscribed with
    User urlUser;
    bool ready = false;

    /// The location serves a reading of this machine and account.
    bool Serves(const MFP& mfp, const User& user) const
    {
        return MonitoredEntry::SameSubscription(urlMfp, urlUser, mfp, user);
    }

    /// The entry's machine and user, if it exists.
    bool Read(MFP& mfpOut, User& userOut)
    {
        std::lock_guard lock(manager);
        if (!manager.GetDB().Contains(id)) return false;
        const auto& property = manager.GetDB().GetEntry(id).GetProperty();
        mfpOut = property.GetMFP();
        userOut = property.GetUser();
        return true;
    }
};

Subscriber::Subscriber(const ID& id, MonitoredEntry::EntryManager& manager, std::function<void()> recovered)
    : pimpl(std::make_unique<Pimpl>(id, manager, std::move(recovered)))
{
}

Subscriber::~Subscriber()
{
    try {
        stop();
    } catch (...) {
    }
}

void Subscriber::on_start()
{
    MFP mfp;
    User user;
    const bool found = pimpl->Read(mfp, user);
    {
        boost::lock_guard lock(pimpl->snapshotMutex);
        if (found) {
            pimpl->mfp = mfp;
            pimpl->user = user;
        }
        pimpl->changed = false;
    }
    {
        boost::lock_guard lock(pimpl->snapshotMutex);
        pimpl->refusals = 0;
    }
    boost::lock_guard lock(pimpl->urlMutex);
    pimpl->ready = false;
}

void Subscriber::Refresh()
{
    MFP mfp;
    User user;
    if (!pimpl->Read(mfp, user)) return;
    boost::lock_guard lock(pimpl->snapshotMutex);
    // A new name shown for the machine or the account, or the same password enciphered
    // anew, leaves the subscription as it is.
    const bool same = MonitoredEntry::SameSubscription(mfp, user, pimpl->mfp, pimpl->user);
    pimpl->mfp = mfp;
    pimpl->user = user;
    if (same) return;
    pimpl->changed = true;
    pimpl->wakeUp.notify_all();
}

void Subscriber::RenewNow()
{
    boost::lock_guard lock(pimpl->snapshotMutex);
    ++pimpl->refusals;
    pimpl->renew = true;
    pimpl->wakeUp.notify_all();
}

void Subscriber::NoteFeedRead()
{
    boost::lock_guard lock(pimpl->snapshotMutex);
    pimpl->refusals = 0;
}

void Subscriber::Halt()
{
    Pimpl& p = *pimpl;
    p.halted = true;
    // Each wait checks the flag under its own lock: taking the lock once before the
    // wake-up means no waiter misses it.
    {
        boost::lock_guard lock(p.snapshotMutex);
        p.wakeUp.notify_all();
    }
    boost::lock_guard lock(p.urlMutex);
    p.urlReady.notify_all();
}

bool Subscriber::Halted() const { return pimpl->halted; }

void Subscriber::Resume() { pimpl->halted = false; }

boost::chrono::milliseconds Subscriber::RefusalPause(int refusals, boost::chrono::milliseconds limit)
{
    return BackOff(refusals - freeRenewals, limit);
}

void Subscriber::NoteContact(bool answered)
{
    boost::lock_guard lock(pimpl->snapshotMutex);
    if (!answered) {
        pimpl->silent = true;
        return;
    }
    if (!pimpl->silent) return;
    pimpl->silent = false;
    pimpl->renew = true;
    pimpl->wakeUp.notify_all();
}

Subscriber::ScopedRSSFeedURLLock::ScopedRSSFeedURLLock(Subscriber& subscriber)
    : subscriber_(subscriber), lock_(subscriber.pimpl->urlMutex)
{
}

boost::optional<std::wstring> Subscriber::ScopedRSSFeedURLLock::GetURL(
    const std::function<MonitoredEntry::Distinction()>& current, MonitoredEntry::Distinction& used)
{
    Pimpl& p = *subscriber_.pimpl;
    p.urlReady.wait(lock_, [&] { return p.ready || p.halted; });
    for (;;) {
        if (p.halted) return boost::none;
        used = current();
        const auto serves = [&] { return p.halted || !p.url || p.Serves(used.GetMFP(), used.GetUser()); };
        if (p.urlReady.wait_for(lock_, boost::chrono::milliseconds(100), serves))
            return p.halted ? boost::none : p.url;
    }
}

int Subscriber::run()
{
    // Whatever ends the thread, the subscription goes with it.
    struct Ending {
        Subscriber& subscriber;
        ~Ending() { subscriber.End(); }
    } ending{*this};

    Pimpl& p = *pimpl;
    p.failures = 0;
    Recovery recovery;
    recovery.limit = RetryInterval();
    // Not a failure of the machine: shown as an error and tried again after a pause, so
    // that the entry does not stay unwatched until the next start.
    recovery.show = [&] {
        p.urlReady.notify_all();
        SetState(2, 1);
    };
    return KeepRunning([this](int) { return Round(); }, recovery);
}

bool Subscriber::Round()
{
    Pimpl& p = *pimpl;
    MFP mfp;
    User user;
    bool renewal = false;
    {
        boost::lock_guard lock(p.snapshotMutex);
        if (p.halted) return false;
        mfp = p.mfp;
        user = p.user;
        p.changed = false;
        renewal = p.renew;
        p.renew = false;
    }
    boost::this_thread::interruption_point();
    try {
        QuillhavenServer server(mfp);
        {
            boost::unique_lock lock(p.urlMutex);
            boost::this_thread::interruption_point();
            p.url.reset();
            p.url = server.SubscribeToRSSFeed(user);
            p.urlMfp = mfp;
            p.urlUser = user;
            p.ready = true;
        }
        p.urlReady.notify_all();
        {
            boost::lock_guard lock(p.snapshotMutex);
            p.silent = false;
        }
        const bool recovered = p.failures > 0 || renewal;
        p.failures = 0;
        SetState(1, 0);
        // Signals sent while no subscription was held are read now, not at the interval.
        if (recovered && p.recovered) p.recovered();
    } catch (const HTTP::Error& error) {
        p.urlReady.notify_all();  // the location went: a reader waiting for the new one gives up
        ++p.failures;
        if (!MachineAnswered(error)) NoteContact(false);
        // A refused password is named as such wherever the entry's state is shown.
        SetState(2, 1,
                 QH::CredentialsRefused(error) ? MonitoredEntry::ErrorReason::CredentialsRefused
                                               : MonitoredEntry::ErrorReason::None);
    }
    p.lastAttempt = boost::chrono::steady_clock::now();
    return Wait();
}

bool Subscriber::Wait()
{
    using namespace boost::chrono;
    Pimpl& p = *pimpl;
    int waitMs = 0;
    {
        boost::lock_guard lock(p.urlMutex);
        waitMs = p.url ? Limits::Current().subscribeIntervalMs : Limits::Current().retrySubscribeIntervalMs;
    }
    const milliseconds retry = RetryInterval();
    const auto regular = p.lastAttempt + milliseconds(std::max(waitMs, 0));
    boost::unique_lock lock(p.snapshotMutex);
    for (;;) {
        if (p.halted) return false;
        const auto earliestRenewal =
            p.lastAttempt + std::max(BackOff(p.failures, retry), RefusalPause(p.refusals, retry));
        const auto now = steady_clock::now();
        if (p.changed || now >= regular || (p.renew && now >= earliestRenewal)) return true;
        p.wakeUp.wait_until(lock, p.renew ? std::min(regular, earliestRenewal) : regular);
    }
}

void Subscriber::End()
{
    boost::this_thread::disable_interruption quiet;
    Pimpl& p = *pimpl;
    {
        boost::lock_guard lock(p.urlMutex);
        p.url.reset();
        p.ready = true;
    }
    p.urlReady.notify_all();

    try {
        {
            boost::lock_guard lock(p.urlMutex);
            p.url.reset();
        }
        MFP mfp;
        User user;
        {
            boost::lock_guard lock(p.snapshotMutex);
            mfp = p.mfp;
            user = p.user;
        }
        try {
            QuillhavenServer server(mfp);
            server.UnsubscribeToRSSFeed(user, QH::Config::CurrentRecord(QH::Request::Unsubscribe));
            SetState(2, 0);
        } catch (...) {
            SetState(2, 1);
        }
    } catch (...) {
        // Nothing leaves the end of the thread.
    }
}

void Subscriber::SetState(int subscriptionState, int errorFlag, MonitoredEntry::ErrorReason reason)
{
    boost::this_thread::interruption_point();
    SetMonitoringState(pimpl->manager, pimpl->id, subscriptionState, errorFlag, reason);
}

}  // namespace Monitor
