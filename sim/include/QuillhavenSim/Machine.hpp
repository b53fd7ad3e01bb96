#pragma once
// A simulated Quillhaven machine on 127.0.0.1: the web service a notifier talks to
// (XML commands, per-user RSS feeds, document requests, browser pages) and the UDP
// signal it sends to subscribers. Tests drive it through this class; the
// quillhaven-sim program drives it from text commands.

#include "QuillhavenSim/FieldText.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QuillhavenSim {

// How a feed read is refused when the reader holds no subscription.
enum class FeedRefusal {
    Result,        // an XML answer with RESULT FAIL_NO_FEED_REGISTERED (the default)
    Unauthorized,  // HTTP 401
    NotFound,      // HTTP 404
};

struct Options {
    std::uint16_t httpPort = 0;   // 0: pick a free port
    std::uint16_t httpsPort = 0;  // 0: pick a free port
    bool shiftJisFeed = false;    // serve the RSS feeds in Shift_JIS instead of UTF-8
    std::size_t feedCapacity = 100;  // items a feed keeps; the oldest go first
    FieldText fieldText;             // how answers are written (see FieldText.hpp)
    // Refuse requests whose parameters are out of order, missing or doubled, and
    // downloads without IDR while documents need preparing, as a careful machine does.
    bool strict = true;
    // A subscription not renewed within this time is forgotten: no more signals, and
    // its feed answers FAIL_NO_FEED_REGISTERED.
    std::chrono::milliseconds subscriptionLifetime{std::chrono::hours(1)};
    bool digest = false;             // ask for HTTP Digest (MD5, qop=auth) instead of Basic
    std::uint64_t documentSize = 0;  // documents padded to this many bytes (0: as made)
    FeedRefusal feedRefusal = FeedRefusal::Result;
    // Confused firmware: subscriptions are taken, but every feed read is refused as
    // though the reader held none.
    bool refuseEveryFeedRead = false;
    // Called with one line for every request answered and every datagram sent.
    std::function<void(const std::string&)> watch;
};

enum class DocumentFormat { Pdf, Jpeg, Tiff };

// How the machine asks for credentials: a Basic or a Digest challenge, or both in one
// 401 (Digest first, then Basic), taking either.
enum class Challenge { Basic, Digest, Both };

// An answer that never ends: `pieceBytes` at a time (0: 64 KiB), each `pieceDelay`
// after the one before, chunked, without a length.
struct EndlessAnswer {
    bool on = false;
    std::size_t pieceBytes = 0;
    std::chrono::milliseconds pieceDelay{0};
};

// A padded document is the document as made, followed by the digits "0123456789"
// repeated: the byte at offset i of the padding is '0' + i % 10 (i counted from the
// document's start). It is written as it is sent, never held whole in memory.
inline char DocumentPaddingByte(std::uint64_t offset) { return static_cast<char>('0' + offset % 10); }

// What the next answers do, consumed one per HTTP request in arrival order.
enum class FaultKind {
    Busy,      // RESULT FAIL_MACHINE_BUSY
    Slow,      // the answer is held back for delayMs, then given normally
    Wrong,     // RESULT holds a text no machine documents
    NonXml,    // an HTML page where XML was due
    Forbidden, // HTTP 403
    Failure,   // HTTP 500
};

struct Subscription {
    std::string user;
    std::string address;  // the subscriber's address as seen on the connection
    int listenPort = 0;
    std::chrono::steady_clock::time_point expires{}; // forgotten then unless renewed
};

struct RequestRecord {
    std::string peer;     // address of the client
    std::string method;
    std::string target;   // path and query as requested
    std::string user;     // user of the HTTP credentials (Basic or Digest), if any were sent
    std::string scheme;   // "Basic", "Digest" or another first word of the Authorization header, else empty
    std::string command;  // COMMAND of an XML command, else empty
    int status = 0;       // HTTP status answered
    std::string result;   // RESULT text answered, else empty
};

struct DatagramRecord {
    std::string user;
    std::string address;
    int port = 0;
};

