#pragma once
// A web server over TLS that is no machine (a router's or a storage box's secure pages):
// every request gets a small HTML page, on a loopback address, with a self-signed
// certificate made for it (by openssl's command line tool). OpenSSL stays in the source
// file: its type named UI would clash with the program's namespace.

#include <memory>
#include <string>

class TlsWebServer {
public:
    explicit TlsWebServer(const std::string& address);
    ~TlsWebServer();
    TlsWebServer(const TlsWebServer&) = delete;
    TlsWebServer& operator=(const TlsWebServer&) = delete;

    int Port() const;
    /// Connections that completed the TLS handshake.
    int Handshakes() const;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl_;
};
