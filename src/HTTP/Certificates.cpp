/*
 * Keeps host and port to fingerprint, with a vouched flag, in one map behind a mutex, and rewrites
 * the whole map to a text file after each change. Until Open runs, lookups find nothing and
 * changes are dropped. Seen and Remember record first contacts and allowed updates. Report asks
 * the person at most once per host, port and shown fingerprint, and a yes comes back through
 * Accept. Saves run under the lock, so each written file matches one state of the map.
 */
#include "HTTP/Certificates.hpp"

#include "System/System.hpp"

#include <ostrel/exception.hpp>
#include <ostrel/filesystem/replace.hpp>

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;

namespace HTTP {

namespace {

constexpr const char* kHead = "norvane4-certificates 1";
constexpr const char* kVouched = "vouched";

// 32 bytes as uppercase hex pairs joined by colons: 32*3-1 = 95 characters, with a colon wherever
// i % 3 == 2 (positions 2, 5, 8 and so on). Lowercase hex is refused.
bool PlausibleFingerprint(const std::string& text)
{
    if (text.size() != 32 * 3 - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i % 3 == 2 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// Only ASCII letters are lowered, so "Host" and "host" share one key.
std::string LowerHost(std::string host)
{
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

} // namespace

Certificates& Certificates::Instance()
{
    static Certificates store;
    return store;
}

fs::path Certificates::DefaultPath()
{
    return fs::path(System::NarrowPath(System::DataDirectory())) / "certificates.dat";
}

namespace {

// One machine a line: host, port, fingerprint, and "vouched" when a certificate
// authority vouched for it. False when the text is not such a file.
bool Parse(std::istream& in, std::map<std::pair<std::string, int>, KeptCertificate>& pins)
{
    std::string line;
    // An empty file fails here too, so Open treats it as unreadable.
    if (!std::getline(in, line) || line != kHead) return false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string host, fingerprint, authority, rest;
        int port = 0;
        // A single bad line rejects the whole file, and Open then discards every line already
        // read.
        if (!(fields >> host >> port >> fingerprint) || port <= 0 || port > 65535 || !PlausibleFingerprint(fingerprint))
            return false;
        // A fourth field may only be the word vouched, and any fifth field makes the line bad.
        const bool vouched = static_cast<bool>(fields >> authority);
        if ((vouched && authority != kVouched) || (fields >> rest)) return false;
        // When a host and port repeat, including hosts that differ only in case, the last line
        // wins.
        pins[{LowerHost(host), port}] = KeptCertificate{fingerprint, vouched};
    }
    return !in.bad();
}

} // namespace

bool Certificates::Open(const fs::path& file)
{
    std::map<std::pair<std::string, int>, KeptCertificate> loaded;
    boost::system::error_code missing;
    bool read = true;
    // A missing file, or one whose existence cannot be checked, leaves read true with an empty
    // map.
    if (fs::exists(file, missing)) {
        std::ifstream in(file.string());
        read = in && Parse(in, loaded);
    }
    std::lock_guard lock(mutex_);
    open_ = true;
    file_ = file;
    if (read) {
        pins_ = std::move(loaded);
        return true;
    }
    // Kept apart before anything can write over it; a file without certificates takes
    // its place, so that the person is told once. Every machine is new from here on.
    pins_.clear();
    try {
        fs::path aside = file;
        aside += ".unreadable";
        ostrel::filesystem::copy_privately(file, aside);
        SaveLocked();
    } catch (const std::exception&) {
        file_.clear(); // the only copy stays as it is
    }
    return false;
}

std::string Certificates::Pinned(const std::string& host, int port) const { return Kept(host, port).fingerprint; }

KeptCertificate Certificates::Kept(const std::string& host, int port) const
{
    std::lock_guard lock(mutex_);
    // Before Open, or after Reset, every machine reads as unknown.
    if (!open_) return {};
    const auto it = pins_.find({LowerHost(host), port});
    return it == pins_.end() ? KeptCertificate{} : it->second;
}

namespace {
// Counts the live KeepNone objects of this thread only, so they can nest and other threads go on
// keeping first contacts.
thread_local int keepingNone = 0;
}  // namespace

Certificates::KeepNone::KeepNone() { ++keepingNone; }
Certificates::KeepNone::~KeepNone() { --keepingNone; }

void Certificates::Seen(const std::string& host, int port, const std::string& kept, const std::string& shown,
                        bool vouched)
{
    if (shown.empty()) return;
    std::lock_guard lock(mutex_);
    if (!open_) return;
    const auto key = std::make_pair(LowerHost(host), port);
    const auto it = pins_.find(key);
    // With no pin, only a handshake made while nothing was kept counts as a first contact.
    if (it == pins_.end()) {
        if (!kept.empty()) return; // forgotten meanwhile (tests): not a first contact
        if (keepingNone > 0) return;
        pins_.emplace(key, KeptCertificate{shown, vouched});
    } else if (it->second.fingerprint != kept) {
        return; // settled meanwhile (the person accepted another one)
    } else if (it->second.fingerprint == shown && it->second.vouched == vouched) {
        return; // nothing new
    } else {
        // The kept fingerprint still matches: either the vouched flag changed, or a new
        // fingerprint replaces it, for example kept A, shown B, which leaves B kept.
        it->second = KeptCertificate{shown, vouched};
    }
    SaveLocked();
}

void Certificates::Remember(const std::string& host, int port, const std::string& fingerprint, bool vouched)
{
    if (keepingNone > 0) return;
    std::lock_guard lock(mutex_);
    // emplace leaves an existing pin untouched, and then nothing is saved.
    if (!open_ || !pins_.emplace(std::make_pair(LowerHost(host), port), KeptCertificate{fingerprint, vouched}).second)
        return;
    SaveLocked();
}

void Certificates::Accept(const CertificateChange& change)
{
    std::lock_guard lock(mutex_);
    if (!open_) return;
    // operator[] creates an empty pin when none exists, so accepting a change for a machine
    // forgotten meanwhile keeps the shown fingerprint.
    auto& pin = pins_[{LowerHost(change.host), change.port}];
    if (!pin.fingerprint.empty() && pin.fingerprint != change.pinned) return; // settled meanwhile
    pin = KeptCertificate{change.shown, change.shownVouched};
    SaveLocked();
}

void Certificates::Report(const CertificateChange& change)
{
    std::shared_ptr<CertificateQuestion> question;
    {
        std::lock_guard lock(mutex_);
        // The entry is recorded even when no question is set, so a repeat of the same change stays
        // silent until Reset. A different shown fingerprint is asked about again.
        if (!asked_.emplace(LowerHost(change.host), change.port, change.shown).second) return;
        // Ask runs after the lock is released, so an answer given at once can call Accept, which
        // takes the same non-recursive mutex.
        question = question_;
    }
    if (!question) return;
    // The lambda captures change by value, so it stays valid however late the answer comes.
    question->Ask(change, [change](bool accept) {
        if (accept) Instance().Accept(change);
    });
}

void Certificates::SetQuestion(std::shared_ptr<CertificateQuestion> question)
{
    std::lock_guard lock(mutex_);
    question_ = std::move(question);
}

void Certificates::Reset()
{
    std::lock_guard lock(mutex_);
    pins_.clear();
    asked_.clear();
    file_.clear();
    question_.reset();
    open_ = false;
}

// Replaced like the data file: a private temporary file, synced, renamed over the old one.
// A failure leaves the old file and keeps the change in memory for this run.
void Certificates::SaveLocked() const
{
    // Empty before Open, after Reset, or when Open could not set a bad file aside.
    if (file_.empty()) return;
    fs::path temporary = file_;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // O_CREAT sets the mode only on a new file; fchmod also applies 0600 to a leftover temporary
    // file.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0;
    if (written) {
        std::string text = std::string(kHead) + "\n";
        for (const auto& [machine, kept] : pins_)
            text += machine.first + " " + std::to_string(machine.second) + " " + kept.fingerprint +
                    (kept.vouched ? std::string(" ") + kVouched : std::string()) + "\n";
        const char* data = text.data();
        std::size_t left = text.size();
        while (written && left > 0) {
            // write may take fewer bytes than asked; the loop resumes after them, and a zero or
            // negative return ends it as a failure.
            const ssize_t n = ::write(fd, data, left);
            written = n > 0;
            if (written) {
                data += n;
                left -= static_cast<std::size_t>(n);
            }
        }
    }
    // A failed close counts as a failed write too.
    if (fd >= 0) written = ::close(fd) == 0 && written;
    try {
        if (!written) OSTREL_THROW(ostrel::open_file_failure() << ostrel::error_message(temporary.string()));
        ostrel::filesystem::commit_replacement(temporary, file_);
    } catch (const std::exception&) {
        boost::system::error_code ignored;
        fs::remove(temporary, ignored);
        std::fprintf(stderr, "Norvane4: the machine certificates could not be saved to %s\n", file_.c_str());
    }
}

} // namespace HTTP
