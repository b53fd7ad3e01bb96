#pragma once
// Windows that wait, after a change, until the subscription keeper has acted on an entry
// (the entry manager's switch, the wizard's last page) poll this, a few times a second,
// up to the wait limit.

#include "MonitoredEntry/EntryManager.hpp"

#include <chrono>

namespace UI {

/// How often a waiting window looks again.
inline constexpr std::chrono::milliseconds subscriptionPollInterval{200};

/// When a wait that starts now is over however the subscription stands.
std::chrono::steady_clock::time_point SubscriptionWaitEnd();

/// True once the keeper has acted on entry `id` (subscribed or failed), and when the
/// entry is gone or cannot be read: a wait for it ends then as well.
bool SubscriptionSettled(MonitoredEntry::EntryManager& manager, const ID& id);

}  // namespace UI
