/*
 * Runs a simulated machine: a Server whose handler routes every request through Route against one
 * shared State. It also offers the calls that publish scans, faxes, detail lists and notices into
 * users' feeds and that tune how the services answer. Publishing builds a FeedItem under
 * state.mutex, appends it to the feed and collects the user's live subscriptions. Then, with the
 * mutex released, it logs an EVENT line and sends each subscriber a datagram. Most setters and
 * readers take state.mutex around a single field, and the watch callback receives a line for each
 * request, event, datagram and certificate change.
 */
#include "QuillhavenSim/Machine.hpp"

#include "Media.hpp"
#include "Router.hpp"
#include "Server.hpp"
#include "State.hpp"
#include "Text.hpp"

#include <cstdio>
#include <ctime>

namespace QuillhavenSim {

namespace {

// What an item announces, as its description and category attributes tell the reader.
struct Kind {
    // Each field is copied as is into the FeedItem field Classify pairs it with.
    const char* view;
    const char* descriptionType;
    const char* category;
    const char* categoryId;
    const char* categoryType;
    const char* categoryNotice;  // bits: 1 popup, 2 voice
};

// The four kinds publishing uses. Scan and fax differ only in category text and id, and only the
// notice kind has categoryNotice 0, with no bits set.
constexpr Kind scanKind{"0", "0", "スキャン", "1", "0", "3"};
constexpr Kind faxKind{"0", "0", "ファクス受信", "2", "0", "3"};
constexpr Kind detailKind{"1", "1", "詳細リスト", "3", "1", "3"};
constexpr Kind noticeKind{"0", "2", "期限お知らせ", "9", "2", "0"};

void Classify(FeedItem& item, const Kind& kind)
{
    item.descriptionView = kind.view;
    item.descriptionType = kind.descriptionType;
    item.category = kind.category;
    item.categoryId = kind.categoryId;
    item.categoryType = kind.categoryType;
    item.categoryNotice = kind.categoryNotice;
}

// Codes are zero-padded to four digits, so 7 becomes "0007"; from 10000 on they simply grow wider.
std::string Code(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d", n);
    return text;
}

}  // namespace

// Everything a Machine owns. The server's handler keeps a raw pointer to this object and works on
// its state.
struct Machine::Impl {
    State state;
    std::function<void(const std::string&)> watch;
    std::unique_ptr<Server> server;
    // Never below 1 after construction.
    std::size_t feedCapacity = 100;
    std::time_t lastNoticePub = 0;  // guarded by state.mutex

    void Watch(const std::string& line)
    {
        // Without a callback, watch lines are dropped.
        if (watch) watch(line);
    }

    static std::string Now() { return Text::Rfc822(std::time(nullptr)); }

    // Readers tell notices apart by their times: each gets one later than the last.
    std::string NextNoticePub()
    {
        std::time_t now = std::time(nullptr);
        // Seconds strictly increase: if the clock has not moved past the last one, the last one
        // plus one is used. Example: two notices at clock second 100 get 100 and 101, and a third
        // while the clock still reads 100 gets 102.
        lastNoticePub = now > lastNoticePub ? now : lastNoticePub + 1;
        return Text::Rfc822(lastNoticePub);
    }

    std::string VoiceFor(FeedItem& item, const std::string& user, const std::string& name)
    {
        // The voice name maps to its user, whose credentials HandleVoice then requires.
        state.voices[name] = user;
        item.enclosureUrl = state.BaseUrl() + "/voice/" + name;
        // The length is that of the same WAV that HandleVoice serves.
        item.enclosureLength = std::to_string(Media::Wav().size());
        return name;
    }

    // Adds the item (the caller holds the mutex) and returns the subscriptions to signal.
    std::vector<Subscription> Append(const std::string& user, FeedItem item)
    {
        Feed& feed = state.feeds[user];
        feed.lastBuildDate = item.pubDate;
        feed.items.push_back(std::move(item));
        // At most one item is removed. That is enough because each call adds one item and the
        // capacity does not change after construction.
        if (feed.items.size() > feedCapacity) feed.items.erase(feed.items.begin());
        std::vector<Subscription> targets;
        // Expired subscriptions are dropped first so they get no datagram. Copies are returned so
        // that Signal can run after the mutex is released.
        state.DropExpired();
        for (const Subscription& s : state.subscriptions)
            if (s.user == user) targets.push_back(s);
        return targets;
    }

