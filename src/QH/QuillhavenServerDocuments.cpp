// Document requests below "/vozoz/norvane" and the browser pages of the machine.

#include "QH/QuillhavenServer.hpp"

#include "HTTP/Query.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/ServerPimpl.hpp"
#include "System/System.hpp"
#include "Utility/Text.hpp"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/path.hpp>

using QH::Request;

namespace {

// Appended to the command path "/vozoz" by BrowserBaseAddress, and used alone as the request path
// of document queries.
const std::string kDocumentPath = "/norvane";

// The value every "QHR" parameter carries, read from the option shared by all copies of this
// server.
std::string QhrValue(const QuillhavenServer::Pimpl& pimpl) { return pimpl.documentOption ? "1" : "0"; }

// Every document request starts with the function code, the document and the user.
HTTP::Query DocumentQuery(const char* function, const std::wstring& documentCode, const MonitoredEntry::User& user)
{
    // Parameters go in this order: NVF holds the function code that the calling method passes ("1"
    // download, "2" print, "5" delete, "6" thumbnail, "8" delete notice), then DC and UN.
    HTTP::Query query;
    query.Add("NVF", function);
    query.Add("DC", Text::Narrow(documentCode));
    query.Add("UN", QH::detail::UserId(user));
    return query;
}

// The download request shared by DownloadDocument and RequestDownload.
HTTP::Query DownloadQuery(const QuillhavenServer::Pimpl& pimpl, const MonitoredEntry::User& user,
                          const std::wstring& documentCode, const std::wstring& downloadId, int kind)
{
    // Kind 7 adds IDR=1 and kind 8 adds IDR=2; any other kind sends no IDR. UID always closes the
    // query.
    HTTP::Query query = DocumentQuery("1", documentCode, user);
    query.Add("QHR", QhrValue(pimpl));
    if (kind == 7) query.Add("IDR", "1");
    if (kind == 8) query.Add("IDR", "2");
    query.Add("UID", Text::Narrow(downloadId));
    return query;
}

// With User, the user's ID and plain password are set on the connection; with None, no credentials
// are sent.
enum class Credentials { None, User };

// How much of an answer is kept, and where: bounded in memory while it arrives, or a
// document spooled to the temporary folder, bounded by the folder's free space.
struct Answer {
    // Passed to LimitAnswer before the request is sent.
    std::size_t limit = 0;  // bytes kept in memory
    // When set, the connection is told to accept a document before sending.
    bool document = false;
};
// 1 << 20 is 1,048,576 bytes, so kThumbnail keeps up to 4,194,304 bytes.
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr Answer kThumbnail{4 * kMiB};     // a small JPEG
constexpr Answer kAddressedBytes{16 * kMiB};  // a voice message
constexpr Answer kStatusOnly{1 * kMiB};    // an answer nobody reads
constexpr Answer kDocument{1 * kMiB, true};  // a document, or a short page saying it is not ready

// Opens the shared connection and sends a GET, leaving the answer unread; each caller then reads
// or closes. Without a query the request carries no document.
void Send(QuillhavenServer::Pimpl& pimpl, const HTTP::Timeout& timeout, const std::string& path,
          const HTTP::Query* query, const MonitoredEntry::User& user, Credentials credentials, const Answer& answer)
{
    pimpl.connection.Open(pimpl.port, pimpl.ssl, timeout);
    pimpl.connection.LimitAnswer(answer.limit);
    if (answer.document) pimpl.connection.AcceptDocument();
    if (credentials == Credentials::User)
        pimpl.connection.SetCredentials(QH::detail::UserId(user), QH::detail::PlainPassword(user).str());
    pimpl.connection.Send(HTTP::Net::GET, path, query ? query->Document() : nullptr);
}

// Requests that only need the status: send and close.
void SendAndClose(QuillhavenServer::Pimpl& pimpl, const HTTP::Timeout& timeout, const HTTP::Query& query,
                  const MonitoredEntry::User& user, Credentials credentials)
{
    // The answer is bounded at 1 MiB and never read: the connection is closed right after the
    // request is sent.
    Send(pimpl, timeout, kDocumentPath, &query, user, credentials, kStatusOnly);
    pimpl.connection.Close();
}

// Keeps the caller's extension when it already names the type (".TIFF" for TIFF,
// ".jpg" for JPEG, ...); otherwise appends the type's own extension.
std::wstring AdjustedPath(const std::wstring& path, HTTP::ContentType type)
{
    // With an extension ".tif" from Extension, "scan.TIFF" is kept by the synonym table,
    // "scan.TIF" by the case-blind check, "scan" becomes "scan.tif" and "scan.pdf" becomes
    // "scan.pdf.tif".
    const std::string wanted = HTTP::Extension(type);
    const std::string own = Text::Narrow(boost::filesystem::path(path).extension().wstring());
    if (boost::iequals(own, wanted)) return path;
    static const std::pair<const char*, const char*> kSynonyms[] = {
        {".tif", ".tiff"}, {".tiff", ".tif"}, {".jpeg", ".jpg"}, {".jpg", ".jpeg"}};
    // A path without an extension skips the synonyms and always gets the type's extension
    // appended.
    if (!own.empty()) {
        for (const auto& [typeExtension, pathExtension] : kSynonyms) {
            if (boost::iequals(wanted, typeExtension) && boost::iequals(own, pathExtension)) return path;
        }
    }
    return path + Text::Widen(wanted);
}

}  // namespace

