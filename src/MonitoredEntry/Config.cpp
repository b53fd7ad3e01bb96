/*
 * Checks an entry's log capacity, check interval and erase time against the process-wide ranges of
 * Limits::Current(). The second check also lets a value outside today's range stand when it equals
 * the accepted one.
 */
#include "MonitoredEntry/Config.hpp"

#include "Utility/Limits.hpp"

#include <ostrel/exception.hpp>

namespace MonitoredEntry {

namespace {

bool InRange(int value, int low, int high)
{
    // A range whose high lies below its low is a fault in the limits, not in the value, so it
    // throws instead of returning false.
    if (high < low) OSTREL_THROW(ostrel::logic_error() << ostrel::error_message("empty value range"));
    return low <= value && value <= high;
}

}  // namespace

Config::Config(int logMax, int interval, bool notice, bool noticeVoice, bool thumbnailHidden, int eraseTime,
               bool eventRead, bool deleteMsg, int notifyDisplay)
    : logMax_(logMax), interval_(interval), notice_(notice), noticeVoice_(noticeVoice),
      thumbnailHidden_(thumbnailHidden), eraseTime_(eraseTime), eventRead_(eventRead), deleteMsg_(deleteMsg),
      notifyDisplay_(notifyDisplay)
{
}

bool Config::IsValid() const
{
    const Limits::Values& limits = Limits::Current();
    return InRange(logMax_, 1, limits.eventLogMax) &&
           InRange(interval_, limits.checkIntervalMin, limits.checkIntervalMax) &&
           InRange(eraseTime_, limits.eraseIntervalMin, limits.eraseIntervalMax);
}

bool Config::IsValid(const Config& accepted) const
{
    const Limits::Values& limits = Limits::Current();
    // Example: an interval of 500 with a minimum of 1000 still passes when accepted held 500,
    // since 500 is at least the floor of 1. Erase time has a floor of 0, which keeps popups.
    const auto kept = [](int value, int before, int floor) { return value == before && value >= floor; };
    return (InRange(logMax_, 1, limits.eventLogMax) || kept(logMax_, accepted.logMax_, 1)) &&
           (InRange(interval_, limits.checkIntervalMin, limits.checkIntervalMax) ||
            kept(interval_, accepted.interval_, 1)) &&
           (InRange(eraseTime_, limits.eraseIntervalMin, limits.eraseIntervalMax) ||
            kept(eraseTime_, accepted.eraseTime_, 0));
}

}  // namespace MonitoredEntry