class Machine {
public:
    explicit Machine(Options options = {});  // starts listening at once
    ~Machine();                               // stops
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    std::uint16_t HttpPort() const;
    std::uint16_t HttpsPort() const;
    void Stop();

    // Accounts and settings.
    void AddUser(const std::string& id, const std::string& password, const std::string& displayName);
    bool RemoveUser(const std::string& id);
    void SetMachineName(const std::string& name);
    void SetSecurityPolicy(int policy);  // 1 or 2, as the machine reports it
    void SetGuestLogin(bool on);
    void SetFieldText(const FieldText& text);
    FieldText GetFieldText() const;

    // Events. Each adds one item to the user's feed and signals its subscribers.
    // The document events return the new document code, the notice its notice id.
    std::string PublishScan(const std::string& user, DocumentFormat format = DocumentFormat::Pdf,
                            const std::string& title = {});
    std::string PublishFax(const std::string& user, const std::string& title = {});
    void PublishDetailList(const std::string& user, const std::string& title,
                           const std::vector<std::string>& lines);
    // status: "0" active, "1" completed, "2" overdue. notifyId empty: a new notice.
    std::string PublishNotice(const std::string& user, const std::string& content,
                              const std::string& status, const std::string& notifyId = {});

    // Fault injection and the download preparation stage.
    void InjectFault(FaultKind kind, int count = 1, int delayMs = 0);
    void SetPreparationCount(int refusals);  // 403 answers before a prepared document
    int PreparationRefusals() const;          // 403 answers given so far by the preparation stage
    int CancelledDownloads() const;
    // The next `count` answers to `command` (a COMMAND name, "RSS" for feed reads or
    // "*" for any command) carry `result` as RESULT instead of doing the command.
    void InjectResult(const std::string& command, const std::string& result, int count = 1);
    void SetStrict(bool on);
    void SetSubscriptionLifetime(std::chrono::milliseconds lifetime);
    int ExpiredSubscriptions() const;
    // Forgets every subscriber at once, as a restart does, without a moment of silence:
    // accounts, documents, feeds and ports stay.
    void Restart();
    void SetFeedRefusal(FeedRefusal refusal);
    void RefuseEveryFeedRead(bool on);

    // Field behaviour: Digest instead of Basic, padded documents, a new certificate.
    void SetDigest(bool on);  // Challenge::Digest or Challenge::Basic
    void SetChallenge(Challenge challenge);
    void SetDocumentSize(std::uint64_t bytes);
    // Documents sent chunked, without announcing their length.
    void SetChunkedDocuments(bool on);
    // Thumbnails that never end (careless firmware streaming a camera buffer).
    void SetEndlessThumbnails(const EndlessAnswer& endless);
    // A padded document stops after this many bytes and the machine says nothing more on
    // that connection (it hung in the middle of a large document); 0: never.
    void SetDocumentStall(std::uint64_t bytes);
    // Makes a new key and self-signed certificate for the connections that follow and
    // returns its SHA-256 fingerprint ("AB:CD:...").
    std::string RenewCertificate();
    // The same with a certificate that the machine's own certificate authority issues,
    // as an office that runs one has it; AuthorityPem() is that authority's certificate,
    // for a trust store that vouches for every certificate it issues.
    std::string RenewCertificateByAuthority();
    std::string AuthorityPem() const;
    std::string CertificateFingerprint() const;
    std::string CertificatePem() const;  // for a trust store that vouches for the machine

    // Inspection.
    std::string FeedLocation(const std::string& user) const;  // below "/vozoz"
    std::vector<Subscription> Subscriptions() const;
    std::vector<RequestRecord> Requests() const;  // the latest 10000 at most, oldest first
    std::vector<DatagramRecord> Datagrams() const;
    std::vector<std::string> PrintedDocuments() const;  // document codes, in order
    std::vector<std::string> DeletedDocuments() const;
    std::vector<std::string> DeletedNotices() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace QuillhavenSim
