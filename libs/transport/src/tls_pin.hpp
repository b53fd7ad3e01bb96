#pragma once
// The machine's certificate, checked inside the TLS handshake: a machine whose
// certificate differs from the one kept for it is refused before any request byte
// (and so any credential) leaves.

#include <curl/curl.h>

#include <string>

namespace transport {

struct TlsPeer {
    std::string host;     // as the connection was made for, for the name check
    std::string pinned;   // SHA-256 fingerprint expected; empty: none kept yet
    bool pinnedVouched = false; // a system certificate authority vouched for the pinned one
    std::string shown;    // fingerprint of the certificate shown last
    bool vouched = false; // a system certificate authority vouches for it
    bool changed = false; // refused: another certificate than the pinned one
    bool chainOk = true;  // every certificate of the chain verified so far
};

/// CURLOPT_SSL_CTX_FUNCTION: installs the certificate check; `data` is the TlsPeer.
CURLcode PrepareTlsContext(CURL* easy, void* sslContext, void* data);

/// "AB:CD:..." of a DER certificate's SHA-256.
std::string FingerprintText(const unsigned char* digest, unsigned length);

} // namespace transport
