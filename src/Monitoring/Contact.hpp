#pragma once
// What the monitors of one entry tell each other about its machine: whether it
// answered a request at all, and how long a worker waits before it tries again after
// failures in a row.

#include "MonitoredEntry/BasicID.hpp"

#include <boost/chrono/duration.hpp>

namespace HTTP {
class Error;
}

namespace Monitor {

/// False when the request got no answer (unreachable, timed out, cut off); true when
/// the machine answered, even with a refusal or something unreadable.
bool MachineAnswered(const HTTP::Error& error);

/// True when a feed read was refused as though the machine held no subscription for
/// us: "FAIL_NO_FEED_REGISTERED", or the statuses 401, 403 and 404 that machines give
/// for a feed they no longer serve.
bool SubscriptionGone(const HTTP::Error& error);

/// Told of every contact with an entry's machine.
class ContactObserver {
public:
    virtual ~ContactObserver() = default;
    virtual void OnContact(const ID& entryID, bool answered) = 0;
    /// The machine monitor's periodic check got an answer: time to confirm that the
    /// machine still holds the entry's subscription.
    virtual void OnCheck(const ID& entryID) = 0;
};

/// The wait before the next try after `failures` failures in a row: none after none,
/// then 1 s doubling each time, never more than `limit`.
boost::chrono::milliseconds BackOff(int failures, boost::chrono::milliseconds limit);

}  // namespace Monitor
