#pragma once
// What the entry windows ask a machine, each call made on a job's worker. The windows
// take them from here, so that a test can hand in a machine layer that fails the way
// no simulated machine can (a failure of the system below the transport).

#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

/// One user of a machine's list.
struct ListedUser {
    unsigned index = 0;        // the machine's numbering: 1 for the first user
    std::wstring displayName;  // may be empty
    std::wstring userName;     // the account ID
};

struct MachineRequests {
    /// The machine's security policy (0: it lists its users, 1: the account is typed in).
    std::function<int(const MonitoredEntry::MFP&)> securityPolicy;
    /// The users the machine lists.
    std::function<std::vector<ListedUser>(const MonitoredEntry::MFP&)> users;
    /// True when the machine accepts the account's ID and password.
    std::function<bool(const MonitoredEntry::MFP&, const MonitoredEntry::User&)> authenticate;
    /// Opens the machine's notification-item page for the account in the desktop's
    /// browser; false when the desktop has none.
    std::function<bool(const MonitoredEntry::MFP&, const MonitoredEntry::User&)> openNotificationItems;

    /// The requests as the machines answer them (QuillhavenServer).
    static MachineRequests ToMachines();
    /// The requests the windows use: ToMachines unless a test replaced them.
    static MachineRequests Current();
    /// Replaces them (tests); empty restores ToMachines.
    static void Replace(std::shared_ptr<const MachineRequests> requests);
};

}  // namespace UI
