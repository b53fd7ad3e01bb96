#include "Monitoring/KeepRunning.hpp"

#include "Monitoring/Contact.hpp"

#include <boost/thread/thread.hpp>

namespace Monitor {

int KeepRunning(const std::function<bool(int failures)>& round, const Recovery& recovery)
{
    int failures = 0;
    for (;;) {
        try {
            if (!round(failures)) return 0;
            failures = 0;
            continue;
        } catch (const boost::thread_interrupted&) {
            return 0;
        } catch (...) {
            ++failures;
        }
        try {
            if (recovery.show) recovery.show();
        } catch (const boost::thread_interrupted&) {
            return 0;
        } catch (...) {
            // Showing the failure failed as well; the pause and the next round still come.
        }
        try {
            const auto wait = BackOff(failures, recovery.limit);
            if (recovery.pause) {
                if (!recovery.pause(wait)) return 0;
            } else {
                boost::this_thread::sleep_for(wait);
            }
        } catch (const boost::thread_interrupted&) {
            return 0;
        } catch (...) {
            // A pause that could not be waited for is over; the next round comes.
        }
    }
}

}  // namespace Monitor
