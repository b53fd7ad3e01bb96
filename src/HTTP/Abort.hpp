#pragma once
// When a request in progress gives up early: a library thread that is asked to stop
// (boost::thread::interrupt) ends its transfer at once, and once the program ends
// every transfer of the process ends by the deadline given here. Such a request fails
// with HTTP::Error, like any other that did not get its answer.

#include <chrono>

namespace HTTP {

/// Every request of the process, running or still to come, ends by `deadline`.
void EndRequestsBy(std::chrono::steady_clock::time_point deadline);
/// Requests run their full timeouts again.
void ClearRequestDeadline();

/// Installs the check in the transport library; done by the first connection.
void InstallAbortCheck();

/// True when whatever the calling thread waits for on a machine's behalf (a request, a
/// name lookup) is to end now: the thread is a library thread asked to stop, or the
/// program's request deadline has passed.
bool RequestsEnding();

}  // namespace HTTP
