/*
 * Builds entry properties, checks them against today's ranges or an earlier accepted config,
 * compares their stored settings, and makes the default property from the tunables.
 */
#include "MonitoredEntry/EntryProperty.hpp"

#include "Settings/Config.hpp"

namespace MonitoredEntry {

EntryProperty::EntryProperty(bool monitoring, const MFP& mfp, const User& user, const Config& config,
                             int subscriptionState, int errorFlag)
    : monitoring_(monitoring), subscriptionState_(subscriptionState), errorFlag_(errorFlag), mfp_(mfp),
      user_(user), config_(config)
{
}

bool EntryProperty::IsValid() const { return mfp_.IsValid() && user_.IsValid() && config_.IsValid(); }

bool EntryProperty::IsValid(const Config& accepted) const
{
    return mfp_.IsValid() && user_.IsValid() && config_.IsValid(accepted);
}

bool EntryProperty::SameSettings(const EntryProperty& other) const
{
    // Subscription state, error flag, problems, left-out items and error reason are left out, so
    // status updates count as unchanged settings.
    return monitoring_ == other.monitoring_ && mfp_ == other.mfp_ && user_ == other.user_ && config_ == other.config_;
}

EntryProperty MakeDefaultEntryProperty(const EntryDefaults& d)
{
    MFP mfp;
    mfp.SetHTTP(d.http);
    mfp.SetHTTPS(d.https);
    mfp.SetSSL(d.ssl);
    const Config config(d.logMax, d.intervalMs, d.notice, d.noticeVoice, d.thumbnailHidden, d.eraseTimeMs,
                        d.eventRead, d.deleteMsg, d.notifyDisplay);
    // The account is default-constructed, and subscription state and error flag start at zero.
    return EntryProperty(d.monitoring, mfp, User(), config);
}

const EntryProperty& GetDefaultEntryProperty() { return ::Config::Instance().defaultEntryProperty(); }

}  // namespace MonitoredEntry
