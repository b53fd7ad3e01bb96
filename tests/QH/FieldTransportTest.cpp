// The transport against machines as offices have them, on the simulated machine:
// credentials asked for with Basic or Digest, documents larger than memory, and
// certificates that change.

#include "HTTP/Certificates.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/TimeoutTable.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/Text.hpp"

#include "HeldCertificateQuestion.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "TempDir.hpp"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

using MonitoredEntry::MFP;
using MonitoredEntry::Password;
using MonitoredEntry::User;

namespace {

const HTTP::Timeout kQuick{3000, 0, 3000, 3000};

User Alice(const std::wstring& password = L"secret")
{
    return User(boost::none, L"alice", Password(password));
}

MFP Address(const QuillhavenSim::Machine& machine, bool ssl)
{
    return MFP(boost::none, L"127.0.0.1", int(machine.HttpPort()), int(machine.HttpsPort()), ssl);
}

// Requests that reached the machine for a target starting with `prefix`, as "status user".
std::vector<std::string> Log(const QuillhavenSim::Machine& machine, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const auto& r : machine.Requests())
        if (r.target.rfind(prefix, 0) == 0) lines.push_back(std::to_string(r.status) + " " + r.user);
    return lines;
}

} // namespace

// Basic is sent at once once the machine is known to take it; Digest is answered from
// the machine's challenge (it needs the machine's nonce), and wrong passwords stay refused.
TEST(FieldCredentials, BasicAndDigestAsTheMachineAsks)
{
    struct Case {
        bool digest;
        std::vector<std::string> twoReads; // the machine's log of two feed reads
    };
    const Case cases[] = {
        {false, {"401 ", "200 alice", "200 alice"}},
        {true, {"401 ", "200 alice", "401 ", "200 alice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digest ? "digest" : "basic");
        QuillhavenSim::Options options;
        options.digest = c.digest;
        QuillhavenSim::Machine machine(options);
        machine.AddUser("alice", "secret", "Alice");
        machine.PublishScan("alice");
        QuillhavenServer server(Address(machine, false));
        const std::wstring location = server.SubscribeToRSSFeed(61010, Alice(), kQuick);
        EXPECT_EQ(server.GetRSSFeed(Alice(), location)->GetItemList().size(), 1u);
        EXPECT_EQ(server.GetRSSFeed(Alice(), location)->GetItemList().size(), 1u);
        EXPECT_EQ(Log(machine, "/vozoz/rss/"), c.twoReads);

        // The voice of the item and a print need the credentials as well.
        const std::string code = machine.PublishScan("alice");
        server.PrintDocument(Alice(), Text::Widen(code), kQuick);
        EXPECT_EQ(machine.PrintedDocuments(), std::vector<std::string>{code});

        EXPECT_THROW(server.GetRSSFeed(Alice(L"wrong"), location), HTTP::CredentialsRefused);
    }
}

// A machine that asked for Digest never gets the password as Basic: not when it offers
// Basic beside Digest, not when it turns to Basic alone (as whoever answers in its place
// would), not after a wrong password. That it turned is its own error.
TEST(FieldCredentials, DigestMachineNeverGetsBasic)
{
    using QuillhavenSim::Challenge;
    struct Case {
        const char* what;
        Challenge first;
    };
    for (const Case& c : {Case{"digest", Challenge::Digest}, Case{"digest and basic offered", Challenge::Both}}) {
        SCOPED_TRACE(c.what);
        QuillhavenSim::Machine machine;
        machine.SetChallenge(c.first);
        machine.AddUser("alice", "secret", "Alice");
        QuillhavenServer server(Address(machine, false));
        const std::wstring location = server.SubscribeToRSSFeed(61010, Alice(), kQuick);
        EXPECT_NO_THROW(server.GetRSSFeed(Alice(), location));
        EXPECT_THROW(server.GetRSSFeed(Alice(L"wrong"), location), HTTP::CredentialsRefused);
        EXPECT_NO_THROW(server.GetRSSFeed(Alice(), location));

        machine.SetChallenge(Challenge::Basic);
        EXPECT_THROW(server.GetRSSFeed(Alice(), location), HTTP::AuthenticationDowngrade);
        EXPECT_THROW(server.PrintDocument(Alice(), Text::Widen(machine.PublishScan("alice")), kQuick),
                     HTTP::AuthenticationDowngrade);
        EXPECT_TRUE(machine.PrintedDocuments().empty());
        machine.SetChallenge(Challenge::Both);
        EXPECT_NO_THROW(server.GetRSSFeed(Alice(), location));

        for (const auto& request : machine.Requests()) EXPECT_NE(request.scheme, "Basic") << request.target;
    }
}

// A machine that changes from Basic to Digest is asked again instead of failing.
TEST(FieldCredentials, MachineThatTurnsToDigestIsAskedAgain)
{
    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    QuillhavenServer server(Address(machine, false));
    const std::wstring location = server.SubscribeToRSSFeed(61010, Alice(), kQuick);
    server.GetRSSFeed(Alice(), location);
    machine.SetDigest(true);
    EXPECT_NO_THROW(server.GetRSSFeed(Alice(), location));
    // The Basic answer sent at once is refused with the Digest challenge, which is answered.
    EXPECT_EQ(Log(machine, "/vozoz/rss/"), (std::vector<std::string>{"401 ", "200 alice", "401 ", "200 alice"}));
}

// A scanned document of 300 MiB is previewed (downloaded to a file) and saved (a pending
// download written to the chosen file); both files hold every byte the machine sent.
TEST(FieldDocuments, DocumentOf300MiBIsPreviewedAndSaved)
{
    constexpr std::uint64_t size = std::uint64_t{300} << 20;
    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    machine.SetDocumentSize(size);
    const std::wstring code = Text::Widen(machine.PublishScan("alice"));
    QuillhavenServer server(Address(machine, false));
    const HTTP::Timeout patient{5000, 0, 30000, 30000};
    TempDir dir;

    std::wstring preview = (dir / "preview").wstring();
    ASSERT_FALSE(server.DownloadDocument(Alice(), code, preview, L"1210120000", 7, patient));
    EXPECT_EQ(preview, (dir / "preview.pdf").wstring());

    ASSERT_FALSE(server.RequestDownload(Alice(), code, L"1210120001", 8));
    EXPECT_EQ(server.GetDownloadExtension(), L".pdf");
    const auto saved = dir / "saved.pdf";
    server.SaveDownload(saved.wstring());

    for (const auto& file : {boost::filesystem::path(preview), saved}) {
        SCOPED_TRACE(file.string());
        ASSERT_EQ(boost::filesystem::file_size(file), size);
        std::ifstream in(file.string(), std::ios::binary);
        std::vector<char> block(1 << 20);
        std::uint64_t offset = 0;
        std::uint64_t wrong = 0;
        bool headerSeen = false;
        while (in.read(block.data(), block.size()) || in.gcount() > 0) {
            const auto got = static_cast<std::size_t>(in.gcount());
            if (offset == 0) headerSeen = std::string(block.data(), 5) == "%PDF-";
            // The padding follows the document as made, which ends with "%%EOF".
            for (std::size_t i = 0; i < got; ++i)
                if (offset + i >= (1 << 16) && block[i] != QuillhavenSim::DocumentPaddingByte(offset + i)) ++wrong;
            offset += got;
        }
        EXPECT_TRUE(headerSeen);
        EXPECT_EQ(offset, size);
        EXPECT_EQ(wrong, 0u);
    }
}

// A thumbnail that never ends is cut at its limit as it arrives, and one that trickles
// in without ever standing still ends at the exchange's total deadline.
TEST(FieldDocuments, EndlessThumbnailIsCutOff)
{
    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    const std::wstring code = Text::Widen(machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Jpeg));
    QH::Config table;
    table[QH::Request::GetThumbnail] = HTTP::Timeout{1000, 0, 1000, 1000};
    QH::Config::Install(table);
    struct Case {
        const char* what;
        QuillhavenSim::EndlessAnswer endless;
        const char* told;
    };
    const Case cases[] = {
        {"streaming", {true, 0, std::chrono::milliseconds(0)}, "4 MiB"},
        {"trickling", {true, 16, std::chrono::milliseconds(100)}, "total deadline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine.SetEndlessThumbnails(c.endless);
        auto thumbnail = std::async(std::launch::async, [&] { QuillhavenServer(Address(machine, false)).GetThumbnail(L"x&DC=" + code, Alice()); });
        // Generous: only a transfer without bounds runs for ever.
        ASSERT_EQ(thumbnail.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        try {
            thumbnail.get();
            FAIL();
        } catch (const HTTP::Error& e) {
            const auto* text = boost::get_error_info<ostrel::error_message>(e);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text->find(c.told), std::string::npos) << *text;
        }
    }
    QH::Config::Install(QH::Config());
}

// A document larger than the free space of the temporary folder is refused as it comes
// (announced or not), naming the folder, and leaves the folder as it was: the person
// can make room and try again. Run in a folder of 4 MiB by
// tests/support/in-isolated-namespace.
TEST(SmallSpool, ADocumentLargerThanTheSpoolFolderIsRefusedWithoutFillingIt)
{
    const char* spool = std::getenv("NORVANE_SMALL_SPOOL");
    if (!spool) GTEST_SKIP() << "run by tests/support/in-isolated-namespace";
    auto freeBytes = [&] {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(spool, &info), 0);
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    };
    const std::uint64_t room = freeBytes();
    ASSERT_LT(room, std::uint64_t{5} << 20);

    TempDir target;  // made before the temporary folder moves
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmpdir = saved ? saved : "";
    ::setenv("TMPDIR", spool, 1);
    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    machine.SetDocumentSize(std::uint64_t{8} << 20);
    const std::wstring code = Text::Widen(machine.PublishScan("alice"));
    QuillhavenServer server(Address(machine, false));
    const HTTP::Timeout patient{5000, 0, 30000, 30000};
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "length not announced" : "length announced");
        machine.SetChunkedDocuments(chunked);
        std::wstring path = (target / "document").wstring();
        try {
            server.DownloadDocument(Alice(), code, path, L"1210120000", 7, patient);
            FAIL();
        } catch (const HTTP::NoRoomForDocument& e) {
            const auto* text = boost::get_error_info<ostrel::error_message>(e);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text->find(spool), std::string::npos) << *text;
        }
        EXPECT_FALSE(boost::filesystem::exists(path));
        EXPECT_TRUE(boost::filesystem::is_empty(spool));
        EXPECT_EQ(freeBytes(), room);
    }
    // A document that fits still comes.
    machine.SetDocumentSize(std::uint64_t{1} << 20);
    std::wstring path = (target / "document").wstring();
    EXPECT_FALSE(server.DownloadDocument(Alice(), code, path, L"1210120001", 7, patient));
    EXPECT_EQ(boost::filesystem::file_size(path), std::uint64_t{1} << 20);
    if (saved) ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

