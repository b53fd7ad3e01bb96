#include "Monitoring/MachineMonitor.hpp"

#include "Utility/Limits.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/Contact.hpp"
#include "Monitoring/EntryState.hpp"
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

    /// Runs one request; a failure of the machine changes nothing.
    void Ask(const std::function<void()>& request)
    {
        bool answered = true;
        try {
            request();
        } catch (const HTTP::Error& error) {
            answered = MachineAnswered(error);
        }
        if (contacts) contacts->OnContact(id, answered);
    }

    /// One check: the machine's name, then the user's display name.
    void Check()
    {
        MFP mfp;
        User user;
        Snapshot(mfp, user);
        Ask([&] {
            QuillhavenServer server(mfp);
            boost::this_thread::interruption_point();
            const auto settings = server.GetMachineSettings();
            ChangeProperty(manager, id, [&](MonitoredEntry::EntryProperty& property) {
                MFP changed = property.GetMFP();
                changed.SetName(Reported(settings->machineName));
                property.SetMFP(changed);
                return true;
            });
        });

        Snapshot(mfp, user);
        Ask([&] {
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
    }
};

MachineMonitor::MachineMonitor(const ID& id, MonitoredEntry::EntryManager& manager, ContactObserver* contacts)
    : pimpl(std::make_unique<Pimpl>(id, manager, contacts))
{
}

MachineMonitor::~MachineMonitor()
{
    try {
        stop();
    } catch (...) {
    }
}

const ID& MachineMonitor::GetID() const { return pimpl->id; }

void MachineMonitor::Refresh()
{
    const auto view = ReadEntry(pimpl->manager, pimpl->id);
    if (!view) return;
    boost::lock_guard lock(pimpl->mutex);
    pimpl->mfp = view->distinction.GetMFP();
    pimpl->user = view->distinction.GetUser();
}

int MachineMonitor::run()
{
    Pimpl& p = *pimpl;
    int failures = 0;
    Refresh();
    for (;;) {
        try {
            boost::chrono::milliseconds wait(Limits::Current().machineMonitorIntervalMs);
            try {
                p.Check();
                failures = 0;
            } catch (const boost::thread_interrupted&) {
                throw;
            } catch (...) {
                // Not the machine's failure: shown as the entry's error, tried again soon.
                ShowFailure(p.manager, p.id);
                wait = std::min(wait, BackOff(++failures, boost::chrono::milliseconds(60000)));
            }
            boost::unique_lock lock(p.mutex);
            p.wakeUp.wait_for(lock, wait);
        } catch (const boost::thread_interrupted&) {
            return 0;
        }
    }
}

}  // namespace Monitor
