// The transport against machines as offices have them, on the simulated machine:
// credentials asked for with Basic or Digest, documents larger than memory, and
// certificates that change.

#include "HTTP/Certificates.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/QuillhavenServer.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/Text.hpp"

#include "HeldCertificateQuestion.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "TempDir.hpp"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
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

        EXPECT_THROW(server.GetRSSFeed(Alice(L"wrong"), location), HTTP::NoAuthority);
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

// A damaged file is reported and left as it is; the fingerprints kept so far stay.
TEST_F(FieldCertificates, DamagedFileIsRefusedAndKept)
{
    QuillhavenServer(Address(machine, true)).GetMachineSettings(kQuick);
    const std::string kept = Pinned();
    for (const std::string text :
         {"norvane4-certificates 1\n127.0.0.1 443 AB:CD\n", "garbage\n", "norvane4-certificates 1\nhost x AB\n"}) {
        WriteFile(dir / "damaged.dat", text);
        EXPECT_ANY_THROW(HTTP::Certificates::Instance().Open(dir / "damaged.dat")) << text;
        EXPECT_EQ(ReadFile(dir / "damaged.dat"), text);
        EXPECT_EQ(Pinned(), kept);
    }
}

// A certificate that an authority of the system's trust store vouches for, for the
// address the entry names, is accepted whatever is kept; for another name it is not.
TEST_F(FieldCertificates, CertificateAuthorityVouchesForTheMachine)
{
    const std::string other = std::string(32 * 3 - 1, 'A');
    std::string kept = other;
    for (std::size_t i = 2; i < kept.size(); i += 3)
        kept[i] = ':';
    auto& store = HTTP::Certificates::Instance();
    store.Remember("127.0.0.1", machine.HttpsPort(), kept);
    store.Remember("localhost", machine.HttpsPort(), kept);
    auto settings = [&](const std::wstring& host) {
        QuillhavenServer(MFP(boost::none, host, int(machine.HttpPort()), int(machine.HttpsPort()), true))
            .GetMachineSettings(kQuick);
    };
    EXPECT_THROW(settings(L"127.0.0.1"), HTTP::CertificateChanged);

    WriteFile(dir / "authorities.pem", machine.CertificatePem());
    ::setenv("SSL_CERT_FILE", (dir / "authorities.pem").c_str(), 1);
    EXPECT_NO_THROW(settings(L"127.0.0.1"));
    EXPECT_THROW(settings(L"localhost"), HTTP::CertificateChanged) << "the certificate names 127.0.0.1 only";
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(Pinned(), kept) << "a vouched certificate is not kept";
}
