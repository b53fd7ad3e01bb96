/*
 * Supplies the calls the entry windows make to a machine: by default each call opens its own
 * QuillhavenServer to the given machine. A set put in place by Replace takes over for every later
 * Current call until null is passed to Replace.
 */
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"

#include "QH/Answers.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/TimeoutTable.hpp"
#include "Utility/Text.hpp"

#include <mutex>

namespace UI {

namespace {

// Both Current and Replace take this lock before touching the stored replacement.
std::mutex replacedMutex;
std::shared_ptr<const MachineRequests>& Replaced()
{
    // A function-local static, built on its first use.
    static std::shared_ptr<const MachineRequests> replaced;
    return replaced;
}

}  // namespace

MachineRequests MachineRequests::ToMachines()
{
    MachineRequests requests;
    requests.securityPolicy = [](const MonitoredEntry::MFP& mfp) {
        return QuillhavenServer(mfp).GetMachineSettings()->securityPolicy;
    };
    requests.users = [](const MonitoredEntry::MFP& mfp) {
        std::vector<ListedUser> users;
        const auto listed = QuillhavenServer(mfp).GetUserList();
        // Each listed user becomes its number, display name and user name, with both names
        // widened.
        for (const QH::User& user : *listed)
            users.push_back({static_cast<unsigned>(user.number), Text::Widen(user.displayName), Text::Widen(user.userName)});
        return users;
    };
    requests.authenticate = [](const MonitoredEntry::MFP& mfp, const MonitoredEntry::User& user) {
        return QuillhavenServer(mfp).Authenticate(user, QH::Config::CurrentRecord(QH::Request::Authenticate));
    };
    requests.openNotificationItems = [](const MonitoredEntry::MFP& mfp, const MonitoredEntry::User& user) {
        return QuillhavenServer(mfp).OpenInBrowser(user, QuillhavenServer::NotificationItemPage);
    };
    return requests;
}

MachineRequests MachineRequests::Current()
{
    std::lock_guard lock(replacedMutex);
    // Returns a copy, so a later Replace leaves sets already handed out unchanged.
    return Replaced() ? *Replaced() : ToMachines();
}

void MachineRequests::Replace(std::shared_ptr<const MachineRequests> requests)
{
    std::lock_guard lock(replacedMutex);
    // Passing null brings back the calls to the real machines.
    Replaced() = std::move(requests);
}

}  // namespace UI