    void Signal(const std::vector<Subscription>& targets)
    {
        for (const Subscription& s : targets) {
            // The send happens without the mutex, which is taken only to record a send that
            // succeeded. The watch line reports failures too.
            const bool sent = server->SendDatagram(s.address, s.listenPort, "QUILLHAVEN " + s.user);
            {
                std::lock_guard lock(state.mutex);
                if (sent) state.datagrams.push_back({s.user, s.address, s.listenPort});
            }
            Watch(std::string(sent ? "UDP sent to " : "UDP NOT sent to ") + s.address + ":" +
                  std::to_string(s.listenPort) + " user=" + s.user);
        }
    }

    void RequireUser(const std::string& user) const
    {
        // Callers hold state.mutex.
        if (!state.accounts.count(user)) throw std::invalid_argument("no such user: " + user);
    }

    std::string PublishDocument(const std::string& user, DocumentFormat format, bool fax, std::string title)
    {
        std::vector<Subscription> targets;
        std::string code;
        {
            std::lock_guard lock(state.mutex);
            RequireUser(user);
            // The counter is shared with detail lists, so scans, faxes and lists never share a
            // number.
            code = Code(state.nextDocument++);
            if (title.empty()) title = (fax ? "ファクス受信 " : "スキャン文書 ") + code;
            state.documents[code] = Document{user, title, format, fax, false};
            FeedItem item;
            item.title = title;
            // The separators are written as &amp; into the description itself. RenderDescription's
            // html mode turns them back into &, and RenderItem escapes the whole description once
            // more.
            const std::string thumbnail =
                state.BaseUrl() + "/norvane?NVF=6&amp;UN=" + Text::PercentEncode(user) + "&amp;DC=" + code;
            // The document code closes the address: readers take everything after "&DC=".
            item.description = "<a href=\"" + thumbnail + "\"><img src=\"" + thumbnail + "\"/></a>";
            Classify(item, fax ? faxKind : scanKind);
            VoiceFor(item, user, code + ".wav");
            item.guid = code;
            item.pubDate = Now();
            targets = Append(user, std::move(item));
        }
        // The watch line and the datagrams come after the block because Signal takes the mutex
        // itself.
        Watch("EVENT " + std::string(fax ? "fax " : "scan ") + code + " for " + user);
        Signal(targets);
        return code;
    }
};

Machine::Machine(Options options) : impl_(std::make_unique<Impl>())
{
    impl_->watch = std::move(options.watch);
    impl_->state.shiftJisFeed = options.shiftJisFeed;
    impl_->state.fieldText = options.fieldText;
    impl_->state.strict = options.strict;
    impl_->state.subscriptionLifetime = options.subscriptionLifetime;
    impl_->state.challenge = options.digest ? Challenge::Digest : Challenge::Basic;
    impl_->state.documentSize = options.documentSize;
    impl_->state.feedRefusal = options.feedRefusal;
    impl_->state.refuseEveryFeedRead = options.refuseEveryFeedRead;
    // A capacity below 1 is raised to 1.
    impl_->feedCapacity = options.feedCapacity < 1 ? 1 : options.feedCapacity;
    Impl* impl = impl_.get();
    impl_->server = std::make_unique<Server>(
        [impl](const Request& request) {
            // Each request is answered from the shared state and then reported as one watch line.
            Reply reply = Route(impl->state, request);
            impl->Watch(WatchLine(request, reply));
            return reply;
        },
        options.httpPort, options.httpsPort);
    std::lock_guard lock(impl_->state.mutex);
    // Stores the port the server reports, under the mutex like the other state writes.
    impl_->state.httpPort = impl_->server->HttpPort();
}

Machine::~Machine()
{
    // The server stops before impl_ is destroyed, since its handler uses impl_'s state.
    Stop();
}

std::uint16_t Machine::HttpPort() const { return impl_->server->HttpPort(); }
std::uint16_t Machine::HttpsPort() const { return impl_->server->HttpsPort(); }
void Machine::Stop() { impl_->server->Stop(); }

void Machine::AddUser(const std::string& id, const std::string& password, const std::string& displayName)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.accounts[id] = Account{password, displayName};
}

