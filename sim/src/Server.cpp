#include "Server.hpp"

#include "Certificate.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace QuillhavenSim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// 1 MiB; a larger body is answered 413 through Refuse and the connection closes.
constexpr std::size_t requestBodyLimit = 1 << 20;
// Set on the socket before every handshake, read and write, so a silent peer is dropped after 60
// s; a stall lasts this long too.
constexpr auto idleLimit = std::chrono::seconds(60);

using PlainStream = beast::tcp_stream;
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

// Each pending asynchronous handler holds a shared_ptr to the session. It is freed when the last
// one finishes without queuing another.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    // Args carries the TLS context for SecureStream and nothing for PlainStream. made_ records the
    // renewal count at accept time. handler and certificate are references into Server::Impl.
    template <class... Args>
    Session(const Server::Handler& handler, const std::atomic<unsigned>& certificate, tcp::socket socket, Args&... args)
        : handler_(handler), certificate_(certificate), made_(certificate.load()), timer_(socket.get_executor()),
          stream_(std::move(socket), args...)
    {
        boost::system::error_code ec;
        // If the peer address cannot be read, peer_ stays empty and loopback_ false.
        auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
        if (!ec) {
            peer_ = endpoint.address().to_string();
            loopback_ = endpoint.address().is_loopback();
        }
    }

    void Run()
    {
        if constexpr (std::is_same_v<Stream, SecureStream>) {
            beast::get_lowest_layer(stream_).expires_after(idleLimit);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        // A failed handshake queues nothing more, which ends the
                                        // session.
                                        if (!ec) self->Read();
                                    });
        } else {
            Read();
        }
    }

