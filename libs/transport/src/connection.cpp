// HTTP(S) connections over libcurl. One request at a time: SendRequest performs the
// whole exchange and keeps the answer until the request ends.

#include "document_impl.hpp"

#include "tls_pin.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace transport {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl keeps copies of what a request carries: the password, the Authorization
// header, the request body in its send buffer. Every block it gives back is wiped
// first, so that no plain password stays behind in freed memory.
void WipeBlock(void* block)
{
    if (block) ::explicit_bzero(block, ::malloc_usable_size(block));
}
void WipingFree(void* block)
{
    WipeBlock(block);
    std::free(block);
}
void* WipingRealloc(void* block, std::size_t size)
{
    if (!block) return std::malloc(size);
    // Moved by hand, so that the old block is wiped before it is freed.
    void* moved = std::malloc(size ? size : 1);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(size, ::malloc_usable_size(block)));
    WipingFree(block);
    return moved;
}
char* WipingStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}
void* Malloc(std::size_t size) { return std::malloc(size); }
void* Calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, Malloc, WipingFree, WipingRealloc, WipingStrdup, Calloc);
    });
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Mime type and charset parameter of a Content-Type header value.
std::pair<std::string, std::string> SplitContentType(const std::string& header)
{
    const auto semicolon = header.find(';');
    std::string type = Lower(Trim(header.substr(0, semicolon)));
    std::string charset;
    if (semicolon != std::string::npos) {
        std::string parameters = header.substr(semicolon + 1);
        const auto at = Lower(parameters).find("charset=");
        if (at != std::string::npos) {
            charset = Trim(parameters.substr(at + 8));
            charset = charset.substr(0, charset.find(';'));
            charset = Trim(charset);
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
        }
    }
    return {type, charset};
}

int CodeOf(const std::string& mime)
{
    if (mime == "text/xml" || mime == "application/xml" ||
        (mime.size() > 4 && mime.compare(mime.size() - 4, 4, "+xml") == 0 && mime.rfind("application/", 0) == 0))
        return TypeXml;
    if (mime == "image/tiff" || mime == "image/tif") return TypeTiff;
    if (mime == "application/pdf") return TypePdf;
    if (mime == "image/jpeg" || mime == "image/jpg" || mime == "image/pjpeg") return TypeJpeg;
    return TypeOther;
}

}  // namespace

struct Connection {
    std::string host;
    bool ssl = false;
    int connectMs = 0, retry = 0, sendMs = 0, recvMs = 0;
    int totalMs = 0;  // the whole exchange; 0: no limit
    int port = 0;
    bool connected = false;
    std::string user, password;
    bool credentials = false;

    // How the answer of the next request may be kept (see LimitAnswer, SpoolDocuments).
    std::size_t answerLimit = MaxBodyBytes;
    bool spoolDocuments = false;
    std::string spoolFolder;  // empty: $TMPDIR, else /tmp

    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The answer of the current request. A document's body goes to the spool file
    // as it arrives, bounded by the spool folder's free space; other bodies stay in
    // memory under the request's limit.
    long status = 0;
    std::string contentType;
    std::string body;
    bool answered = false;
    int spool = -1;  // unnamed file holding a document's body, or -1
    bool spooling = false;
    std::size_t spooled = 0;
    std::uint64_t spoolRoom = 0;  // free bytes of the spool folder when the document began
    std::string headerType;      // Content-Type of the response being read
    long long announced = -1;    // its Content-Length, -1 if none

    // Authentication of the current exchange: the schemes the machine's challenges
    // offered (all of them, and the final response's), and the scheme of the
    // Authorization header that went out with the last request sent.
    long offeredEver = CURLAUTH_NONE, offeredLast = CURLAUTH_NONE;
    long sentScheme = CURLAUTH_NONE;

    // When the whole exchange must be over (documents get more time once their size is known).
    Clock::time_point deadline = Clock::time_point::max();

