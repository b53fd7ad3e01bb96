#pragma once
// A machine that answers garbage: it accepts every TCP connection on 127.0.0.1, reads the
// request and answers every one with the same bytes, then closes the connection. With
// NotHttp the bytes are no HTTP at all; with HttpJunk they are an HTTP answer whose body
// is an HTML page where the program expects XML or a document. Header-only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class GarbageServer {
public:
    enum class Kind { NotHttp, HttpJunk };

    explicit GarbageServer(Kind kind) : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        static const char notHttp[] = "\x16\x03\x01 garbage \xfe\xfe\r\n\r\n garbage";
        const std::string page = "<html><body>\x01\xff no machine here </body>";
        reply_ = kind == Kind::NotHttp ? std::string(notHttp, sizeof notHttp - 1)
                                       : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                             std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~GarbageServer()
    {
        io_.stop();
        thread_.join();
    }
    GarbageServer(const GarbageServer&) = delete;
    GarbageServer& operator=(const GarbageServer&) = delete;

    unsigned short Port() const { return acceptor_.local_endpoint().port(); }
    int Answered() const { return answered_.load(); }

private:
    using Socket = boost::asio::ip::tcp::socket;

    void Accept()
    {
        acceptor_.async_accept([this](const boost::system::error_code& error, Socket socket) {
            if (error) return;
            auto held = std::make_shared<Socket>(std::move(socket));
            auto buffer = std::make_shared<std::array<char, 8192>>();
            // The request's first bytes are enough: the answer does not depend on them.
            held->async_read_some(boost::asio::buffer(*buffer), [this, held, buffer](const boost::system::error_code& e,
                                                                                      std::size_t) {
                if (e) return;
                boost::asio::async_write(*held, boost::asio::buffer(reply_),
                                         [this, held](const boost::system::error_code&, std::size_t) {
                                             ++answered_;
                                             boost::system::error_code ignored;
                                             held->shutdown(Socket::shutdown_both, ignored);
                                             held->close(ignored);
                                         });
            });
            Accept();
        });
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::string reply_;
    std::atomic<int> answered_{0};
    std::thread thread_;
};
