#include "Certificate.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace QuillhavenSim {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Any result of zero or below counts as failure, which matches OpenSSL's 1-on-success calls; a
// boolean test passed in becomes 1 or 0.
void Check(int ok, const char* what)
{
    if (ok <= 0) throw std::runtime_error(std::string("certificate: ") + what);
}

// Every certificate gets a serial number of its own, as an authority gives them.
long NextSerial()
{
    // One counter is shared by all certificates in the process; the post-increment hands out 1,
    // then 2, and so on, and being atomic it stays distinct across threads.
    static std::atomic<long> serial{1};
    return serial++;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The context links issuer and subject so that the extension strings parsed below can refer to
    // them; there is no configuration database behind it.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value), &X509_EXTENSION_free);
    Check(extension != nullptr, "extension");
    Check(X509_add_ext(cert, extension.get(), -1), "extension");
}

// A certificate for `commonName` with `key`, signed by `issuerKey` under `issuer` (null:
// by itself).
Certificate Make(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    Certificate cert(X509_new(), &X509_free);
    Check(cert != nullptr, "allocation");
    // Version 2 is the zero-based code for X.509 v3, which is needed to carry the extensions added
    // below.
    Check(X509_set_version(cert.get(), 2), "version");
    Check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), NextSerial()), "serial");
    // Valid from an hour before now, so a client whose clock lags by up to an hour still accepts
    // it; it expires 31,536,000 seconds (365 days) later.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "start time");
    Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600) != nullptr, "end time");
    Check(X509_set_pubkey(cert.get(), key), "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Quillhaven Sim"), -1, -1, 0),
          "organisation");
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                                     -1, -1, 0),
          "common name");
    // For a self-signed certificate the signer is the certificate itself, so the issuer name
    // equals the subject just set.
    X509* signer = issuer ? issuer : cert.get();
    Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");
    if (authority) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing must come last because the signature covers every field set above; the issuer's key
    // is used when given, otherwise the certificate's own.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()), "signature");
    return cert;
}

std::string PemOf(X509* cert)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), &BIO_free);
    Check(pem && PEM_write_bio_X509(pem.get(), cert), "PEM");
    char* text = nullptr;
    // text points into the BIO's buffer, so it is copied into the string before the BIO is freed.
    const long length = BIO_get_mem_data(pem.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

// Formats the SHA-256 digest as upper-case hex pairs joined by colons, e.g. bytes 0xAB,0x0F give
// "AB:0F"; 32 bytes make 95 characters.
std::string FingerprintOf(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    Check(X509_digest(cert, EVP_sha256(), digest, &length), "fingerprint");
    static const char hex[] = "0123456789ABCDEF";
    std::string fingerprint;
    for (unsigned i = 0; i < length; ++i) {
        if (i) fingerprint += ':';
        fingerprint += hex[digest[i] >> 4];
        fingerprint += hex[digest[i] & 15];
    }
    return fingerprint;
}

}  // namespace

// The key is generated when Impl is built; cert stays null until the authority's constructor fills
// it.
struct CertificateAuthority::Impl {
    Key key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
    Certificate cert{nullptr, &X509_free};
};

CertificateAuthority::CertificateAuthority() : impl(std::make_unique<Impl>())
{
    Check(impl->key != nullptr, "authority key");
    // A null issuer makes it self-signed, and authority=true gives it the CA extensions.
    impl->cert = Make(impl->key.get(), "Quillhaven Sim Office Authority", nullptr, nullptr, true);
}

CertificateAuthority::~CertificateAuthority() = default;

std::string CertificateAuthority::Pem() const { return PemOf(impl->cert.get()); }

InstalledCertificate InstallCertificate(boost::asio::ssl::context& context, const CertificateAuthority* authority)
{
    // Each call makes a new key, so every install replaces both key and certificate.
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key generation");
    Certificate cert = authority ? Make(key.get(), "127.0.0.1", authority->impl->cert.get(), authority->impl->key.get(), false)
                                 : Make(key.get(), "127.0.0.1", nullptr, nullptr, false);
    SSL_CTX* native = context.native_handle();
    Check(SSL_CTX_use_certificate(native, cert.get()), "install certificate");
    Check(SSL_CTX_use_PrivateKey(native, key.get()), "install key");
    // The machine sends the authority's certificate along, as servers send their chain.
    SSL_CTX_clear_chain_certs(native);
    if (authority) Check(SSL_CTX_add1_chain_cert(native, authority->impl->cert.get()), "chain");
    // The leaf's fingerprint and PEM are returned, never the authority's.
    return {FingerprintOf(cert.get()), PemOf(cert.get())};
}

}  // namespace QuillhavenSim