    // The machine's certificate: the fingerprint expected and the one shown last.
    TlsPeer peer;

    // Transfer bookkeeping for the idle timeouts and the size cap.
    CURLM* multi = nullptr;  // drives the transfer; keeps the connection for the next request
    bool stalled = false, overdue = false, tooLarge = false, aborted = false, spoolFailed = false, noRoom = false;

    ConnectionError error = ConnectionError::None;
    std::string errorText;

    ~Connection()
    {
        CloseSpool();
        if (multi) curl_multi_cleanup(multi);
        if (easy) curl_easy_cleanup(easy);
        WipeCredentials();
    }

    void WipeCredentials()
    {
        ::explicit_bzero(password.data(), password.size());
        password.clear();
        user.clear();
        credentials = false;
    }

    bool Fail(ConnectionError kind, std::string text)
    {
        error = kind;
        errorText = std::move(text);
        return false;
    }

    void ForgetAnswer()
    {
        status = 0;
        contentType.clear();
        body.clear();
        body.shrink_to_fit();
        answered = false;
        CloseSpool();
    }

    void CloseSpool()
    {
        if (spool >= 0) ::close(spool);
        spool = -1;
        spooling = false;
        spooled = 0;
    }

    // A new response begins (an authentication challenge comes before the answer).
    void StartResponse()
    {
        body.clear();
        headerType.clear();
        announced = -1;
        offeredLast = CURLAUTH_NONE;
        if (spool >= 0 && ::ftruncate(spool, 0) != 0) CloseSpool();
        spooling = false;
        spooled = 0;
    }

    std::string AuthKey() const { return Lower(host) + ":" + std::to_string(port); }

    std::string BaseAddress() const
    {
        std::string address = ssl ? "https://" : "http://";
        // A literal IPv6 address is written in brackets.
        const bool bracket = host.find(':') != std::string::npos && host.front() != '[';
        if (bracket) address += '[';
        address += host;
        if (bracket) address += ']';
        address += ":" + std::to_string(port);
        return address;
    }
};

