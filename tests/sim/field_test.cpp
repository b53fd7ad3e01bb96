// The field switches of the machine: Digest credentials checked for real, documents
// padded to a size and sent as they are made, a certificate replaced while it runs.

#include "SimFixture.hpp"

#include "QuillhavenSim/Control.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <openssl/evp.h>
#include <poll.h>

#include <array>

#include <regex>

namespace SimTest {
namespace {

using QuillhavenSim::ExecuteControl;

std::string Md5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// A GET with the Authorization header given as is; the status.
long GetWith(const std::string& url, const std::string& authorization)
{
    return Fetch({url, {}, {}, {}, authorization}).status;
}

class Field : public SimFixture {
protected:
    std::string Do(const std::string& line) { return ExecuteControl(machine, line).text; }
};

// The response is checked against the password, the nonce the machine gave, the method
// and the address; a Basic header is answered with the Digest challenge.
TEST_F(Field, DigestIsVerified)
{
    EXPECT_EQ(Do("auth digest"), "credentials asked for with digest\n");
    machine.PublishScan("alice");
    const std::string path = "/vozoz/voice/0001.wav";
    const std::string url = "http://127.0.0.1:" + std::to_string(machine.HttpPort()) + path;
    const Answer challenge = Fetch({url});
    ASSERT_EQ(challenge.status, 401);
    std::smatch nonce;
    ASSERT_TRUE(std::regex_search(challenge.wwwAuthenticate, nonce, std::regex("nonce=\"([0-9a-f]+)\"")))
        << challenge.wwwAuthenticate;
    EXPECT_NE(challenge.wwwAuthenticate.find("Digest realm=\"Quillhaven\", qop=\"auth\""), std::string::npos);

    auto header = [&](const std::string& password, const std::string& n, const std::string& uri) {
        const std::string ha1 = Md5("alice:Quillhaven:" + password), ha2 = Md5("GET:" + uri);
        const std::string response = Md5(ha1 + ":" + n + ":00000001:c0ffee:auth:" + ha2);
        return "Digest username=\"alice\", realm=\"Quillhaven\", nonce=\"" + n + "\", uri=\"" + uri +
               "\", qop=auth, nc=00000001, cnonce=\"c0ffee\", response=\"" + response + "\", algorithm=MD5";
    };
    EXPECT_EQ(GetWith(url, header("secret", nonce[1], path)), 200);
    EXPECT_EQ(GetWith(url, header("wrong", nonce[1], path)), 401);
    EXPECT_EQ(GetWith(url, header("secret", std::string(32, '0'), path)), 401) << "a nonce it never gave";
    EXPECT_EQ(GetWith(url, header("secret", nonce[1], "/vozoz/voice/0002.wav")), 401) << "another address";
    EXPECT_EQ(GetWith(url, "Basic YWxpY2U6c2VjcmV0"), 401);

    // A client that sends Basic only is challenged again, until the machine takes Basic.
    EXPECT_EQ(Fetch({url, {}, "alice", "secret"}).status, 401);
    EXPECT_EQ(Do("auth basic"), "credentials asked for with basic\n");
    EXPECT_EQ(Fetch({url, {}, "alice", "secret"}).status, 200);
}

// A padded document has the announced length and the padding bytes; the machine makes
// it while sending.
TEST_F(Field, DocumentsArePaddedToTheSizeAsked)
{
    EXPECT_EQ(Do("docsize 5000000"), "documents padded to 5000000 bytes\n");
    EXPECT_NE(Do("docsize -1").find("error"), std::string::npos);
    const std::string code = machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Tiff);
    const Answer answer = Fetch({Base() + "/norvane?NVF=1&DC=" + code + "&UN=alice&QHR=0&UID=1"});
    ASSERT_EQ(answer.body.size(), 5000000u);
    EXPECT_EQ(answer.contentType, "image/tiff");
    EXPECT_EQ(answer.body.substr(0, 2), "II");
    EXPECT_EQ(answer.body[4999999], '9');  // padding: '0' + offset % 10
}

// A machine that hangs in the middle of a large document: the announced length, the bytes
// up to the stall, then nothing more on a connection that stays open.
TEST_F(Field, AStalledDocumentStopsPartWayAndKeepsTheConnection)
{
    EXPECT_EQ(Do("docsize 5000000"), "documents padded to 5000000 bytes\n");
    EXPECT_EQ(Do("docstall 200000"), "documents stop after 200000 bytes\n");
    const std::string code = machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Pdf);
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), machine.HttpPort()});
    const std::string get = "GET /vozoz/norvane?NVF=1&DC=" + code + "&UN=alice&QHR=0&UID=1 HTTP/1.1\r\nHost: m\r\n"
                            "Authorization: Basic YWxpY2U6c2VjcmV0\r\n\r\n";
    asio::write(socket, asio::buffer(get));
    std::string received;
    std::array<char, 65536> buffer;
    // Everything up to the stall arrives; the header names the whole length.
    while (received.find("\r\n\r\n") == std::string::npos ||
           received.size() - received.find("\r\n\r\n") - 4 < 200000)
        received.append(buffer.data(), socket.read_some(asio::buffer(buffer)));
    EXPECT_NE(received.find("Content-Length: 5000000"), std::string::npos);
    EXPECT_EQ(received.size() - received.find("\r\n\r\n") - 4, 200000u);
    // Then silence: the connection stays open (a close would wake the poll) and nothing comes.
    pollfd watch{socket.native_handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&watch, 1, 200), 0);
    EXPECT_EQ(Do("docstall 0"), "documents sent whole\n");
}

TEST_F(Field, CertificateIsReplacedOnCommand)
{
    const std::string first = Do("certificate");
    ASSERT_TRUE(std::regex_match(first, std::regex("certificate ([0-9A-F]{2}:){31}[0-9A-F]{2}\n"))) << first;
    const std::string second = Do("certificate new");
    EXPECT_NE(second, first);
    EXPECT_EQ(Do("certificate"), second);
    EXPECT_EQ(Command(machine.HttpsPort(), Request("GETMACHINESETTINGS"), true).status, 200);
}

} // namespace
} // namespace SimTest
