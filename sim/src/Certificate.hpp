#pragma once
// The machine's HTTPS certificate, made fresh at every start: self-signed for
// 127.0.0.1, as a machine carries one of its own, or issued by a private certificate
// authority of the machine's own, as in an office that runs one (a test puts the
// authority in a trust store of its own).

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace QuillhavenSim {

struct InstalledCertificate {
    std::string fingerprint;  // SHA-256, "AB:CD:..."
    std::string pem;          // the certificate, PEM encoded
};

// A private certificate authority: its key and self-signed certificate.
class CertificateAuthority {
public:
    CertificateAuthority();
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;
    std::string Pem() const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Installs a new key and certificate for 127.0.0.1: self-signed, or issued by `authority`.
InstalledCertificate InstallCertificate(boost::asio::ssl::context& context,
                                        const CertificateAuthority* authority = nullptr);

}  // namespace QuillhavenSim