namespace {

std::atomic<AbortCheck> abortCheck{nullptr};
// Documents can be far larger than memory allows; their bodies go to an unnamed
// file in the spool folder that disappears with its descriptor.
std::string SpoolFolderOf(const Connection& connection)
{
    if (!connection.spoolFolder.empty()) return connection.spoolFolder;
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int OpenSpool(const std::string& directory)
{
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = directory + "/norvane-body-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// What the file system of `fd` has left for this user.
std::uint64_t FreeBytes(int fd)
{
    struct statvfs info {};
    if (::fstatvfs(fd, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// A document may take as long as it would at 256 KiB/s on top of the exchange's own
// deadline, at most an hour more.
constexpr std::uint64_t kDocumentBytesPerSecond = 256 * 1024;
constexpr std::chrono::hours kDocumentExtraLimit{1};

void GiveDocumentTime(Connection* connection, std::uint64_t bytes)
{
    if (connection->deadline == Clock::time_point::max()) return;
    const auto extra = std::min<std::chrono::seconds>(std::chrono::seconds(bytes / kDocumentBytesPerSecond + 1),
                                                      kDocumentExtraLimit);
    connection->deadline += extra;
}

bool WriteAll(int fd, const char* data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* connection = static_cast<Connection*>(user);
    const size_t bytes = size * count;
    if (connection->spooling) {
        // Bounded by the room the folder had, so that a document never fills it.
        if (connection->spooled + bytes > connection->spoolRoom) {
            connection->noRoom = true;
            return 0;
        }
        errno = 0;
        if (!WriteAll(connection->spool, data, bytes)) {
            if (errno == ENOSPC || errno == EDQUOT) connection->noRoom = true;
            else connection->spoolFailed = true;
            return 0;
        }
        connection->spooled += bytes;
        return bytes;
    }
    if (connection->body.size() + bytes > connection->answerLimit) {
        connection->tooLarge = true;
        return 0;  // makes curl abort the transfer
    }
    connection->body.append(data, bytes);
    return bytes;
}

// The schemes a WWW-Authenticate header offers.
long OfferedScheme(const std::string& value)
{
    const std::string scheme = Lower(value.substr(0, value.find_first_of(" \t,")));
    if (scheme == "digest") return CURLAUTH_DIGEST;
    if (scheme == "basic") return CURLAUTH_BASIC;
    return CURLAUTH_NONE;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* connection = static_cast<Connection*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        connection->StartResponse();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "content-type") connection->headerType = value;
        if (name == "content-length") {
            char* end = nullptr;
            const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
            if (end != value.c_str())
                connection->announced = static_cast<long long>(std::min<unsigned long long>(length, LLONG_MAX));
        }
        if (name == "www-authenticate") {
            connection->offeredLast |= OfferedScheme(value);
            connection->offeredEver |= OfferedScheme(value);
        }
        return bytes;
    }
    if (Trim(line).empty()) {
        // The headers are complete. A document the caller asked for streams to the
        // spool file, bounded by the folder's free space; anything else is read into
        // memory under the answer's limit and refused on its header when announced larger.
        const int code = CodeOf(SplitContentType(connection->headerType).first);
        const bool document = code == TypeTiff || code == TypePdf || code == TypeJpeg;
        if (document && connection->spoolDocuments) {
            if (connection->spool < 0) connection->spool = OpenSpool(SpoolFolderOf(*connection));
            if (connection->spool < 0) {
                connection->spoolFailed = true;
                return 0;
            }
            connection->spoolRoom = FreeBytes(connection->spool);
            if (connection->announced > 0 && static_cast<std::uint64_t>(connection->announced) > connection->spoolRoom) {
                connection->noRoom = true;
                return 0;
            }
            connection->spooling = true;
            GiveDocumentTime(connection, connection->announced >= 0 ? static_cast<std::uint64_t>(connection->announced)
                                                                    : connection->spoolRoom);
        } else if (connection->announced > static_cast<long long>(connection->answerLimit)) {
            connection->tooLarge = true;
            return 0;
        }
    }
    return bytes;
}

// Which scheme the Authorization header of each request that goes out uses: only its
// first word is looked at, nothing of it is kept.
int WatchRequest(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* connection = static_cast<Connection*>(user);
    static const char field[] = "\r\nauthorization:";
    const std::size_t fieldLength = sizeof field - 1;
    connection->sentScheme = CURLAUTH_NONE;
    for (std::size_t at = 0; at + fieldLength <= size; ++at) {
        std::size_t i = 0;
        while (i < fieldLength && std::tolower(static_cast<unsigned char>(data[at + i])) == field[i]) ++i;
        if (i < fieldLength) continue;
        std::size_t word = at + fieldLength;
        while (word < size && data[word] == ' ') ++word;
        std::string scheme;
        while (word < size && scheme.size() < 8 && data[word] != ' ' && data[word] != '\r')
            scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(data[word++])));
        connection->sentScheme = scheme == "digest" ? CURLAUTH_DIGEST : scheme == "basic" ? CURLAUTH_BASIC : CURLAUTH_ANY;
        break;
    }
    return 0;
}

// Runs the transfer, ending it when nothing has moved for longer than the send
// timeout (while the request body goes out) or the receive timeout (otherwise), or
// when the exchange is past its total deadline.
CURLcode Perform(Connection* connection, std::size_t requestBytes)
{
    CURL* easy = connection->easy;
    CURLM* multi = connection->multi;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    curl_off_t lastUp = -1, lastDown = -1;
    long lastHeader = -1;
    auto lastActivity = Clock::now();
    CURLcode result = CURLE_OK;
    for (int running = 1;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
            }
            break;
        }
        // The owner of the thread wants it back (the program ends, the monitor stops).
        if (const AbortCheck check = abortCheck.load(); check && check()) {
            connection->aborted = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_off_t up = 0, down = 0;
        long header = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &header);
        curl_off_t ready = 0;  // zero until connected (and, for HTTPS, the handshake done)
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
        const auto now = Clock::now();
        if (now >= connection->deadline) {
            connection->overdue = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (ready == 0 || up != lastUp || down != lastDown || header != lastHeader) {
            lastUp = up;
            lastDown = down;
            lastHeader = header;
            lastActivity = now;
        }
        const bool sending = static_cast<std::size_t>(up) < requestBytes && header == 0;
        const int limit = sending ? connection->sendMs : connection->recvMs;
        if (limit > 0 && now - lastActivity > std::chrono::milliseconds(limit)) {
            connection->stalled = true;
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

bool IsConnectFailure(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_OPERATION_TIMEDOUT;
}

// What each machine (host and port) is known to use for authentication: Digest once
// any of its challenges offered it (from then on it never gets Basic), Basic once it
// took Basic (from then on Basic goes with the first request, without a challenge).
std::mutex schemeMutex;
std::map<std::string, long>& KnownSchemes()
{
    static std::map<std::string, long> schemes;
    return schemes;
}

long KnownScheme(const std::string& key)
{
    std::lock_guard lock(schemeMutex);
    const auto it = KnownSchemes().find(key);
    return it == KnownSchemes().end() ? CURLAUTH_NONE : it->second;
}

// Digest, once known, stays: nothing turns a machine back to Basic.
void RememberScheme(const std::string& key, long scheme)
{
    std::lock_guard lock(schemeMutex);
    long& known = KnownSchemes()[key];
    if (known != CURLAUTH_DIGEST) known = scheme;
}

std::string LimitText(std::size_t bytes)
{
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

void SetAbortCheck(AbortCheck check) { abortCheck.store(check); }

Connection* CreateConnection(const char* host)
{
    if (!host || !*host || std::strpbrk(host, "/?#@ \t\r\n")) {
        errno = EINVAL;
        return nullptr;
    }
    InitCurl();
    auto* connection = new (std::nothrow) Connection;
    if (!connection) {
        errno = ENOMEM;
        return nullptr;
    }
    connection->host = host;
    if (connection->host.front() == '[' && connection->host.back() == ']')
        connection->host = connection->host.substr(1, connection->host.size() - 2);
    connection->easy = curl_easy_init();
    connection->multi = curl_multi_init();
    if (!connection->easy || !connection->multi) {
        delete connection;
        errno = ENOMEM;
        return nullptr;
    }
    return connection;
}

void DestroyConnection(Connection* connection) { delete connection; }

void UseSsl(Connection* connection, int on)
{
    if (connection) connection->ssl = on != 0;
}

void SetPinnedCertificate(Connection* connection, const char* fingerprint, int pinnedVouched)
{
    if (!connection) return;
    connection->peer.pinned = fingerprint ? fingerprint : "";
    connection->peer.pinnedVouched = pinnedVouched != 0;
}

std::string PeerCertificate(const Connection* connection) { return connection ? connection->peer.shown : ""; }

bool PeerVouched(const Connection* connection) { return connection && connection->peer.vouched; }

void SetTimeouts(Connection* connection, int connectMs, int retry, int sendMs, int recvMs)
{
    if (!connection) return;
    connection->connectMs = connectMs;
    connection->retry = retry;
    connection->sendMs = sendMs;
    connection->recvMs = recvMs;
}

bool Connect(Connection* connection, int port)
{
    if (!connection) return false;
    if (port <= 0 || port > 65535)
        return connection->Fail(ConnectionError::InvalidArgument, "port out of range: " + std::to_string(port));
    connection->port = port;
    connection->connected = true;
    connection->error = ConnectionError::None;
    connection->errorText.clear();
    // Every request starts bounded: in memory, under the general limit.
    connection->answerLimit = MaxBodyBytes;
    connection->spoolDocuments = false;
    connection->spoolFolder.clear();
    return true;
}

void LimitAnswer(Connection* connection, std::size_t bytes)
{
    if (connection) connection->answerLimit = std::min(bytes, MaxBodyBytes);
}

void SpoolDocuments(Connection* connection, const char* folder)
{
    if (!connection) return;
    connection->spoolDocuments = true;
    connection->spoolFolder = folder ? folder : "";
}

void SetTotalTimeout(Connection* connection, int totalMs)
{
    if (connection) connection->totalMs = totalMs;
}

void SetCredentials(Connection* connection, const char* user, const char* password)
{
    if (!connection) return;
    connection->WipeCredentials();
    connection->user = user ? user : "";
    connection->password = password ? password : "";
    connection->credentials = true;
}

bool SendRequest(Connection* connection, int queryFlag, const char* path, const Document* document)
{
    if (!connection) return false;
    connection->ForgetAnswer();
    connection->error = ConnectionError::None;
    connection->errorText.clear();
    if (!connection->connected) return connection->Fail(ConnectionError::InvalidArgument, "not connected");
    if (!path || (*path && *path != '/') || std::strpbrk(path, " \t\r\n#"))
        return connection->Fail(ConnectionError::InvalidArgument, "invalid request path");

    std::string address = connection->BaseAddress() + path;
    std::string requestBody;
    // The body may carry a password: wiped however the exchange ends.
    struct Wiped {
        std::string& text;
        ~Wiped() { ::explicit_bzero(text.data(), text.size()); }
    } wipedBody{requestBody};
    if (queryFlag && document && !document->params.empty()) {
        Document copy;  // the query text is built without touching the caller's document
        copy.params = document->params;
        SerializeQuery(&copy);
        address += (std::strchr(path, '?') ? "&" : "?") + copy.queryText;
    } else if (!queryFlag) {
        requestBody = SerializeRequest(document);
    }

    CURL* easy = connection->easy;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A name lookup that has not ended when the transfer is given up is left to end by
    // itself instead of being waited for: the stop deadline holds whatever the resolver does.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // machines are reached directly
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, WatchRequest);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, connection);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);  // only so that WatchRequest sees the request headers
    if (connection->connectMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connection->connectMs));
    if (connection->ssl) {
        // Machines carry self-signed certificates: the certificate is checked in the
        // handshake by its pinned fingerprint (or a certificate authority), not by curl.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        // A resumed session shows no certificate, so every connection shakes hands fully.
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, PrepareTlsContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &connection->peer);
        connection->peer.host = connection->host;
        connection->peer.changed = false;
        // What the machine shows is told for a handshake of this request only (a
        // connection kept from an earlier request shows nothing new).
        connection->peer.shown.clear();
        connection->peer.vouched = false;
    }