private:
    void Read()
    {
        // A new parser per request, with its body limit set before any byte is read.
        parser_.emplace();
        parser_->body_limit(requestBodyLimit);
        beast::get_lowest_layer(stream_).expires_after(idleLimit);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->OnHeader(ec);
                                });
    }

    // A client that announces its body with "Expect: 100-continue" waits for the go-ahead.
    void OnHeader(beast::error_code ec)
    {
        // A clean end from the peer closes our side. Other errors, timeouts included, end the
        // session without a reply.
        if (ec == http::error::end_of_stream) return Close();
        if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large);
        if (ec) return;
        auto readBody = [self = this->shared_from_this()] {
            http::async_read(self->stream_, self->buffer_, *self->parser_,
                             [self](beast::error_code error, std::size_t) { self->OnRead(error); });
        };
        // The header match ignores case. continue_ is a member because it must outlive the
        // asynchronous write of the interim 100 answer.
        if (!beast::iequals(parser_->get()[http::field::expect], "100-continue")) return readBody();
        continue_ = {http::status::continue_, parser_->get().version()};
        http::async_write(stream_, continue_, [readBody](beast::error_code error, std::size_t) {
            if (!error) readBody();
        });
    }

    void OnRead(beast::error_code ec)
    {
        if (ec == http::error::end_of_stream) return Close();
        if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large);
        if (ec) return;
        // A machine that takes a new certificate restarts its service: connections made
        // with the old one end without an answer.
        if (std::is_same_v<Stream, SecureStream> && made_ != certificate_.load()) return Close();
        auto& message = parser_->get();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.authorization = std::string(message[http::field::authorization]);
        request.body = message.body();
        request.peer = peer_;
        request.peerIsLoopback = loopback_;
        // Runs on the serving thread, so every session waits while the handler works.
        Reply reply = handler_(request);

        response_ = {};
        response_.version(message.version());
        response_.result(static_cast<unsigned>(reply.status));
        response_.set(http::field::server, "Quillhaven");
        if (!reply.contentType.empty()) response_.set(http::field::content_type, reply.contentType);
        // insert rather than set, so a field named twice in the reply is sent twice.
        for (const auto& [name, value] : reply.headers) response_.insert(name, value);  // a field may repeat
        response_.keep_alive(message.keep_alive());
        response_.body() = std::move(reply.body);
        // Sets Content-Length from the string body; a streamed reply takes its length or chunking
        // later.
        response_.prepare_payload();
        stream_body_ = std::move(reply.stream);
        stream_length_ = reply.streamLength;
        stream_chunked_ = reply.chunked;
        // Piece size falls in 1..65536: 0 or anything above the buffer becomes 65536, while e.g.
        // 1000 stays 1000.
        piece_bytes_ = reply.pieceBytes == 0 || reply.pieceBytes > piece_.size() ? piece_.size() : reply.pieceBytes;
        piece_delay_ = std::chrono::milliseconds(reply.pieceDelayMs);
        stall_after_ = reply.stallAfter;

        // The same timer serves the whole-reply delay and the piece pacing; they never run at the
        // same time.
        if (reply.delayMs > 0) {
            timer_.expires_after(std::chrono::milliseconds(reply.delayMs));
            timer_.async_wait([self = this->shared_from_this()](beast::error_code waitError) {
                if (!waitError) self->Write();
            });
        } else {
            Write();
        }
    }

    // An answer to a request that is not read to its end; the connection closes after it.
    void Refuse(http::status status)
    {
        // HTTP/1.1 with keep-alive off, so Write closes the connection once the answer is out. The
        // text is the same whatever status is passed.
        response_ = {status, 11};
        response_.set(http::field::server, "Quillhaven");
        response_.set(http::field::content_type, "text/plain; charset=UTF-8");
        response_.body() = "request too large\n";
        response_.keep_alive(false);
        response_.prepare_payload();
        Write();
    }

    void Write()
    {
        // A reply carrying a stream callback is written in pieces. Its headers are copied from
        // response_ as prepared above.
        if (stream_body_) return WriteStreamed();
        beast::get_lowest_layer(stream_).expires_after(idleLimit);
        http::async_write(stream_, response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (!self->response_.keep_alive()) return self->Close();
            self->Read();
        });
    }

    // A body made piece by piece as it goes out: the header, then one piece per write.
    void WriteStreamed()
    {
        streamed_.emplace();
        streamed_->version(response_.version());
        streamed_->result(response_.result());
        // Copies every header field, Server and Content-Type included, before the length or
        // chunking is set.
        for (const auto& field : response_) streamed_->insert(field.name_string(), field.value());
        if (stream_chunked_) streamed_->chunked(true);
        else streamed_->content_length(stream_length_);
        streamed_->keep_alive(response_.keep_alive());
        // No data and "more" set lets the serializer write only the header now and wait for
        // pieces.
        streamed_->body().data = nullptr;
        streamed_->body().more = true;
        serializer_.emplace(*streamed_);
        stream_sent_ = 0;
        beast::get_lowest_layer(stream_).expires_after(idleLimit);
        http::async_write_header(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) self->WritePiece();
        });
    }

    // The next piece, after the pause a paced body asks for.
    void NextPiece()
    {
        // Without pacing the next piece goes out at once.
        if (piece_delay_.count() == 0) return WritePiece();
        timer_.expires_after(piece_delay_);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) self->WritePiece();
        });
    }

    // Hung in the middle of a document: nothing more is written or read; the connection
    // stays open until the machine's idle limit.
    void Stall()
    {
        timer_.expires_after(idleLimit);
        // The empty handler only holds the session, so it and its socket live until the timer
        // fires.
        timer_.async_wait([self = this->shared_from_this()](beast::error_code) {});
    }

    void WritePiece()
    {
        // Example: length 100000, stallAfter 70000, pieces of 65536. The first piece is 65536 and
        // the second 4464; the next count is 0 with 70000 < 100000 sent, so the session stalls.
        std::uint64_t left = stream_length_ - stream_sent_;
        if (stall_after_ > 0) left = std::min(left, stall_after_ - stream_sent_);
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece_bytes_, left));
        if (count == 0 && stream_sent_ < stream_length_) return Stall();
        // Everything sent: "more" cleared ends the body, and for chunked output this writes the
        // final chunk.
        if (count == 0) {
            streamed_->body().data = nullptr;
            streamed_->body().more = false;
        } else {
            // The callback fills the buffer with count bytes starting at offset stream_sent_. Only
            // one piece is in flight, so the buffer is reused.
            stream_body_(stream_sent_, piece_.data(), count);
            stream_sent_ += count;
            streamed_->body().data = piece_.data();
            streamed_->body().size = count;
            streamed_->body().more = true;
        }
        beast::get_lowest_layer(stream_).expires_after(idleLimit);
        http::async_write(stream_, *serializer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            // need_buffer means the piece was taken and the serializer wants the next one; it is
            // the normal way forward, not a failure.
            if (ec == http::error::need_buffer) return self->NextPiece();
            if (ec) return;
            // Drops the callback and whatever it captured before waiting for the next request.
            self->stream_body_ = nullptr;
            if (!self->streamed_->keep_alive()) return self->Close();
            self->Read();
        });
    }

    void Close()
    {
        if constexpr (std::is_same_v<Stream, SecureStream>) {
            // TLS closes with close_notify within 5 s. Plain TCP only half-closes sending, and the
            // session ends when nothing holds it.
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ec;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        }
    }

    // Refer to members of Server::Impl. Stop, which the destructor runs, destroys the context and
    // its sessions while these still exist.
    const Server::Handler& handler_;
    const std::atomic<unsigned>& certificate_;
    const unsigned made_;
    asio::steady_timer timer_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    http::response<http::empty_body> continue_;
    std::function<void(std::uint64_t, char*, std::size_t)> stream_body_;
    std::uint64_t stream_length_ = 0, stream_sent_ = 0;
    bool stream_chunked_ = false;
    std::size_t piece_bytes_ = 0;
    std::chrono::milliseconds piece_delay_{0};
    std::uint64_t stall_after_ = 0;
    std::optional<http::response<http::buffer_body>> streamed_;
    std::optional<http::response_serializer<http::buffer_body>> serializer_;
    // One 64 KiB piece buffer per session, reused for every piece.
    std::array<char, 1 << 16> piece_{};
    std::string peer_;
    bool loopback_ = false;
};