// A thumbnail or voice that a machine makes huge is refused, not read into memory.
TEST(FieldDocuments, HugeAnswerReadIntoMemoryIsRefused)
{
    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    machine.SetDocumentSize((std::uint64_t{64} << 20) + 1);
    const std::wstring code = Text::Widen(machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Jpeg));
    QuillhavenServer server(Address(machine, false));
    // The thumbnail is as made; the download through GetImage is the padded JPEG.
    EXPECT_NO_THROW(server.GetThumbnail(L"x&DC=" + code, Alice()));
    const std::wstring address = L"http://127.0.0.1/vozoz/norvane?NVF=1&DC=" + code + L"&UN=alice&QHR=0&UID=1";
    EXPECT_THROW(server.GetImage(address, Alice()), HTTP::Error);
}

namespace {

class FieldCertificates : public ::testing::Test {
protected:
    FieldCertificates()
    {
        HTTP::Certificates::Instance().Reset();
        HTTP::Certificates::Instance().Open(dir / "certificates.dat");
        HTTP::Certificates::Instance().SetQuestion(question);
        machine.AddUser("alice", "secret", "Alice");
    }
    ~FieldCertificates() override { HTTP::Certificates::Instance().Reset(); }

    std::string Pinned() const { return HTTP::Certificates::Instance().Pinned("127.0.0.1", machine.HttpsPort()); }

