/*
 * Serves TLS on a loopback address with a throwaway self-signed certificate, and counts the
 * clients that completed a handshake. The constructor runs openssl's command line tool to write a
 * key and certificate into a temporary directory and loads both into a server context. It then
 * binds a listening socket to the address on a port picked by the system and starts a thread
 * running Serve. Serve takes one connection at a time: it handshakes, reads one chunk of the
 * request, writes a fixed page and closes. The destructor raises the stop flag and shuts and
 * closes the listener so that the blocked accept returns, then joins the thread before freeing the
 * context it uses.
 */
#include "TlsWebServer.hpp"

#include "Process.hpp"
#include "TempDir.hpp"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

struct TlsWebServer::Pimpl {
    void Serve();

    TempDir dir;
    SSL_CTX* context = nullptr;
    int listener = -1;
    int port = 0;
    // Both atomics are shared between the serving thread and the test's thread, which sets
    // stopping and reads handshakes.
    std::atomic<bool> stopping{false};
    std::atomic<int> handshakes{0};
    std::thread thread;
};

TlsWebServer::TlsWebServer(const std::string& address) : pimpl_(std::make_unique<Pimpl>())
{
    Pimpl& p = *pimpl_;
    const auto key = (p.dir / "key.pem").string();
    const auto certificate = (p.dir / "certificate.pem").string();
    Process make("/usr/bin/openssl",
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=router", "-days", "1", "-keyout", key,
                  "-out", certificate},
                 {}, p.dir.path());
    // Waits up to 60 seconds for the tool to exit with status 0. A failure is recorded with its
    // standard error, but the constructor goes on.
    EXPECT_EQ(make.Wait(std::chrono::seconds(60)), 0) << make.Stderr();
    p.context = SSL_CTX_new(TLS_server_method());
    EXPECT_EQ(SSL_CTX_use_certificate_file(p.context, certificate.c_str(), SSL_FILETYPE_PEM), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(p.context, key.c_str(), SSL_FILETYPE_PEM), 1);

    p.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind takes any free port, and getsockname below
    // reads back which one.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    EXPECT_EQ(::bind(p.listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(::listen(p.listener, 16), 0);
    socklen_t size = sizeof at;
    ::getsockname(p.listener, reinterpret_cast<sockaddr*>(&at), &size);
    p.port = ntohs(at.sin_port);
    // Capturing p by reference is possible because the Pimpl lives behind a unique_ptr, so its
    // address stays fixed until the destructor has joined the thread.
    p.thread = std::thread([&p] { p.Serve(); });
}

TlsWebServer::~TlsWebServer()
{
    Pimpl& p = *pimpl_;
    p.stopping = true;
    ::shutdown(p.listener, SHUT_RDWR);
    ::close(p.listener);
    p.thread.join();
    SSL_CTX_free(p.context);
}

int TlsWebServer::Port() const { return pimpl_->port; }
int TlsWebServer::Handshakes() const { return pimpl_->handshakes; }

void TlsWebServer::Pimpl::Serve()
{
    while (!stopping) {
        const int client = ::accept(listener, nullptr, nullptr);
        // After the destructor has shut the listener down, accept fails here and the thread ends,
        // even if the stop flag was not yet seen.
        if (client < 0) return;
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, client);
        // Only a completed handshake is counted and answered. Either way, the SSL object and the
        // client socket are released below.
        if (SSL_accept(ssl) == 1) {
            ++handshakes;
            char buffer[8192];
            // A single read takes whatever arrived first, up to 8192 bytes. Its content is never
            // inspected.
            SSL_read(ssl, buffer, sizeof buffer);  // the request's head (and what follows it)
            const std::string page = "<!DOCTYPE html><html><body>Router login</body></html>";
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                       std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            // Sends the TLS close notice before the socket is closed.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(client);
    }
}
