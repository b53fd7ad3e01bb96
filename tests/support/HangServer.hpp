#pragma once
// A machine that hangs: it accepts every TCP connection on 127.0.0.1 and never says a
// word. An HTTP request to it waits for an answer; an HTTPS one stalls in the TLS
// handshake (the greeting is read, none comes back). Header-only, so that benchmarks
// use it too.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <thread>

class HangServer {
public:
    /// Listens on `address` (a loopback address), on a port the system picks.
    explicit HangServer(const char* address = "127.0.0.1")
        : acceptor_(io_, {boost::asio::ip::make_address(address), 0})
    {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~HangServer()
    {
        io_.stop();
        thread_.join();
    }
    HangServer(const HangServer&) = delete;
    HangServer& operator=(const HangServer&) = delete;

    unsigned short Port() const { return acceptor_.local_endpoint().port(); }
    /// Connections accepted so far.
    int Accepted() const { return accepted_.load(); }

private:
    void Accept()
    {
        acceptor_.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            if (error) return;
            ++accepted_;
            Drain(held_.emplace(held_.end(), std::move(socket)));
            Accept();
        });
    }

    // Reads whatever comes so the client never blocks on sending; answers nothing.
    void Drain(std::list<boost::asio::ip::tcp::socket>::iterator socket)
    {
        auto buffer = std::make_shared<std::array<char, 4096>>();
        socket->async_read_some(boost::asio::buffer(*buffer),
                                [this, socket, buffer](const boost::system::error_code& error, std::size_t) {
                                    if (error) {
                                        held_.erase(socket);
                                        return;
                                    }
                                    Drain(socket);
                                });
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::list<boost::asio::ip::tcp::socket> held_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
