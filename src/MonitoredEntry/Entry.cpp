/*
 * Builds each entry with its own shared log sized by the property's log maximum, keeps feeds as
 * immutable shared copies, and checks validity and status-only changes for the store.
 */
#include "MonitoredEntry/Entry.hpp"

#include <algorithm>

namespace MonitoredEntry {

Entry::Entry(const ID& id, const EntryProperty& property)
    : id_(id), property_(property), log_(std::make_shared<const EventLog>(property.GetConfig().GetLogMax()))
{
}

void Entry::SetLatestRSSFeed(const boost::optional<RSS::RSSFeed>& feed)
{
    feed_ = feed ? std::make_shared<const RSS::RSSFeed>(*feed) : nullptr;
}

bool Entry::IsValid() const
{
    if (!property_.IsValid()) return false;
    // A negative maximum is clamped to zero so the cast cannot wrap; such a log is valid only when
    // empty.
    if (log_->GetEventList().size() > static_cast<std::size_t>(std::max(log_->GetMax(), 0))) return false;
    return !feed_ || feed_->IsValid();
}

bool Entry::IsValidAfter(const Entry& stored) const
{
    if (!property_.IsValid(stored.property_.GetConfig())) return false;
    if (log_->GetEventList().size() > static_cast<std::size_t>(std::max(log_->GetMax(), 0))) return false;
    return !feed_ || feed_->IsValid();
}

bool Entry::OnlyStatusDiffers(const Entry& other) const
{
    // Log and feed are compared by pointer, so a log installed through SetEventLog counts as a
    // change even with equal events.
    return id_ == other.id_ && log_ == other.log_ && feed_ == other.feed_ && property_.SameSettings(other.property_);
}

}  // namespace MonitoredEntry