bool Machine::RemoveUser(const std::string& id)
{
    std::lock_guard lock(impl_->state.mutex);
    State& s = impl_->state;
    // Subscriptions and the feed go, while documents stay in the map marked deleted. The return
    // value says whether the account existed.
    std::erase_if(s.subscriptions, [&](const Subscription& sub) { return sub.user == id; });
    s.feeds.erase(id);
    for (auto& [code, document] : s.documents)
        if (document.user == id) document.deleted = true;
    return s.accounts.erase(id) > 0;
}

void Machine::SetMachineName(const std::string& name)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.machineName = name;
}

void Machine::SetSecurityPolicy(int policy)
{
    // Checked before locking; anything but 1 or 2 throws and leaves the policy unchanged.
    if (policy != 1 && policy != 2) throw std::invalid_argument("security policy is 1 or 2");
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.securityPolicy = policy;
}

void Machine::SetGuestLogin(bool on)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.guestLogin = on;
}

void Machine::SetFieldText(const FieldText& text)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.fieldText = text;
}

FieldText Machine::GetFieldText() const
{
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.fieldText;
}

std::string Machine::PublishScan(const std::string& user, DocumentFormat format, const std::string& title)
{
    return impl_->PublishDocument(user, format, false, title);
}

std::string Machine::PublishFax(const std::string& user, const std::string& title)
{
    return impl_->PublishDocument(user, DocumentFormat::Tiff, true, title);
}

void Machine::PublishDetailList(const std::string& user, const std::string& title,
                                const std::vector<std::string>& lines)
{
    std::vector<Subscription> targets;
    {
        std::lock_guard lock(impl_->state.mutex);
        impl_->RequireUser(user);
        FeedItem item;
        // "L" plus a code from the document counter. No Document entry is made, so the code serves
        // only the voice and the guid.
        const std::string code = "L" + Code(impl_->state.nextDocument++);
        item.title = title.empty() ? "詳細リスト " + code : title;
        item.description = "<table><tbody>";
        // Each line becomes an escaped cell, giving the table shape that RenderDescription's table
        // branch rewrites.
        for (const std::string& line : lines) item.description += "<tr><td>" + Text::XmlEscape(line) + "</td></tr>";
        item.description += "</tbody></table>";
        Classify(item, detailKind);
        impl_->VoiceFor(item, user, code + ".wav");
        item.guid = code;
        item.pubDate = impl_->Now();
        targets = impl_->Append(user, std::move(item));
    }
    impl_->Watch("EVENT detail list for " + user);
    impl_->Signal(targets);
}

std::string Machine::PublishNotice(const std::string& user, const std::string& content, const std::string& status,
                                   const std::string& notifyId)
{
    // Checked before locking, so a bad status changes nothing.
    if (status != "0" && status != "1" && status != "2") throw std::invalid_argument("notice status is 0, 1 or 2");
    std::vector<Subscription> targets;
    std::string id;
    {
        std::lock_guard lock(impl_->state.mutex);
        impl_->RequireUser(user);
        // A given notifyId is used as is; only an empty one takes the next number.
        id = notifyId.empty() ? std::to_string(impl_->state.nextNotice++) : notifyId;
        FeedItem item;
        item.title = "お知らせ";
        Classify(item, noticeKind);
        item.pubDate = impl_->NextNoticePub();
        // The guid joins the id and the publish second, so republishing an id still gives a new
        // guid.
        item.guid = "N" + id + "-" + std::to_string(impl_->lastNoticePub);
        item.notice = true;
        item.notify = "1";
        item.content = content;
        item.status = status;
        item.notifyId = id;
        // Stored in the same RFC 822 form as pubDate; RenderItem may rewrite it as local text.
        item.notifyDate = item.pubDate;
        targets = impl_->Append(user, std::move(item));
    }
    impl_->Watch("EVENT notice " + id + " (status " + status + ") for " + user);
    impl_->Signal(targets);
    return id;
}

void Machine::InjectFault(FaultKind kind, int count, int delayMs)
{
    std::lock_guard lock(impl_->state.mutex);
    // A count of 0 or less queues nothing.
    for (int i = 0; i < count; ++i) impl_->state.faults.push_back({kind, delayMs});
}

void Machine::SetPreparationCount(int refusals)
{
    std::lock_guard lock(impl_->state.mutex);
    // Negative counts are stored as 0, which makes stage 1 of a download answer with the document
    // at once.
    impl_->state.preparationCount = refusals < 0 ? 0 : refusals;
}

