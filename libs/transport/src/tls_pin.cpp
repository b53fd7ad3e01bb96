#include "tls_pin.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace transport {

namespace {

int PeerIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool NamesHost(X509* certificate, const std::string& host)
{
    if (X509_check_ip_asc(certificate, host.c_str(), 0) == 1) return true;
    return X509_check_host(certificate, host.data(), host.size(), 0, nullptr) == 1;
}

// Called for every certificate of the chain, the machine's own (depth 0) last.
int VerifyPeer(int preverified, X509_STORE_CTX* store)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    auto* peer = static_cast<TlsPeer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), PeerIndex()));
    if (!peer) return 0;
    if (!preverified) peer->chainOk = false;
    if (X509_STORE_CTX_get_error_depth(store) > 0) return 1; // decided on the machine's own certificate

    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length)) return 0;
    peer->shown = FingerprintText(digest, length);
    peer->vouched = peer->chainOk && NamesHost(certificate, peer->host);
    // An authority's word carries over from one certificate to the next only where it
    // vouched for the one kept as well: a self-signed machine (or an attacker showing
    // a certificate some authority issued for its address) still needs the person.
    const bool renewedByAuthority = peer->vouched && peer->pinnedVouched;
    if (peer->pinned.empty() || peer->pinned == peer->shown || renewedByAuthority) {
        peer->changed = false;
        // Accepted here; libcurl itself does not check again.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    peer->changed = true;
    return 0; // ends the handshake: nothing is sent
}

} // namespace

std::string FingerprintText(const unsigned char* digest, unsigned length)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        if (i) text += ':';
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

CURLcode PrepareTlsContext(CURL*, void* sslContext, void* data)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    auto* peer = static_cast<TlsPeer*>(data);
    peer->chainOk = true;
    peer->vouched = false;
    // The system's certificate authorities, for machines that carry a certificate of theirs.
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_ex_data(context, PeerIndex(), peer);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyPeer);
    return CURLE_OK;
}

} // namespace transport
