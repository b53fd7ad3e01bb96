#include "Monitoring/HostAddresses.hpp"

#include "HTTP/Abort.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace Monitor {

// One resolution in progress; its thread fills it and may outlive every waiter.
struct HostAddresses::Resolution {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    Addresses addresses;
};

std::shared_ptr<HostAddresses::Resolution> HostAddresses::Start(const std::string& host)
{
    auto resolution = std::make_shared<Resolution>();
    try {
        std::thread([resolution, host] {
            Addresses addresses = Resolve(host);
            std::lock_guard lock(resolution->mutex);
            resolution->addresses = std::move(addresses);
            resolution->finished = true;
            resolution->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(resolution->mutex);  // no thread to spare: no addresses this time
        resolution->finished = true;
    }
    return resolution;
}

HostAddresses::Addresses HostAddresses::Lookup(const std::string& host)
{
    std::shared_ptr<Resolution> resolution;
    {
        std::lock_guard lock(mutex_);
        const auto found = known_.find(host);
        if (found != known_.end() && Clock::now() - found->second.resolved < lifetime_) return found->second.addresses;
        auto& running = running_[host];
        if (!running) {
            running = Start(host);
            ++resolutions_;
        }
        resolution = running;
    }

    // Waits in short steps, so that a stop of the program or of this thread is seen.
    const auto limit = Clock::now() + lookupLimit_;
    bool finished = false;
    Addresses addresses;
    {
        std::unique_lock lock(resolution->mutex);
        while (!resolution->finished && Clock::now() < limit && !HTTP::RequestsEnding())
            resolution->done.wait_until(lock, std::min(limit, Clock::now() + std::chrono::milliseconds(50)));
        finished = resolution->finished;
        if (finished) addresses = resolution->addresses;
    }
    if (!finished && HTTP::RequestsEnding()) return {};

    std::lock_guard lock(mutex_);
    if (finished) {
        const auto running = running_.find(host);
        if (running != running_.end() && running->second == resolution) running_.erase(running);
    }
    // A name that does not resolve within the limit counts as one without addresses
    // for the lifetime; the resolution goes on and serves the next lookup.
    known_[host] = Known{addresses, Clock::now()};
    return addresses;
}

unsigned long HostAddresses::Resolutions() const
{
    std::lock_guard lock(mutex_);
    return resolutions_;
}

void HostAddresses::Clear()
{
    std::lock_guard lock(mutex_);
    known_.clear();
    running_.clear();
}

HostAddresses& HostAddresses::Shared()
{
    static HostAddresses shared;
    return shared;
}

HostAddresses::Addresses HostAddresses::Resolve(const std::string& host)
{
    // Only the addresses are compared, so the service plays no part; a numeric one
    // keeps the answer independent of the local services database.
    Addresses addresses;
    if (host.empty()) return addresses;
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code error;
    const auto results = resolver.resolve(host, "0", boost::asio::ip::resolver_base::numeric_service, error);
    if (error) return addresses;
    for (const auto& result : results) {
        const auto address = result.endpoint().address();
        bool seen = false;
        for (const auto& known : addresses) seen = seen || SameAddress(known, address);
        if (!seen) addresses.push_back(address);
    }
    return addresses;
}

bool SameAddress(const boost::asio::ip::address& a, const boost::asio::ip::address& b)
{
    if (a.is_v4() != b.is_v4()) return false;
    if (a.is_v4()) return a.to_v4() == b.to_v4();
    const auto a6 = a.to_v6();
    const auto b6 = b.to_v6();
    return a6.to_bytes() == b6.to_bytes() && a6.scope_id() == b6.scope_id();
}

}  // namespace Monitor