// Only Digest or Basic can be picked here, while SetChallenge takes any Challenge.
void Machine::SetDigest(bool on) { SetChallenge(on ? Challenge::Digest : Challenge::Basic); }

// Defines a setter that stores one field under the mutex.
#define QHSIM_WRITE(Name, Type, field)                                                                                 \
    void Machine::Name(Type value)                                                                                     \
    {                                                                                                                  \
        std::lock_guard lock(impl_->state.mutex);                                                                      \
        impl_->state.field = value;                                                                                    \
    }
QHSIM_WRITE(SetChallenge, Challenge, challenge)
QHSIM_WRITE(SetChunkedDocuments, bool, chunkedDocuments)
QHSIM_WRITE(SetEndlessThumbnails, const EndlessAnswer&, endlessThumbnails)
#undef QHSIM_WRITE

void Machine::SetDocumentSize(std::uint64_t bytes)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.documentSize = bytes;
}

void Machine::SetDocumentStall(std::uint64_t bytes)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.documentStall = bytes;
}

std::string Machine::RenewCertificate()
{
    std::string fingerprint = impl_->server->RenewCertificate();
    impl_->Watch("CERTIFICATE " + fingerprint);
    return fingerprint;
}

std::string Machine::RenewCertificateByAuthority()
{
    std::string fingerprint = impl_->server->RenewCertificate(true);
    impl_->Watch("CERTIFICATE " + fingerprint + " (issued by the office authority)");
    return fingerprint;
}

std::string Machine::AuthorityPem() const { return impl_->server->AuthorityPem(); }

std::string Machine::CertificateFingerprint() const { return impl_->server->CertificateFingerprint(); }
std::string Machine::CertificatePem() const { return impl_->server->CertificatePem(); }

int Machine::PreparationRefusals() const
{
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.preparationRefusals;
}

int Machine::CancelledDownloads() const
{
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.cancelledDownloads;
}

void Machine::InjectResult(const std::string& command, const std::string& result, int count)
{
    std::lock_guard lock(impl_->state.mutex);
    // Each copy answers one command. TakeInjectedResult uses them up in order, with those named
    // for the command before "*".
    for (int i = 0; i < count; ++i)
        impl_->state.injectedResults[command].push_back(result);
}

void Machine::SetStrict(bool on)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.strict = on;
}

void Machine::SetSubscriptionLifetime(std::chrono::milliseconds lifetime)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.subscriptionLifetime = lifetime;
}

void Machine::Restart()
{
    {
        std::lock_guard lock(impl_->state.mutex);
        // Only subscriptions and nonces are forgotten; accounts, feeds and documents survive.
        impl_->state.subscriptions.clear();
        impl_->state.nonces.clear();
    }
    impl_->Watch("RESTART: every subscription forgotten");
}

void Machine::SetFeedRefusal(FeedRefusal refusal)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.feedRefusal = refusal;
}

void Machine::RefuseEveryFeedRead(bool on)
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.refuseEveryFeedRead = on;
}

int Machine::ExpiredSubscriptions() const
{
    std::lock_guard lock(impl_->state.mutex);
    // Expired subscriptions are dropped first, so the count includes any that lapsed since the
    // last check.
    impl_->state.DropExpired();
    return impl_->state.expiredSubscriptions;
}

std::vector<Subscription> Machine::Subscriptions() const
{
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.DropExpired();
    return impl_->state.subscriptions;
}

std::string Machine::FeedLocation(const std::string& user) const
{
    // Reads no state, so it takes no lock.
    return FeedPath(user);
}

// Defines a reader that returns a copy of one field, taken under the mutex.
#define QHSIM_READ(Name, Type, field)                                                                                  \
    Type Machine::Name() const                                                                                         \
    {                                                                                                                  \
        std::lock_guard lock(impl_->state.mutex);                                                                      \
        return impl_->state.field;                                                                                     \
    }
QHSIM_READ(Requests, std::vector<RequestRecord>, requests)
QHSIM_READ(Datagrams, std::vector<DatagramRecord>, datagrams)
QHSIM_READ(PrintedDocuments, std::vector<std::string>, printed)
QHSIM_READ(DeletedDocuments, std::vector<std::string>, deletedDocuments)
QHSIM_READ(DeletedNotices, std::vector<std::string>, deletedNotices)
#undef QHSIM_READ

}  // namespace QuillhavenSim
