#pragma once
// The one way a worker of the engine survives an unexpected failure (anything but a
// request to stop): the failure is shown, the worker pauses a little longer after each
// failure in a row, and then carries on with its next round. No worker ends for good
// while the entry still shows it as working.

#include <boost/chrono/duration.hpp>

#include <functional>

namespace Monitor {

struct Recovery {
    /// The longest pause after failures in a row (1 s, 2 s, 4 s ... up to this).
    boost::chrono::milliseconds limit{60000};
    /// Tells the person (an entry's error state); what it throws is swallowed.
    std::function<void()> show;
    /// Waits for the pause; false when the worker is to end instead. Empty: an
    /// interruptible sleep of a library thread.
    std::function<bool(boost::chrono::milliseconds)> pause;
};

/// Runs `round` again and again until it returns false or the library thread is
/// interrupted; returns 0 then. `round` is told how many failures in a row came before
/// it (0 once a round ended normally).
int KeepRunning(const std::function<bool(int failures)>& round, const Recovery& recovery);

}  // namespace Monitor
