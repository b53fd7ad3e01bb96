#pragma once
// A web server that is no machine: every request gets a small HTML page, as a router's
// or a storage box's configuration pages would answer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PlainWebServer {
public:
    /// Listens on `address` (a loopback address) at an ephemeral port.
    explicit PlainWebServer(const std::string& address);
    ~PlainWebServer();
    PlainWebServer(const PlainWebServer&) = delete;
    PlainWebServer& operator=(const PlainWebServer&) = delete;

    std::uint16_t Port() const;
    /// Requests answered so far.
    int Served() const { return served_; }

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl_;
    std::atomic<int> served_{0};
};
