#pragma once
// The UDP listener for machine signals: every datagram with content, from any sender,
// becomes an EventSignal carrying the sender's address and is handed to each observer.
// The content plays no part. Three I/O threads run the socket while started.

#include "Monitoring/Signal.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Monitor {

class EventSignalReceiver {
public:
    /// Opens an IPv4 socket bound to all local addresses and `port`. Raises
    /// ostrel::system_error when the socket cannot be opened or bound.
    explicit EventSignalReceiver(unsigned short port);
    EventSignalReceiver(const EventSignalReceiver&) = delete;
    EventSignalReceiver& operator=(const EventSignalReceiver&) = delete;
    ~EventSignalReceiver();

    /// Bound to `port`, or, when that port cannot be had (another program or another
    /// person's session holds it), to a free port the system picks.
    static std::unique_ptr<EventSignalReceiver> Bind(unsigned short port);
    /// Bind with the listen port of the current limits; the limits then name the port
    /// in use, so that every subscription tells the machines where to signal.
    static std::unique_ptr<EventSignalReceiver> Open();

    /// The process-wide listener (Open); created on first use (and raising as the
    /// constructor does, again at the next use).
    static EventSignalReceiver& Instance();

    bool AddObserver(EventSignalObserver* observer);
    bool RemoveObserver(EventSignalObserver* observer);

    void Start();
    void Stop();
    bool IsStarted() const;
    unsigned short Port() const;

    /// Datagrams with content received since construction.
    unsigned long Received() const;

private:
    void Receive();
    void OnReceived(const boost::system::error_code& error, std::size_t bytes);

    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_;
    char buffer_[1] = {};
    boost::asio::ip::udp::endpoint sender_;
    bool receiving_ = false;  // a receive is posted and its completion has not run
    std::vector<std::thread> threads_;
    std::vector<EventSignalObserver*> observers_;
    bool started_ = false;
    bool stopping_ = false;
    unsigned long received_ = 0;
    mutable std::recursive_mutex mutex_;
};

}  // namespace Monitor
