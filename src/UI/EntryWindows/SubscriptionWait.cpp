#include "Norvane/UI/EntryWindows/SubscriptionWait.hpp"

#include "Utility/Limits.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

namespace UI {

std::chrono::steady_clock::time_point SubscriptionWaitEnd()
{
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(std::max(0, Limits::Current().subscriptionWaitLimitMs));
}

bool SubscriptionSettled(MonitoredEntry::EntryManager& manager, const ID& id)
{
    try {
        std::lock_guard lock(manager);
        return manager.GetDB().GetEntry(id).GetProperty().GetSubscriptionState() != 0;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace UI
