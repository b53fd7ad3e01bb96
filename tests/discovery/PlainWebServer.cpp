/*
 * Runs a blocking HTTP server on a background thread that answers every connection with the same
 * small HTML page. The constructor binds the acceptor to the given address on port 0, so the
 * system picks the port, which Port reads back. The thread then serves one connection at a time:
 * it reads the request head and any body, writes the page and counts the exchange in served_. The
 * destructor shuts the listening socket down so that the thread's blocked accept fails and the
 * thread returns, and only after that joins it and closes the acceptor.
 */
#include "PlainWebServer.hpp"

#include <utility>  // Boost 1.74 asio uses std::exchange without including it

#include <boost/asio.hpp>

#include <sys/socket.h>

#include <thread>

namespace asio = boost::asio;

struct PlainWebServer::Pimpl {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
};

namespace {

// Errors are kept in `ec` rather than thrown, so a client that drops the connection early ends
// only this exchange and not the serving thread.
void Answer(asio::ip::tcp::socket& socket)
{
    boost::system::error_code ec;
    asio::streambuf request;
    // read_until returns the offset just past the blank line, but the streambuf may already hold
    // body bytes read beyond it.
    const std::size_t headerEnd = asio::read_until(socket, request, "\r\n\r\n", ec);
    if (ec) return;
    // Read the body too, so that the client sees a whole exchange.
    std::string head(asio::buffers_begin(request.data()), asio::buffers_begin(request.data()) + std::ptrdiff_t(headerEnd));
    std::size_t length = 0;
    // Both spellings are tried and a later match overwrites an earlier one. The offset 16 is the
    // length of either name, so for "Content-Length: 12\r\n" stoul sees "12\r\n..." and stops at
    // the first non-digit, giving 12.
    for (const char* name : {"Content-Length: ", "content-length: "})
        if (auto at = head.find(name); at != std::string::npos) length = std::stoul(head.substr(at + 16));
    // Reads only the body bytes still missing. With the head ending at 100 bytes, 105 bytes
    // buffered and a length of 12, it reads exactly 7 more.
    if (request.size() - headerEnd < length) asio::read(socket, request, asio::transfer_exactly(length - (request.size() - headerEnd)), ec);
    const std::string page = "<!DOCTYPE html><html><head><title>Router</title></head><body>Login</body></html>";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    asio::write(socket, asio::buffer(answer), ec);
}

}  // namespace

PlainWebServer::PlainWebServer(const std::string& address) : pimpl_(std::make_unique<Pimpl>())
{
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), 0);
    pimpl_->acceptor.open(endpoint.protocol());
    pimpl_->acceptor.bind(endpoint);
    pimpl_->acceptor.listen();
    // The thread captures this, so the object must outlive it, which the destructor's join
    // ensures.
    pimpl_->thread = std::thread([this] {
        for (;;) {
            asio::ip::tcp::socket socket(pimpl_->io);
            boost::system::error_code ec;
            pimpl_->acceptor.accept(socket, ec);
            // This is reached once the destructor's shutdown makes accept fail.
            if (ec) return;
            Answer(socket);
            ++served_;
        }
    });
}

PlainWebServer::~PlainWebServer()
{
    // Shutting the listening socket down wakes the blocked accept.
    ::shutdown(pimpl_->acceptor.native_handle(), SHUT_RDWR);
    pimpl_->thread.join();
    boost::system::error_code ec;
    pimpl_->acceptor.close(ec);
}

std::uint16_t PlainWebServer::Port() const { return pimpl_->acceptor.local_endpoint().port(); }