// Listens on loopback only. Port 0 lets the system choose, and Impl reads the chosen port back.
// reuse_address allows rebinding a port that was just released.
tcp::acceptor Listen(asio::io_context& io, std::uint16_t port)
{
    tcp::acceptor acceptor(io);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor;
}

}  // namespace

struct Server::Impl {
    // The context goes last: sockets and pending sessions are released before it.
    std::optional<asio::io_context> io{std::in_place};
    Handler handler;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    std::optional<tcp::acceptor> http;
    std::optional<tcp::acceptor> https;
    std::mutex udpMutex;
    std::optional<asio::ip::udp::socket> udp;  // guarded by udpMutex; empty once stopped
    std::thread thread;
    std::uint16_t httpPort = 0, httpsPort = 0;
    mutable std::mutex certificateMutex;
    InstalledCertificate installed;  // guarded by certificateMutex
    CertificateAuthority authority;  // made once; used only when asked for
    std::atomic<unsigned> certificate{0};  // how often the certificate was renewed

    Impl(Handler h, std::uint16_t httpPortWanted, std::uint16_t httpsPortWanted) : handler(std::move(h))
    {
        // The certificate is installed before any listener opens, so the first handshake already
        // has one.
        installed = InstallCertificate(tls);
        http.emplace(Listen(*io, httpPortWanted));
        https.emplace(Listen(*io, httpsPortWanted));
        httpPort = http->local_endpoint().port();
        httpsPort = https->local_endpoint().port();
        // Opened but not bound; the system picks the source port at the first send.
        udp.emplace(*io);
        udp->open(asio::ip::udp::v4());
        AcceptPlain();
        AcceptSecure();
        // The pending accepts keep run() busy until Stop.
        thread = std::thread([this] { io->run(); });
    }

