#pragma once
// Where the machines come from. The library runs one search at a time through its
// backend; the program uses the Avahi backend, tests use their own.

#include "discovery/Record.hpp"

#include <functional>
#include <stdexcept>
#include <vector>

namespace Discovery {

/// The network search itself failed (the discovery service broke off or refused).
class SearchFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// This computer has no discovery service to ask (no Avahi daemon, no system bus):
/// nothing can be found, and machines must be typed in.
class NoDiscoveryService : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// True once the caller of a search has given up on it; a search looks a few times a
/// second and ends soon after, with what it found so far.
using Stopped = std::function<bool()>;

class Backend {
public:
    virtual ~Backend() = default;
    /// Runs one search and returns the machines found. A search that failed throws
    /// SearchFailure; a computer without a discovery service throws NoDiscoveryService.
    virtual std::vector<Machine> Search() = 0;
    /// The same, ending early once `stopped` says so. Backends whose search is quick
    /// need not look.
    virtual std::vector<Machine> Search(const Stopped& stopped)
    {
        (void)stopped;
        return Search();
    }
};

}  // namespace Discovery