    TempDir dir;
    std::shared_ptr<HeldCertificateQuestion> question = std::make_shared<HeldCertificateQuestion>();
    QuillhavenSim::Machine machine;
};

} // namespace

// First contact keeps the certificate; a changed one gets no request at all (not even the
// credentials), the person is asked once however often the machine is tried, and only an
// accepted certificate is talked to.
TEST_F(FieldCertificates, ChangedCertificateGetsNothingUntilAccepted)
{
    QuillhavenServer server(Address(machine, true));
    const std::string first = machine.CertificateFingerprint();
    const std::wstring location = server.SubscribeToRSSFeed(61010, Alice(), kQuick);
    EXPECT_EQ(Pinned(), first);
    EXPECT_NE(ReadFile(dir / "certificates.dat").find("127.0.0.1 " + std::to_string(machine.HttpsPort()) + " " + first),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "certificates.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string second = machine.RenewCertificate();
    ASSERT_NE(second, first);
    const std::size_t before = machine.Requests().size();
    for (int i = 0; i < 3; ++i) {
        QuillhavenServer fresh(Address(machine, true)); // new connections, new handshakes
        EXPECT_THROW(fresh.GetRSSFeed(Alice(), location), HTTP::CertificateChanged);
        EXPECT_THROW(fresh.SubscribeToRSSFeed(61010, Alice(), kQuick), HTTP::CertificateChanged);
    }
    EXPECT_EQ(machine.Requests().size(), before);
    ASSERT_EQ(question->Asked().size(), 1u);
    EXPECT_EQ(question->Asked()[0].pinned, first);
    EXPECT_EQ(question->Asked()[0].shown, second);
    EXPECT_EQ(question->Asked()[0].port, machine.HttpsPort());

    question->Answer(false);
    EXPECT_EQ(Pinned(), first);
    EXPECT_THROW(QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick), HTTP::CertificateChanged);
    EXPECT_EQ(question->Asked().size(), 1u);

    // A further change is a new question; accepting it pins the new certificate.
    const std::string third = machine.RenewCertificate();
    EXPECT_THROW(QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick), HTTP::CertificateChanged);
    ASSERT_EQ(question->Asked().size(), 2u);
    question->Answer(true);
    EXPECT_EQ(Pinned(), third);
    EXPECT_NO_THROW(QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick));

    // The pins survive a restart of the program.
    HTTP::Certificates::Instance().Reset();
    HTTP::Certificates::Instance().Open(dir / "certificates.dat");
    EXPECT_EQ(Pinned(), third);
}

