/*
 * Keeps one process-wide request deadline as raw steady-clock ticks and gives the transport
 * library a check that reports an interrupted boost thread or a passed deadline. Setting a
 * deadline installs the check itself, so no earlier setup is needed.
 */
#include "HTTP/Abort.hpp"

#include <transport/transport.hpp>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <mutex>

namespace HTTP {

namespace {

using Clock = std::chrono::steady_clock;
// Clock ticks of the deadline; the largest value stands for none.
std::atomic<Clock::rep> deadlineTicks{Clock::time_point::max().time_since_epoch().count()};

bool ShouldAbort() { return RequestsEnding(); }

}  // namespace

bool RequestsEnding()
{
    if (boost::this_thread::interruption_requested()) return true;
    return Clock::now().time_since_epoch().count() >= deadlineTicks.load(std::memory_order_relaxed);
}

void EndRequestsBy(Clock::time_point deadline)
{
    InstallAbortCheck();
    deadlineTicks.store(deadline.time_since_epoch().count());
}

void ClearRequestDeadline() { deadlineTicks.store(Clock::time_point::max().time_since_epoch().count()); }

void InstallAbortCheck()
{
    static std::once_flag once;
    // call_once installs the check only once, even when several threads call this at the same
    // time.
    std::call_once(once, [] { transport::SetAbortCheck(&ShouldAbort); });
}

}  // namespace HTTP