    // Credentials: a machine known to use Digest gets Digest only, never Basic; one
    // known to take Basic gets it at once; any other is sent nothing until its
    // challenge says what it takes (libcurl answers Digest where both are offered).
    const std::string key = connection->AuthKey();
    const long known = connection->credentials ? KnownScheme(key) : CURLAUTH_NONE;
    auto setAuth = [&](long scheme) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, scheme);
        curl_easy_setopt(easy, CURLOPT_USERNAME, connection->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, connection->password.c_str());
    };
    if (connection->credentials) setAuth(known != CURLAUTH_NONE ? known : CURLAUTH_BASIC | CURLAUTH_DIGEST);
    curl_slist* headers = nullptr;
    if (!queryFlag) {
        headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    connection->deadline = connection->totalMs > 0 ? Clock::now() + std::chrono::milliseconds(connection->totalMs)
                                                   : Clock::time_point::max();
    connection->offeredEver = CURLAUTH_NONE;
    CURLcode code = CURLE_OK;
    long status = 0;
    bool upgraded = false;
    for (int attempt = 0;; ++attempt) {
        connection->StartResponse();
        connection->sentScheme = CURLAUTH_NONE;
        connection->stalled = connection->overdue = connection->tooLarge = connection->aborted = false;
        connection->spoolFailed = connection->noRoom = false;
        code = Perform(connection, requestBody.size());
        status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK && connection->credentials) {
            if (connection->offeredEver & CURLAUTH_DIGEST) RememberScheme(key, CURLAUTH_DIGEST);
            // A machine that took Basic and now asks for Digest: answer its challenge, once.
            if (status == 401 && connection->sentScheme == CURLAUTH_BASIC &&
                (connection->offeredLast & CURLAUTH_DIGEST) && !upgraded) {
                setAuth(CURLAUTH_DIGEST);
                upgraded = true;
                --attempt;  // not a connect retry
                continue;
            }
            if (connection->sentScheme == CURLAUTH_BASIC && status != 401) RememberScheme(key, CURLAUTH_BASIC);
        }
        if (connection->stalled || connection->overdue || !IsConnectFailure(code) || attempt >= connection->retry)
            break;
    }
    if (headers) curl_slist_free_all(headers);
    const long sentScheme = connection->sentScheme;
    const long offered = connection->offeredLast;
    const char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    const std::string contentType = type ? type : "";
    // libcurl's copies of the credentials and of the request go now, wiped (InitCurl).
    curl_easy_reset(easy);

    if (code != CURLE_OK) {
        const std::string detail = connection->errorBuffer[0] ? connection->errorBuffer : curl_easy_strerror(code);
        connection->body.clear();
        connection->CloseSpool();
        if (connection->peer.changed)
            return connection->Fail(ConnectionError::CertificateChanged,
                                    "the machine shows another certificate than the one kept for it");
        if (connection->tooLarge)
            return connection->Fail(ConnectionError::TooLarge,
                                    "answer larger than the " + LimitText(connection->answerLimit) + " limit");
        if (connection->noRoom)
            return connection->Fail(ConnectionError::NoRoom, "no room for the document in " + SpoolFolderOf(*connection) +
                                                                 " (" + std::to_string(connection->spoolRoom) +
                                                                 " bytes free)");
        if (connection->aborted) return connection->Fail(ConnectionError::Aborted, "transfer aborted");
        if (connection->spoolFailed)
            return connection->Fail(ConnectionError::File, "cannot keep the document in " + SpoolFolderOf(*connection));
        if (connection->overdue)
            return connection->Fail(ConnectionError::Timeout, "the exchange took longer than its total deadline");
        if (connection->stalled) return connection->Fail(ConnectionError::Timeout, "transfer stalled past its timeout");
        if (IsConnectFailure(code)) return connection->Fail(ConnectionError::ConnectFailed, detail);
        return connection->Fail(ConnectionError::Transfer, detail);
    }
    connection->status = status;
    connection->contentType = contentType;
    connection->answered = true;
    // 401 to a request that carried credentials: they were not taken. (403 says the
    // account may not do this; it stands as the status says.)
    if (connection->credentials && status == 401) {
        if (sentScheme != CURLAUTH_NONE)
            return connection->Fail(ConnectionError::CredentialsRefused, "the machine refused the credentials");
        if (KnownScheme(key) == CURLAUTH_DIGEST && (offered & CURLAUTH_BASIC) && !(offered & CURLAUTH_DIGEST))
            return connection->Fail(ConnectionError::WeakerAuthentication,
                                    "the machine asks for Basic authentication where it took Digest before; "
                                    "the credentials were not sent");
    }
    return true;
}

