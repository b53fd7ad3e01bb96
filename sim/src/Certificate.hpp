#pragma once
// A self-signed certificate for 127.0.0.1, made fresh at every start, as a machine
// carries one of its own.

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace QuillhavenSim {

// Installs a new key and certificate; returns the certificate's SHA-256 fingerprint
// ("AB:CD:...").
std::string InstallSelfSignedCertificate(boost::asio::ssl::context& context);

}  // namespace QuillhavenSim
