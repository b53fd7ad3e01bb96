/*
 * Runs a loopback acceptor on a thread of its own and gives each accepted socket its own serving
 * thread. That thread reads one request head and body, records the request under the mutex, then
 * writes the handler's bytes and may add filler, a trickle or a stall. The destructor sets
 * `stopping`, wakes waiting connection threads through the condition variable and shuts down their
 * sockets. It then connects once to itself, so the blocking accept returns and sees the flag.
 * Requests() copies the record under the same mutex, so a test may read it while connections are
 * still open.
 */
#pragma once
// A tiny HTTP server on the loopback address that answers each request with what a
// test scripts: any status, header or body, a body that never ends, or silence.
// It records every request it reads.

#include <boost/asio.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_http {

struct Request {
    std::string method;
    std::string target;
    std::string headers;  // the raw header block
    std::string body;

    // Matches the name case-insensitively by searching the lowercased block for CRLF, name and
    // colon, so the request line itself never matches. The value starts past the CRLF (2) and
    // colon (1), spaces skipped: "\r\nHost:  x" gives "x". Serve keeps the final CRLF in
    // `headers`, so the last header also finds its line end. An absent header gives an empty
    // string.
    std::string Header(const std::string& name) const
    {
        std::string lower = Lower(headers);
        const auto at = lower.find("\r\n" + Lower(name) + ":");
        if (at == std::string::npos) return {};
        const auto begin = headers.find_first_not_of(' ', at + name.size() + 3);
        return headers.substr(begin, headers.find("\r\n", begin) - begin);
    }
    static std::string Lower(std::string text)
    {
        // Converts through unsigned char because passing a negative char to std::tolower is
        // undefined.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// Serve applies these in order: `raw`, then `endlessBytes` of filler, then the trickle, then the
// stall.
struct Response {
    std::string raw;          // written as is
    bool stallAfter = false;  // keep the connection open without a word after `raw`
    std::size_t endlessBytes = 0;  // then stream this many more filler bytes
    int trickleMs = 0;        // then one filler byte every this many ms, until the server goes

    // Always sets Content-Length from the body and adds Connection: close. An empty content type
    // leaves the header out. `extraHeaders` must end each of its lines with its own CRLF.
    static Response Make(int status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders = {})
    {
        Response response;
        response.raw = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        if (!contentType.empty()) response.raw += "Content-Type: " + contentType + "\r\n";
        response.raw += extraHeaders;
        response.raw += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return response;
    }
    static Response Xml(const std::string& body) { return Make(200, "text/xml; charset=utf-8", body); }
};

class ScriptedServer {
public:
    using Handler = std::function<Response(const Request&)>;

    // Binding port 0 lets the system choose a free port, which Port() reads back. The accept
    // thread starts only after the acceptor exists, because it uses it at once.
    explicit ScriptedServer(Handler handler, const std::string& address = "127.0.0.1")
        : handler(std::move(handler)),
          acceptor(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(address), 0))
    {
        acceptThread = std::thread([this] { AcceptLoop(); });
    }

    // `stopping` is set before the poke, so the accept loop drops the poke's connection and
    // returns instead of serving it. Shutting the sockets down ends any read_some that is waiting.
    // The accept thread is joined first because until it returns it may still add to
    // `connectionThreads`.
    ~ScriptedServer()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        {
            std::lock_guard lock(mutex);
            for (auto& socket : sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
        }
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket poke(io);
        poke.connect(acceptor.local_endpoint(), ignored);  // wakes the blocking accept
        acceptThread.join();
        for (auto& thread : connectionThreads) thread.join();
    }

    int Port() const { return acceptor.local_endpoint().port(); }

    std::vector<Request> Requests()
    {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io);
            boost::system::error_code error;
            acceptor.accept(*socket, error);
            std::lock_guard lock(mutex);
            // Checked under the lock after every accept. A connection accepted once shutdown began
            // never gets a thread or a place in `sockets`, where nothing would shut it down.
            if (stopping) return;
            // A failed accept is retried rather than ending the loop.
            if (error) continue;
            sockets.push_back(socket);
            connectionThreads.emplace_back([this, socket] { Serve(*socket); });
        }
    }

    // Reads until the blank line, then takes the method and target from the first two spaces of
    // the request line. An error or a peer that closes early ends the thread with nothing
    // recorded. The request is recorded before the handler runs, so an answer that stalls still
    // shows in Requests().
    void Serve(boost::asio::ip::tcp::socket& socket)
    {
        boost::system::error_code error;
        std::string data;
        char buffer[8192];
        std::size_t headerEnd;
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const std::size_t n = socket.read_some(boost::asio::buffer(buffer), error);
            if (error) return;
            data.append(buffer, n);
        }
        Request request;
        request.headers = data.substr(0, headerEnd + 2);
        const auto firstSpace = data.find(' ');
        request.method = data.substr(0, firstSpace);
        request.target = data.substr(firstSpace + 1, data.find(' ', firstSpace + 1) - firstSpace - 1);
        const std::string length = request.Header("Content-Length");
        // Without Content-Length the body is whatever arrived with the head, and no further read
        // is made.
        const std::size_t want = length.empty() ? 0 : std::stoul(length);
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < want) {
            const std::size_t n = socket.read_some(boost::asio::buffer(buffer), error);
            if (error) return;
            request.body.append(buffer, n);
        }
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        const Response response = handler(request);
        boost::asio::write(socket, boost::asio::buffer(response.raw), error);
        std::string filler(64 * 1024, 'x');
        // Filler goes in whole 64 KiB chunks until the count is reached, so endlessBytes = 100000
        // sends 131072 bytes. The loop also stops on a write error, such as the client closing, or
        // on shutdown.
        for (std::size_t sent = 0; !error && sent < response.endlessBytes && !Stopping(); sent += filler.size())
            boost::asio::write(socket, boost::asio::buffer(filler), error);
        while (!error && response.trickleMs > 0) {
            std::unique_lock lock(mutex);
            // The wait returns true only when `stopping` is set, so the destructor ends a trickle
            // at once instead of after the next interval.
            if (wake.wait_for(lock, std::chrono::milliseconds(response.trickleMs), [this] { return stopping; })) break;
            lock.unlock();
            boost::asio::write(socket, boost::asio::buffer("x", 1), error);
        }
        // Keeps the connection silent until the destructor sets `stopping` and wakes this wait.
        if (response.stallAfter) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping; });
        }
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
    }

    bool Stopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    Handler handler;
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Request> requests;
};

}  // namespace testing_http