    void AcceptPlain()
    {
        http->async_accept([this](beast::error_code ec, tcp::socket socket) {
            // An accept error ends the chain: no further accept is queued on this listener.
            if (ec) return;
            std::make_shared<Session<PlainStream>>(handler, certificate, std::move(socket))->Run();
            AcceptPlain();
        });
    }

    void AcceptSecure()
    {
        https->async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            // tls reaches the SecureStream constructor through Args.
            std::make_shared<Session<SecureStream>>(handler, certificate, std::move(socket), tls)->Run();
            AcceptSecure();
        });
    }
};

Server::Server(Handler handler, std::uint16_t httpPort, std::uint16_t httpsPort)
    : impl_(std::make_unique<Impl>(std::move(handler), httpPort, httpsPort))
{
}

Server::~Server()
{
    Stop();
}

std::uint16_t Server::HttpPort() const
{
    return impl_->httpPort;
}

std::uint16_t Server::HttpsPort() const
{
    return impl_->httpsPort;
}

bool Server::SendDatagram(const std::string& address, int port, const std::string& payload)
{
    boost::system::error_code ec;
    auto target = asio::ip::make_address(address, ec);
    // Only IPv4 loopback targets and ports 1 to 65535 are accepted; "::1" is refused because it is
    // not IPv4.
    if (ec || !target.is_v4() || !target.is_loopback() || port < 1 || port > 65535) return false;
    std::lock_guard lock(impl_->udpMutex);
    // After Stop the socket is gone and nothing is sent.
    if (!impl_->udp) return false;
    // Sent synchronously under the mutex, so Stop cannot release the socket during the send.
    impl_->udp->send_to(asio::buffer(payload), asio::ip::udp::endpoint(target, static_cast<unsigned short>(port)), 0,
                        ec);
    return !ec;
}

std::string Server::CertificateFingerprint() const
{
    std::lock_guard lock(impl_->certificateMutex);
    return impl_->installed.fingerprint;
}

std::string Server::CertificatePem() const
{
    std::lock_guard lock(impl_->certificateMutex);
    return impl_->installed.pem;
}

// Read without a lock; the authority is made once and not replaced here.
std::string Server::AuthorityPem() const { return impl_->authority.Pem(); }

std::string Server::RenewCertificate(bool byAuthority)
{
    // Installed on the serving thread, between handshakes.
    auto done = std::make_shared<std::promise<InstalledCertificate>>();
    auto result = done->get_future();
    // The caller blocks on the result, so this must not be called from the handler: the posted job
    // would wait for the very thread that is waiting on it.
    asio::post(*impl_->io, [this, done, byAuthority] {
        try {
            InstalledCertificate installed =
                InstallCertificate(impl_->tls, byAuthority ? &impl_->authority : nullptr);
            // Counted only after a successful install, so a failure leaves existing HTTPS sessions
            // answering.
            ++impl_->certificate;
            done->set_value(std::move(installed));
        } catch (...) {
            // Rethrown to the caller by get().
            done->set_exception(std::current_exception());
        }
    });
    InstalledCertificate installed = result.get();
    // The copy read by CertificateFingerprint and CertificatePem is updated only after the new
    // certificate is serving.
    std::lock_guard lock(impl_->certificateMutex);
    impl_->installed = installed;
    return installed.fingerprint;
}

void Server::Stop()
{
    // A second call finds the context gone and returns, so an explicit Stop before destruction is
    // harmless.
    if (!impl_->io) return;
    // Makes run() return; handlers still queued are not run.
    impl_->io->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    {
        std::lock_guard lock(impl_->udpMutex);
        impl_->udp.reset();
    }
    // Acceptors go before the context they were made on.
    impl_->http.reset();
    impl_->https.reset();
    // Destroying the context drops the open connections with their sessions.
    impl_->io.reset();
}

}  // namespace QuillhavenSim