// Stored in the shared Pimpl, so every copy of this server sends the same QHR from then on.
void QuillhavenServer::SetDocumentOption(bool option) { pimpl->documentOption = option; }
bool QuillhavenServer::GetDocumentOption() const { return pimpl->documentOption; }

std::unique_ptr<QH::MemoryImage> QuillhavenServer::GetThumbnail(const std::wstring& thumbnailAddress,
                                                                const MonitoredEntry::User& user)
{
    // The document code is what follows "&DC="; without that marker, the first three characters
    // are dropped, so "DC=123" gives "123" and an address shorter than three characters gives an
    // empty code.
    const std::wstring marker = L"&DC=";
    const auto at = thumbnailAddress.find(marker);
    const std::wstring documentCode = at != std::wstring::npos
                                          ? thumbnailAddress.substr(at + marker.size())
                                          : thumbnailAddress.substr(std::min<std::size_t>(3, thumbnailAddress.size()));
    HTTP::Query query = DocumentQuery("6", documentCode, user);
    Send(*pimpl, QH::Config::CurrentRecord(Request::GetThumbnail), kDocumentPath, &query, user, Credentials::None,
         kThumbnail);
    std::unique_ptr<HTTP::Bytes> bytes = pimpl->connection.Recv();
    pimpl->connection.Close();
    return std::make_unique<QH::MemoryImage>(std::move(*bytes));
}

bool QuillhavenServer::DownloadDocument(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                        std::wstring& path, const std::wstring& downloadId, int kind,
                                        const HTTP::Timeout& timeout)
{
    const HTTP::Query query = DownloadQuery(*pimpl, user, documentCode, downloadId, kind);
    Send(*pimpl, timeout, kDocumentPath, &query, user, Credentials::None, kDocument);
    // The type is read before any body, so an answer of another type is closed unread and the file
    // is never created.
    const HTTP::ContentType type = pimpl->connection.GetContentType();
    if (type == HTTP::ContentType::Other) {
        pimpl->connection.Close();
        return true;
    }
    // `path` is an in-out parameter: the caller gets back the name actually written.
    path = AdjustedPath(path, type);
    pimpl->connection.RecvAndSaveFile(System::NarrowPath(path));
    pimpl->connection.Close();
    return false;
}

bool QuillhavenServer::RequestDownload(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                       const std::wstring& downloadId, int kind)
{
    const HTTP::Query query = DownloadQuery(*pimpl, user, documentCode, downloadId, kind);
    Send(*pimpl, QH::Config::CurrentRecord(Request::DownloadImage), kDocumentPath, &query, user, Credentials::None,
         kDocument);
    // Uses the same request as DownloadDocument but with the table's DownloadImage record instead
    // of a caller's timeout.
    if (pimpl->connection.GetContentType() == HTTP::ContentType::Other) {
        pimpl->connection.Close();
        return true;
    }
    // The connection is left open with its body unread.
    return false;  // the answer stays pending for GetDownloadExtension and SaveDownload
}

// Reads the body left pending by a RequestDownload that returned false, through the connection
// shared by all copies. The path is used as given; GetDownloadExtension lets the caller add the
// extension first.
void QuillhavenServer::SaveDownload(const std::wstring& path)
{
    pimpl->connection.RecvAndSaveFile(System::NarrowPath(path));
}

// The extension of the pending answer's content type, widened, for building the path given to
// SaveDownload.
std::wstring QuillhavenServer::GetDownloadExtension() const
{
    return Text::Widen(HTTP::Extension(pimpl->connection.GetContentType()));
}