// A damaged file is set aside, never overwritten, and told once: a file without
// certificates takes its place, and every machine is new again.
TEST_F(FieldCertificates, DamagedFileIsSetAsideAndEveryMachineIsNew)
{
    const auto file = dir / "certificates.dat";
    const auto aside = dir / "certificates.dat.unreadable";
    const std::string fingerprint = machine.CertificateFingerprint();
    for (const std::string& text : std::vector<std::string>{
             "norvane4-certificates 1\n127.0.0.1 443 AB:CD\n", "garbage\n", "norvane4-certificates 1\nhost x AB\n",
             "norvane4-certificates 1\n127.0.0.1 443 " + fingerprint + " trusted\n"}) {
        SCOPED_TRACE(text);
        HTTP::Certificates::Instance().Reset();
        WriteFile(file, text);
        EXPECT_FALSE(HTTP::Certificates::Instance().Open(file));
        EXPECT_EQ(ReadFile(aside), text);
        struct stat info {};
        ASSERT_EQ(::stat(aside.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(file), "norvane4-certificates 1\n");
        EXPECT_EQ(Pinned(), "");

        // The machine is met as for the first time, and kept again.
        EXPECT_NO_THROW(QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick));
        EXPECT_EQ(Pinned(), fingerprint);
        // The next start reads the new file: nothing more to tell.
        HTTP::Certificates::Instance().Reset();
        EXPECT_TRUE(HTTP::Certificates::Instance().Open(file));
        EXPECT_EQ(Pinned(), fingerprint);
    }
}

// Every certificate is kept, those an authority of the trust store vouches for as well.
// A change passes without a question only from one vouched certificate to another; a
// self-signed certificate in place of a vouched one (an attacker on the machine's
// address) asks, and so does a vouched one in place of a self-signed one.
TEST_F(FieldCertificates, AnAuthorityVouchesOnlyForChangesBetweenItsOwnCertificates)
{
    WriteFile(dir / "authorities.pem", machine.AuthorityPem());
    ::setenv("SSL_CERT_FILE", (dir / "authorities.pem").c_str(), 1);
    auto settings = [&] { QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick); };
    auto line = [&](const std::string& fingerprint) {
        return "127.0.0.1 " + std::to_string(machine.HttpsPort()) + " " + fingerprint;
    };

    const std::string issued = machine.RenewCertificateByAuthority();
    EXPECT_NO_THROW(settings());
    EXPECT_EQ(Pinned(), issued);
    EXPECT_NE(ReadFile(dir / "certificates.dat").find(line(issued) + " vouched\n"), std::string::npos);

    const std::string reissued = machine.RenewCertificateByAuthority();
    EXPECT_NO_THROW(settings());
    EXPECT_EQ(Pinned(), reissued);
    EXPECT_TRUE(question->Asked().empty());

    const std::string selfSigned = machine.RenewCertificate();
    const std::size_t before = machine.Requests().size();
    EXPECT_THROW(settings(), HTTP::CertificateChanged);
    EXPECT_EQ(machine.Requests().size(), before) << "nothing reaches the other certificate";
    ASSERT_EQ(question->Asked().size(), 1u);
    EXPECT_EQ(question->Asked()[0].pinned, reissued);
    EXPECT_EQ(question->Asked()[0].shown, selfSigned);
    question->Answer(true);
    EXPECT_EQ(Pinned(), selfSigned);
    EXPECT_NE(ReadFile(dir / "certificates.dat").find(line(selfSigned) + "\n"), std::string::npos);
    EXPECT_NO_THROW(settings());

    const std::string issuedAgain = machine.RenewCertificateByAuthority();
    EXPECT_THROW(settings(), HTTP::CertificateChanged);
    ASSERT_EQ(question->Asked().size(), 2u);
    EXPECT_EQ(question->Asked()[1].shown, issuedAgain);
    EXPECT_TRUE(question->Asked()[1].shownVouched);
    ::unsetenv("SSL_CERT_FILE");

    // Without the authority in the trust store the machine's certificates are plain
    // ones: a change asks.
    question->Answer(true);
    EXPECT_NO_THROW(settings());
    machine.RenewCertificateByAuthority();
    EXPECT_THROW(settings(), HTTP::CertificateChanged);
    EXPECT_EQ(question->Asked().size(), 3u);
}
