#pragma once
// After a change that makes the subscription keeper act on an entry (switching
// monitoring, adding an entry, another machine or password), the entry windows follow
// it with a job: the work looks at the entry a few times a second, up to the wait
// limit, and says how it stands.

#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Jobs/Job.hpp"

#include <chrono>
#include <memory>
#include <string>

class QWidget;

namespace UI {

/// How often the work looks again.
inline constexpr std::chrono::milliseconds subscriptionPollInterval{200};

/// How the entry stood when the wait ended.
struct SubscriptionOutcome {
    enum class Kind {
        Settled,  // the keeper acted: `state` 1 subscribed, 2 failed or unsubscribed
        Gone,     // the entry went, or could not be read: nothing more to wait for
        Late,     // the wait limit passed first
    };
    Kind kind = Kind::Late;
    int state = 0;
    MonitoredEntry::ErrorReason reason = MonitoredEntry::ErrorReason::None;
    std::wstring machine;  // the entry's machine and account as lists show them
    std::wstring account;

    /// The keeper failed because the machine refused the account's password.
    bool Refused() const
    {
        return kind == Kind::Settled && state == 2 && reason == MonitoredEntry::ErrorReason::CredentialsRefused;
    }
};

/// The work of the wait, on a job's worker: until the keeper has acted on entry `id`
/// (its subscription state is no longer 0), the entry is gone, the wait limit passed
/// or the job is killed. The manager's lock is held only to look.
SubscriptionOutcome WaitForKeeper(JobControl& control, MonitoredEntry::EntryManager& manager, const ID& id);

/// Starts the wait as a job of `owner` (the manager is kept alive by it); `done` gets
/// the outcome on the GUI thread (not when the job was killed or `owner` went).
Job* FollowSubscription(QWidget* owner, std::shared_ptr<MonitoredEntry::EntryManager> manager, const ID& id,
                        std::function<void(const SubscriptionOutcome&)> done);

/// When the outcome is a refused password: tells the person over `window`, naming the
/// machine and the account, and returns true.
bool TellRefusal(QWidget* window, const SubscriptionOutcome& outcome);

}  // namespace UI
