#pragma once
// One connection to one machine's web service, below the service root "/vozoz".
//
// Per request: Open, optionally SetCredentials, Send, then at most one of Recv,
// RecvXml, RecvAndSaveFile, GetContentType (or GetContentType then RecvAndSaveFile),
// then Close. Open on a connected Net ends the earlier request first.

#include "HTTP/Mcmd.hpp"
#include "HTTP/Timeout.hpp"

#include <memory>
#include <string>

namespace transport {
struct Connection;
struct Document;
}  // namespace transport

namespace HTTP {

namespace XML {
class Parser;
}

/// What an answer holds.
enum class ContentType { Jpeg = 0, Pdf = 1, Tiff = 2, Xml = 3, Other = 4 };

/// The file extension of a content type (".jpeg", ".pdf", ".tif", ".xml", or empty).
std::string Extension(ContentType type);

class Net {
public:
    enum MethodTag { GET = 0, POST = 1 };

    /// Throws HTTP::Error or ostrel::system_error when no connection can be made.
    explicit Net(const std::string& host);
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    /// Throws HTTP::OpenFailure. Besides the idle timeouts of `timeout`, the whole
    /// exchange of the request has a deadline: every connect attempt, the request, and
    /// the answer twice its receive timeout (no deadline where a timeout is 0). The
    /// answer is kept in memory, at most transport::MaxBodyBytes, unless LimitAnswer or
    /// AcceptDocument says otherwise.
    void Open(int port, bool ssl, const Timeout& timeout);
    /// The answer of this request may hold at most `bytes` (a thumbnail, a voice): more
    /// is refused while it arrives.
    void LimitAnswer(std::size_t bytes);
    /// A document answering this request goes to the temporary folder as it arrives,
    /// bounded by the folder's free space (HTTP::NoRoomForDocument), and gets more time
    /// by its size.
    void AcceptDocument();
    /// Requests "/vozoz" + path: GET with the document's parameters as URL query (or
    /// the path alone when body is null), or POST of the document as XML. Throws
    /// HTTP::OpenFailure when the machine cannot be reached, HTTP::NoAuthority for
    /// status 403, HTTP::CredentialsRefused when the machine refused the credentials
    /// sent, HTTP::AuthenticationDowngrade when a machine known to use Digest asks for
    /// Basic, HTTP::ServerError for any status but 200, HTTP::CertificateChanged
    /// when the machine shows another certificate than the one kept for it (nothing is
    /// sent then), HTTP::Error otherwise. Over HTTPS the first certificate a machine
    /// shows is kept (HTTP::Certificates).
    void Send(MethodTag method, const std::string& path, transport::Document* body);
    /// The answer body; HTTP::Error when it is larger than the transport keeps in memory.
    std::unique_ptr<Bytes> Recv();
    /// Parses the answer into the parser; HTTP::InvalidResponse when it is not XML.
    void RecvXml(XML::Parser& parser);
    /// Writes the answer body to the file.
    void RecvAndSaveFile(const std::string& path);
    ContentType GetContentType() const;
    /// HTTP credentials (Basic or Digest, as the machine asks) for the following request.
    void SetCredentials(const std::string& user, const std::string& password);
    void Close();

    const std::string& Host() const { return host; }
    bool Connected() const { return connected; }

private:
    [[noreturn]] void Fail() const;

    transport::Connection* connection;
    std::string host;
    int port = 0;
    bool ssl = false;
    bool connected = false;
    int totalMs = 0;
};

}  // namespace HTTP
