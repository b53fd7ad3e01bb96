#pragma once
// A self-signed certificate for 127.0.0.1, made fresh at every start, as a machine
// carries one of its own.

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace QuillhavenSim {

struct InstalledCertificate {
    std::string fingerprint;  // SHA-256, "AB:CD:..."
    std::string pem;          // the certificate, PEM encoded
};

// Installs a new key and certificate.
InstalledCertificate InstallSelfSignedCertificate(boost::asio::ssl::context& context);

}  // namespace QuillhavenSim
