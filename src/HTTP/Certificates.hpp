#pragma once
// The certificates of the machines, kept by SHA-256 fingerprint per host and HTTPS
// port, with whether a certificate authority of the system's trust store vouched for
// it. The first certificate a machine shows is kept, whoever vouches for it. From then
// on a machine that shows another one gets no request until the person accepts it;
// only a machine whose kept and new certificates are both vouched for by an authority
// changes without a question. The engine asks the person only through
// CertificateQuestion, which never blocks the asking thread.

#include <boost/filesystem/path.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace HTTP {

/// A machine that shows another certificate than the one kept for it.
struct CertificateChange {
    std::string host;
    int port = 0;
    std::string pinned; // fingerprint kept
    std::string shown;  // fingerprint the machine shows now
    bool shownVouched = false; // a certificate authority vouches for the one shown
};

/// The certificate kept for a machine; an empty fingerprint when none is kept.
struct KeptCertificate {
    std::string fingerprint;
    bool vouched = false; // a certificate authority vouched for it when it was last shown
};

/// How the person is asked whether a changed certificate is to be accepted.
class CertificateQuestion {
public:
    virtual ~CertificateQuestion() = default;
    /// Returns at once; `answer` is called later, on any thread, with true to accept.
    virtual void Ask(const CertificateChange& change, std::function<void(bool accept)> answer) = 0;
};

class Certificates {
public:
    /// The process-wide store. It keeps nothing, and no certificate is checked, until
    /// Open: tools and tests that talk to many short-lived machines on reused ports
    /// are not held to certificates of machines gone.
    static Certificates& Instance();

    /// Starts keeping certificates: reads the kept fingerprints from `file` (a missing
    /// file holds none) and keeps every later change there. False when the file could
    /// not be read: it is then set aside as "<file>.unreadable" (replacing an older
    /// one), a file without certificates takes its place, and every machine is new.
    /// When even that fails, nothing is written to `file` in this run.
    bool Open(const boost::filesystem::path& file);
    /// The file beside the data file.
    static boost::filesystem::path DefaultPath();

    /// The fingerprint kept for the machine, empty if none.
    std::string Pinned(const std::string& host, int port) const;
    KeptCertificate Kept(const std::string& host, int port) const;
    /// A handshake with the machine, made while `kept` was kept for it, accepted the
    /// certificate `shown`: the first one is kept; a change that the transport let pass
    /// (both vouched for) replaces the kept one; the authority's word is brought up to date.
    void Seen(const std::string& host, int port, const std::string& kept, const std::string& shown, bool vouched);
    /// Keeps the fingerprint of a first contact; nothing if one is kept already, nor
    /// while a KeepNone lives on the calling thread (as for Seen).
    void Remember(const std::string& host, int port, const std::string& fingerprint, bool vouched = false);

    /// While one lives on a thread, the first contacts made on that thread keep no
    /// certificate: a probe of whatever the network announces (most of it is no
    /// machine) must leave nothing behind. Kept certificates are still checked.
    class KeepNone {
    public:
        KeepNone();
        ~KeepNone();
        KeepNone(const KeepNone&) = delete;
        KeepNone& operator=(const KeepNone&) = delete;
    };
    /// Replaces the kept fingerprint by the one the change shows, if the change is still current.
    void Accept(const CertificateChange& change);
    /// A machine showed another certificate: the person is asked, once for each change.
    void Report(const CertificateChange& change);

    /// Who asks the person; none (the default) answers No without asking.
    void SetQuestion(std::shared_ptr<CertificateQuestion> question);
    /// Forgets everything, the file and the question included, and keeps nothing until
    /// the next Open (tests).
    void Reset();

private:
    Certificates() = default;
    void SaveLocked() const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, KeptCertificate> pins_;
    std::set<std::tuple<std::string, int, std::string>> asked_;
    boost::filesystem::path file_;
    bool open_ = false;
    std::shared_ptr<CertificateQuestion> question_;
};

} // namespace HTTP
