/*
 * Waits in a job for the entry keeper to act on an entry, and tells the person when credentials
 * were refused. WaitForKeeper polls Look until the entry is gone or unreadable, gets a nonzero
 * subscription state, or the time limit passes. FollowSubscription runs that wait as a request job
 * and passes the outcome to a callback. TellRefusal shows the notice for a refused outcome.
 */
#include "Norvane/UI/EntryWindows/SubscriptionWait.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "Utility/Limits.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <mutex>

namespace UI {

namespace {

// One look at the entry; false while the keeper has not acted on it.
bool Look(MonitoredEntry::EntryManager& manager, const ID& id, SubscriptionOutcome& outcome)
{
    try {
        // The whole read happens under the manager's lock, so every field below comes from the
        // same state of the database.
        std::lock_guard lock(manager);
        const auto& db = manager.GetDB();
        if (!db.Contains(id)) {
            outcome.kind = SubscriptionOutcome::Kind::Gone;
            return true;
        }
        const auto& property = db.GetEntry(id).GetProperty();
        const auto& user = property.GetUser();
        // Machine and account are filled before the state check, so a Late outcome still names the
        // entry as last seen.
        outcome.machine = SearchAgent::DisplayText(property.GetMFP());
        outcome.account = user.GetName() ? *user.GetName() : user.GetID();
        outcome.state = property.GetSubscriptionState();
        outcome.reason = property.GetErrorReason();
        // A state of 0 means the keeper has not acted yet, and polling goes on.
        if (outcome.state == 0) return false;
        outcome.kind = SubscriptionOutcome::Kind::Settled;
        return true;
    } catch (const std::exception&) {
        // An entry that cannot be read ends the wait as a gone one does.
        outcome.kind = SubscriptionOutcome::Kind::Gone;
        return true;
    }
}

}  // namespace

SubscriptionOutcome WaitForKeeper(JobControl& control, MonitoredEntry::EntryManager& manager, const ID& id)
{
    // A negative limit counts as zero: the first Look is then the only one before Late.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::max(0, Limits::Current().subscriptionWaitLimitMs));
    SubscriptionOutcome outcome;
    for (;;) {
        if (Look(manager, id, outcome)) return outcome;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Each pause lasts the poll interval or the time left, whichever is shorter; a false
        // return from Sleep also ends the wait as Late.
        if (!control.Sleep(std::min(left, subscriptionPollInterval))) break;  // killed
    }
    outcome.kind = SubscriptionOutcome::Kind::Late;
    return outcome;
}

Job* FollowSubscription(QWidget* owner, std::shared_ptr<MonitoredEntry::EntryManager> manager, const ID& id,
                        std::function<void(const SubscriptionOutcome&)> done)
{
    return StartRequest<SubscriptionOutcome>(
        owner,
        [manager = std::move(manager), id](JobControl& control) { return WaitForKeeper(control, *manager, id); },
        [done = std::move(done)](const JobResult&, const SubscriptionOutcome* outcome) {
            // With no outcome pointer, done is not called.
            if (outcome) done(*outcome);
        });
}

bool TellRefusal(QWidget* window, const SubscriptionOutcome& outcome)
{
    // The return value says whether the notice was shown.
    if (!outcome.Refused()) return false;
    const QString text = QString::fromStdWString(LoadString(StringId::CredentialsRefusedNotice))
                             .arg(QString::fromStdWString(outcome.machine), QString::fromStdWString(outcome.account));
    Message::TellText(window, text.toStdWString());
    return true;
}

}  // namespace UI
