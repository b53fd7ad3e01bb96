/*
 * On its own thread, repeatedly asks the entry's machine for its name and the user's display name
 * and writes them into the entry, reporting each request's outcome to the contact observer and
 * asking for a subscription check when either request was answered. Refresh copies the machine and
 * user from the entry under the mutex, and Check takes a fresh snapshot before each request.
 * Unexpected failures are shown as the entry's error and retried by KeepRunning after growing
 * pauses.
 */
#include "Monitoring/MachineMonitor.hpp"

#include "Utility/Limits.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/Contact.hpp"
#include "Monitoring/EntryState.hpp"
#include "Monitoring/KeepRunning.hpp"
#include "QH/QuillhavenServer.hpp"
#include "Utility/Text.hpp"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <functional>

namespace Monitor {

using MonitoredEntry::MFP;
using MonitoredEntry::User;

namespace {
boost::optional<std::wstring> Reported(const std::string& name)
{
    // An empty reported name becomes no name at all rather than an empty wide string.
    if (name.empty()) return boost::none;
    return Text::Widen(name);
}
}  // namespace

struct MachineMonitor::Pimpl {
    Pimpl(const ID& id, MonitoredEntry::EntryManager& manager, ContactObserver* contacts)
        : manager(manager), id(id), contacts(contacts)
    {
    }

    MonitoredEntry::EntryManager& manager;
    const ID id;
    ContactObserver* const contacts;
    // Guards mfp and user, which Refresh writes and Snapshot reads.
    boost::mutex mutex;
    boost::condition_variable wakeUp;
    MFP mfp;
    User user;

    void Snapshot(MFP& mfpOut, User& userOut)
    {
        boost::lock_guard lock(mutex);
        mfpOut = mfp;
        userOut = user;
    }

    /// Runs one request; a failure of the machine changes nothing. True when the
    /// machine answered.
    bool Ask(const std::function<void()>& request)
    {
        bool answered = true;
        try {
            request();
        } catch (const HTTP::Error& error) {
            // Only HTTP errors are judged here, and MachineAnswered decides whether the error
            // still proves a reply; any other exception leaves Ask without a contact report and
            // reaches KeepRunning.
            answered = MachineAnswered(error);
        }
        // Without an observer, the result is only returned.
        if (contacts) contacts->OnContact(id, answered);
        return answered;
    }

    /// One check: the machine's name, then the user's display name.
    void Check()
    {
        MFP mfp;
        User user;
        Snapshot(mfp, user);
        bool answered = Ask([&] {
            QuillhavenServer server(mfp);
            // Lets an interruption end the round before the machine is contacted.
            boost::this_thread::interruption_point();
            const auto settings = server.GetMachineSettings();
            ChangeProperty(manager, id, [&](MonitoredEntry::EntryProperty& property) {
                MFP changed = property.GetMFP();
                changed.SetName(Reported(settings->machineName));
                property.SetMFP(changed);
                return true;
            });
        });

        // Taken again so that a Refresh made during the first request applies to the second.
        Snapshot(mfp, user);
        // With |=, a reply to either request is enough to trigger the subscription check.
        answered |= Ask([&] {
            QuillhavenServer server(mfp);
            boost::this_thread::interruption_point();
            const auto info = server.GetUserInfo(user);
            ChangeProperty(manager, id, [&](MonitoredEntry::EntryProperty& property) {
                User changed = property.GetUser();
                changed.SetName(Reported(info->displayName));
                property.SetUser(changed);
                return true;
            });
        });
        // A feed read is the cheapest proof that the subscription is still held: it
        // changes nothing on the machine and brings what a lost signal did not.
        if (answered && contacts) contacts->OnCheck(id);
    }
};

MachineMonitor::MachineMonitor(const ID& id, MonitoredEntry::EntryManager& manager, ContactObserver* contacts)
    : pimpl(std::make_unique<Pimpl>(id, manager, contacts))
{
}

MachineMonitor::~MachineMonitor()
{
    // Stop errors are swallowed so that destruction never throws.
    try {
        stop();
    } catch (...) {
    }
}

const ID& MachineMonitor::GetID() const { return pimpl->id; }

void MachineMonitor::Refresh()
{
    // An entry that cannot be read leaves the last machine and user in place.
    const auto view = ReadEntry(pimpl->manager, pimpl->id);
    if (!view) return;
    boost::lock_guard lock(pimpl->mutex);
    pimpl->mfp = view->distinction.GetMFP();
    pimpl->user = view->distinction.GetUser();
}

int MachineMonitor::run()
{
    Pimpl& p = *pimpl;
    // Loads the machine and user before the first check.
    Refresh();
    const auto interval = [] {
        // Read on every call, so a changed limit applies at the next wait; a negative value
        // becomes zero.
        return boost::chrono::milliseconds(std::max(Limits::Current().machineMonitorIntervalMs, 0));
    };
    Recovery recovery;
    // Not the machine's failure: shown as the entry's error, tried again soon.
    recovery.show = [&] { ShowFailure(p.manager, p.id); };
    // Pauses never exceed the interval or one minute; with a 10000 ms interval they grow 1 s, 2 s,
    // 4 s, 8 s and then stay at 10 s.
    recovery.limit = std::min(interval(), boost::chrono::milliseconds(60000));
    return KeepRunning(
        [&](int) {
            p.Check();
            boost::unique_lock lock(p.mutex);
            // The wait ends after the interval or on a notification; since the round always
            // returns true, KeepRunning ends only when the thread is interrupted.
            p.wakeUp.wait_for(lock, interval());
            return true;
        },
        recovery);
}

}  // namespace Monitor