void QuillhavenServer::CancelDownload(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                      const std::wstring& downloadId)
{
    HTTP::Query query = DocumentQuery("1", documentCode, user);
    query.Add("QHR", QhrValue(*pimpl));
    // Shaped like a download query, but IDR=3 replaces the kind, no credentials are sent and the
    // answer is discarded.
    query.Add("IDR", "3");
    query.Add("UID", Text::Narrow(downloadId));
    SendAndClose(*pimpl, QH::Config::CurrentRecord(Request::CancelDownloadImage), query, user, Credentials::None);
}

// Print, delete and delete-notice send the user's credentials, unlike downloads, cancels and
// thumbnails.
void QuillhavenServer::PrintDocument(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                     const HTTP::Timeout& timeout)
{
    HTTP::Query query = DocumentQuery("2", documentCode, user);
    query.Add("QHR", QhrValue(*pimpl));
    SendAndClose(*pimpl, timeout, query, user, Credentials::User);
}

void QuillhavenServer::DeleteDocument(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                      const HTTP::Timeout& timeout)
{
    HTTP::Query query = DocumentQuery("5", documentCode, user);
    SendAndClose(*pimpl, timeout, query, user, Credentials::User);
}

// Adds the notice's ID as NTF after the common parameters.
void QuillhavenServer::DeleteNotice(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                    const std::wstring& notifyId, const HTTP::Timeout& timeout)
{
    HTTP::Query query = DocumentQuery("8", documentCode, user);
    query.Add("NTF", Text::Narrow(notifyId));
    SendAndClose(*pimpl, timeout, query, user, Credentials::User);
}

// Sends the user's credentials and keeps up to 16 MiB of the answer in memory.
std::unique_ptr<HTTP::Bytes> QuillhavenServer::GetImage(const std::wstring& address, const MonitoredEntry::User& user)
{
    // The address is "scheme://host/vozoz/rest": the request goes to "/vozoz/rest".
    const std::string narrow = Text::Narrow(address);
    std::string path;
    std::size_t at = std::string::npos;
    // Each pass looks for the next slash after the one found before; the loop stops early when
    // there is none.
    for (int slashes = 0; slashes < 4; ++slashes) {
        at = narrow.find('/', at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) break;
    }
    // The path is the rest of the address from the fourth slash on; with fewer than four slashes
    // it stays empty.
    if (at != std::string::npos) path = narrow.substr(at);
    Send(*pimpl, QH::Config::CurrentRecord(Request::GetImage), path, nullptr, user, Credentials::User, kAddressedBytes);
    std::unique_ptr<HTTP::Bytes> bytes = pimpl->connection.Recv();
    pimpl->connection.Close();
    return bytes;
}

std::string QuillhavenServer::BrowserBaseAddress() const
{
    const std::string scheme = pimpl->ssl ? "https" : "http";
    const int defaultPort = pimpl->ssl ? 443 : 80;
    std::string host = pimpl->connection.Host();
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host.insert(0, 1, '[');  // a literal IPv6 address
        host += ']';
    }
    // The port is written only when it differs from the scheme's default, 443 for https and 80 for
    // http.
    if (pimpl->port != defaultPort) host += ":" + std::to_string(pimpl->port);
    return scheme + "://" + host + "/vozoz" + kDocumentPath;
}

namespace {
// Returns the desktop's answer, false when no browser opens the page.
bool OpenPage(const QuillhavenServer& server, const HTTP::Query& query)
{
    return System::OpenAddressWithQuery(Text::Widen(server.BrowserBaseAddress()), Text::Widen(query.ToString()));
}
}  // namespace

// The mode goes out as NVF unchanged, so LoginPage sends NVF=3.
bool QuillhavenServer::OpenInBrowser(const MonitoredEntry::User& user, int mode)
{
    HTTP::Query query;
    query.Add("NVF", std::to_string(mode));
    query.Add("UN", QH::detail::UserId(user));
    return OpenPage(*this, query);
}

// Function 7 names both the document and the notice.
bool QuillhavenServer::OpenInBrowser(const MonitoredEntry::User& user, const std::wstring& documentCode,
                                     const std::wstring& notifyId)
{
    HTTP::Query query;
    query.Add("NVF", "7");
    query.Add("UN", QH::detail::UserId(user));
    query.Add("DC", Text::Narrow(documentCode));
    query.Add("NTF", Text::Narrow(notifyId));
    return OpenPage(*this, query);
}

// Function 9 needs only the user.
bool QuillhavenServer::OpenInBrowser(const MonitoredEntry::User& user)
{
    HTTP::Query query;
    query.Add("NVF", "9");
    query.Add("UN", QH::detail::UserId(user));
    return OpenPage(*this, query);
}
