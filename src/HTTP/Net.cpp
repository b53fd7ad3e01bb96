/*
 * Wraps one transport connection to a host. Open sets SSL, idle timeouts and a whole-exchange
 * deadline, then connects. Send issues the request under the service root and turns transport
 * failures and statuses into HTTP errors, and the Recv methods take the answer. Open keeps port
 * and ssl for Send's certificate lookup and for Fail's certificate report, and connected guards
 * Close, which the destructor also calls.
 */
#include "HTTP/Net.hpp"

#include "HTTP/Abort.hpp"
#include "HTTP/Certificates.hpp"
#include "HTTP/Error.hpp"
#include "HTTP/XML.hpp"

#include <transport/transport.hpp>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace HTTP {

namespace {
// The error codes the platform's internet layer reports for an unusable host.
constexpr int kInternetErrorFirst = 12000;
// An errno in this inclusive range at creation becomes HTTP::Error; any other becomes
// ostrel::system_error.
constexpr int kInternetErrorLast = 12174;

// The deadline of a whole exchange: every connect attempt, sending, and the answer
// twice its receive timeout. A timeout switched off (0) switches it off too.
int TotalMs(const Timeout& timeout)
{
    if (timeout.connectMs <= 0 || timeout.sendMs <= 0 || timeout.recvMs <= 0) return 0;
    // Example: connectMs 5000, retry 2, sendMs 3000, recvMs 10000 gives 3*5000 + 3000 + 2*10000 =
    // 38000 ms. A negative retry counts as 0, and the sum is computed in long long, then clamped
    // to the int maximum.
    const long long total = (static_cast<long long>(std::max(timeout.retry, 0)) + 1) * timeout.connectMs +
                            timeout.sendMs + 2LL * timeout.recvMs;
    return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}
}  // namespace

std::string Extension(ContentType type)
{
    switch (type) {
    case ContentType::Jpeg: return ".jpeg";
    case ContentType::Pdf: return ".pdf";
    case ContentType::Tiff: return ".tif";
    case ContentType::Xml: return ".xml";
    case ContentType::Other: break;
    }
    // ContentType::Other, and any value outside the enumeration, gives an empty extension.
    return {};
}

Net::Net(const std::string& host) : connection(transport::CreateConnection(host.c_str())), host(host)
{
    InstallAbortCheck();
    if (!connection) {
        // Copied before any other call can overwrite errno.
        const int code = errno;
        if (code >= kInternetErrorFirst && code <= kInternetErrorLast) OSTREL_THROW(Error());
        OSTREL_THROW(ostrel::system_error(code));
    }
}

Net::~Net()
{
    Close();
    transport::DestroyConnection(connection);
}

void Net::Fail() const
{
    // The text is taken before the switch, so every thrown error carries the transport's own
    // message.
    const std::string text = transport::LastConnectionErrorText(connection);
    switch (transport::LastConnectionError(connection)) {
    case transport::ConnectionError::ConnectFailed: OSTREL_THROW(OpenFailure() << ostrel::error_message(text));
    case transport::ConnectionError::Timeout: OSTREL_THROW(NoAnswer() << ostrel::error_message(text));
    case transport::ConnectionError::NoRoom: OSTREL_THROW(NoRoomForDocument() << ostrel::error_message(text));
    case transport::ConnectionError::CredentialsRefused: OSTREL_THROW(CredentialsRefused() << ostrel::error_message(text));
    case transport::ConnectionError::WeakerAuthentication:
        OSTREL_THROW(AuthenticationDowngrade() << ostrel::error_message(text));
    case transport::ConnectionError::CertificateChanged: {
        // The record pairs the pinned fingerprint with the one just shown and whether it is
        // vouched for. It is reported before the throw, and both fingerprints go into the message.
        const CertificateChange change{host, port, Certificates::Instance().Pinned(host, port),
                                       transport::PeerCertificate(connection), transport::PeerVouched(connection)};
        Certificates::Instance().Report(change);
        OSTREL_THROW(CertificateChanged() << ostrel::error_message(text + " (kept " + change.pinned + ", shown " +
                                                                  change.shown + ")"));
    }
    default: break;
    }
    OSTREL_THROW(Error() << ostrel::error_message(text));
}