int Status(const Connection* connection) { return connection && connection->answered ? connection->status : 0; }

int ContentType(const Connection* connection)
{
    if (!connection || !connection->answered) return TypeOther;
    return CodeOf(SplitContentType(connection->contentType).first);
}

std::size_t ContentLength(const Connection* connection)
{
    if (!connection || !connection->answered) return 0;
    return connection->spooling ? connection->spooled : connection->body.size();
}

namespace {

// Reads up to `length` bytes of the spooled body from its start.
bool ReadSpool(Connection* connection, char* buffer, std::size_t length, std::size_t* count)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(connection->spool, buffer + done, length - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return connection->Fail(ConnectionError::File, "cannot read the kept document");
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (count) *count = done;
    return true;
}

// A spooled document brought into memory, only under the cap.
bool SpoolInMemory(Connection* connection, std::string& bytes)
{
    if (connection->spooled > MaxBodyBytes)
        return connection->Fail(ConnectionError::TooLarge, "answer larger than the 64 MiB limit");
    bytes.resize(connection->spooled);
    std::size_t count = 0;
    if (!ReadSpool(connection, bytes.data(), bytes.size(), &count)) return false;
    bytes.resize(count);
    return true;
}

bool CopySpool(Connection* connection, int target)
{
    off_t from = 0;
    std::size_t left = connection->spooled;
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(connection->spool, &from, target, nullptr, left, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) break;
        left -= static_cast<std::size_t>(copied);
    }
    if (left == 0) return true;
    // Where the file systems cannot copy between themselves: through a small buffer.
    char buffer[1 << 16];
    while (left > 0) {
        const ssize_t got = ::pread(connection->spool, buffer, std::min(sizeof buffer, left), from);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !WriteAll(target, buffer, static_cast<std::size_t>(got))) return false;
        from += got;
        left -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool ReadBody(Connection* connection, char* buffer, std::size_t length, std::size_t* count)
{
    if (!connection) return false;
    if (!connection->answered) return connection->Fail(ConnectionError::InvalidArgument, "no answer");
    if (!buffer && length > 0) return connection->Fail(ConnectionError::InvalidArgument, "no buffer");
    if (connection->spooling) return ReadSpool(connection, buffer, std::min(length, connection->spooled), count);
    const std::size_t n = std::min(length, connection->body.size());
    std::memcpy(buffer, connection->body.data(), n);
    if (count) *count = n;
    return true;
}

bool ReadBodyAsXml(Connection* connection, Document* document)
{
    if (!connection || !document) return false;
    if (!connection->answered) return connection->Fail(ConnectionError::InvalidArgument, "no answer");
    std::string spooledBytes;
    const std::string* bytes = &connection->body;
    if (connection->spooling) {
        if (!SpoolInMemory(connection, spooledBytes)) return false;
        bytes = &spooledBytes;
    }
    const std::string charset = SplitContentType(connection->contentType).second;
    if (!ParseXml(document, bytes->data(), bytes->size(), charset.empty() ? nullptr : charset.c_str()))
        return connection->Fail(ConnectionError::Transfer, "answer is not a well-formed XML document");
    return true;
}

bool SaveBody(Connection* connection, const char* path)
{
    if (!connection) return false;
    if (!connection->answered) return connection->Fail(ConnectionError::InvalidArgument, "no answer");
    if (!path || !*path) return connection->Fail(ConnectionError::InvalidArgument, "no file path");
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return connection->Fail(ConnectionError::File, std::string("cannot create file: ") + std::strerror(errno));
    const bool written = connection->spooling ? CopySpool(connection, file)
                                              : WriteAll(file, connection->body.data(), connection->body.size());
    const bool closed = ::close(file) == 0;
    if (!written || !closed) {
        std::remove(path);
        return connection->Fail(ConnectionError::File, "cannot write file");
    }
    return true;
}

void EndRequest(Connection* connection)
{
    if (!connection) return;
    connection->ForgetAnswer();
    connection->WipeCredentials();
}

void Disconnect(Connection* connection)
{
    if (!connection) return;
    EndRequest(connection);
    connection->connected = false;
}

ConnectionError LastConnectionError(const Connection* connection)
{
    return connection ? connection->error : ConnectionError::InvalidArgument;
}

std::string LastConnectionErrorText(const Connection* connection)
{
    return connection ? connection->errorText : "no connection";
}

}  // namespace transport
