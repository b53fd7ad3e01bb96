#pragma once
// Everything that configures one entry: the machine, the account and the settings,
// plus runtime fields (not stored) that give the entry's displayed status.

#include "MonitoredEntry/Config.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"

struct EntryDefaults;

namespace MonitoredEntry {

/// Why an entry's last subscription failed, where the machine said why; runtime state
/// like the subscription state (not stored, not part of validity).
enum class ErrorReason { None = 0, CredentialsRefused = 1 };

class EntryProperty {
public:
    /// What the monitors found wrong besides a failed subscription; bits of Problems.
    enum Problem : int {
        ReadFailed = 1,       // the last feed read got no answer or an unusable one
        FeedRefused = 2,      // the machine refused the feed as though not subscribed
        EventsNotLogged = 4,  // the store refused the entry's new events; they wait to be logged
        WorkerFailed = 8,     // a worker met an unexpected failure and carries on after a pause
    };

    EntryProperty() = default;
    EntryProperty(bool monitoring, const MFP& mfp, const User& user, const Config& config,
                  int subscriptionState = 0, int errorFlag = 0);

    const bool& GetMonitoring() const { return monitoring_; }
    void SetMonitoring(const bool& value) { monitoring_ = value; }
    /// 0 until the subscription keeper acted, 1 subscribed, 2 failed or unsubscribed.
    const int& GetSubscriptionState() const { return subscriptionState_; }
    void SetSubscriptionState(const int& value) { subscriptionState_ = value; }
    /// 1 when the last subscription attempt or feed check failed, or a Problem is set.
    const int& GetErrorFlag() const { return errorFlag_; }
    void SetErrorFlag(const int& value) { errorFlag_ = value; }
    /// Runtime: the Problem bits that explain the error flag.
    const int& GetProblems() const { return problems_; }
    void SetProblems(const int& value) { problems_ = value; }
    /// Runtime: feed items the last reading with new items had to leave out, since they
    /// cannot become events (a notice date that cannot be read).
    const int& GetLeftOutItems() const { return leftOutItems_; }
    void SetLeftOutItems(const int& value) { leftOutItems_ = value; }
    /// Why the last subscription failed, when the machine said so.
    const ErrorReason& GetErrorReason() const { return errorReason_; }
    void SetErrorReason(const ErrorReason& value) { errorReason_ = value; }
    const MFP& GetMFP() const { return mfp_; }
    void SetMFP(const MFP& value) { mfp_ = value; }
    const User& GetUser() const { return user_; }
    void SetUser(const User& value) { user_ = value; }
    const Config& GetConfig() const { return config_; }
    void SetConfig(const Config& value) { config_ = value; }

    /// The machine, the account and the settings are valid; Monitoring plays no part.
    bool IsValid() const;
    /// The same, except that settings outside today's ranges pass when `accepted` holds
    /// the same values (they were valid when they were set).
    bool IsValid(const Config& accepted) const;
    /// Everything but the runtime status fields is equal.
    bool SameSettings(const EntryProperty& other) const;

private:
    bool monitoring_ = false;
    int subscriptionState_ = 0;
    int errorFlag_ = 0;
    int problems_ = 0;
    int leftOutItems_ = 0;
    ErrorReason errorReason_ = ErrorReason::None;
    MFP mfp_;
    User user_;
    Config config_;
};

/// The starting point of a new entry, built from the "ENTRY_DEFAULT_" tunables and
/// the popup erase time. Name, host and account keep the class defaults.
EntryProperty MakeDefaultEntryProperty(const EntryDefaults& defaults);

/// The default property of the process-wide settings (::Config::Instance()).
const EntryProperty& GetDefaultEntryProperty();

}  // namespace MonitoredEntry