void Net::Open(int port, bool ssl, const Timeout& timeout)
{
    // Ends a request still open, so its state does not carry into this one.
    if (connected) Close();
    if (ssl) transport::UseSsl(connection, 1);
    else transport::UseSsl(connection, 0);
    this->port = port;
    this->ssl = ssl;
    transport::SetTimeouts(connection, timeout.connectMs, timeout.retry, timeout.sendMs, timeout.recvMs);
    totalMs = TotalMs(timeout);
    if (!transport::Connect(connection, port))
        OSTREL_THROW(OpenFailure() << ostrel::error_message(transport::LastConnectionErrorText(connection)));
    connected = true;
}

void Net::LimitAnswer(std::size_t bytes) { transport::LimitAnswer(connection, bytes); }

void Net::AcceptDocument() { transport::SpoolDocuments(connection, nullptr); }

void Net::Send(MethodTag method, const std::string& path, transport::Document* body)
{
    const std::string requestPath = "/vozoz" + path;
    // Over plain HTTP no lookup is made, and a default KeptCertificate is passed instead.
    const KeptCertificate kept = ssl ? Certificates::Instance().Kept(host, port) : KeptCertificate{};
    transport::SetPinnedCertificate(connection, kept.fingerprint.c_str(), kept.vouched ? 1 : 0);
    transport::SetTotalTimeout(connection, totalMs);
    const bool sent = transport::SendRequest(connection, method == GET ? 1 : 0, requestPath.c_str(), body);
    // The first contact over HTTPS keeps the certificate the machine showed, whoever
    // vouches for it; one renewed under an authority replaces it.
    if (ssl && transport::LastConnectionError(connection) != transport::ConnectionError::CertificateChanged)
        Certificates::Instance().Seen(host, port, kept.fingerprint, transport::PeerCertificate(connection),
                                      transport::PeerVouched(connection));
    // Transport failures are mapped by Fail first. Only a completed exchange reaches the status
    // checks, where 403 is tested before the general non-200 case so it keeps its own type.
    if (!sent) Fail();
    const int status = transport::Status(connection);
    if (status == 403) OSTREL_THROW(NoAuthority());
    if (status == 404) OSTREL_THROW(NotFound() << ostrel::error_message("status 404"));
    if (status != 200) OSTREL_THROW(ServerError() << ostrel::error_message("status " + std::to_string(status)));
}

std::unique_ptr<Bytes> Net::Recv()
{
    const std::size_t length = transport::ContentLength(connection);
    // The length is checked before allocating, so an oversized answer throws without reserving its
    // size. A zero length returns an empty buffer without reading.
    if (length > transport::MaxBodyBytes)
        OSTREL_THROW(Error() << ostrel::error_message("answer larger than the 64 MiB limit"));
    auto bytes = std::make_unique<Bytes>(length);
    std::size_t count = 0;
    if (length > 0 && !transport::ReadBody(connection, bytes->data(), length, &count)) Fail();
    return bytes;
}

void Net::RecvXml(XML::Parser& parser)
{
    // Cleared first, so nothing parsed from an earlier answer stays in the document.
    transport::ClearDocument(parser.Document());
    if (!transport::ReadBodyAsXml(connection, parser.Document())) Fail();
    // The type is checked after parsing, so a non-XML answer is consumed before InvalidResponse is
    // thrown.
    if (GetContentType() != ContentType::Xml) OSTREL_THROW(InvalidResponse());
}

void Net::RecvAndSaveFile(const std::string& path)
{
    if (!transport::SaveBody(connection, path.c_str())) Fail();
}

ContentType Net::GetContentType() const
{
    switch (transport::ContentType(connection)) {
    case transport::TypeJpeg: return ContentType::Jpeg;
    case transport::TypePdf: return ContentType::Pdf;
    case transport::TypeTiff: return ContentType::Tiff;
    case transport::TypeXml: return ContentType::Xml;
    default: return ContentType::Other;
    }
}

void Net::SetCredentials(const std::string& user, const std::string& password)
{
    transport::SetCredentials(connection, user.c_str(), password.c_str());
}

void Net::Close()
{
    // The guard makes repeated Close calls, and the destructor after an explicit Close, do
    // nothing.
    if (!connected) return;
    transport::EndRequest(connection);
    transport::Disconnect(connection);
    connected = false;
}

}  // namespace HTTP
