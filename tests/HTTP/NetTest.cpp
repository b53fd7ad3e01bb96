// Net against a scripted server on the loopback address: paths, methods, statuses,
// content types, credentials, limits and stalls.

#include "HTTP/Abort.hpp"
#include "HTTP/Command.hpp"
#include "HTTP/Error.hpp"
#include "HTTP/Net.hpp"
#include "HTTP/Query.hpp"
#include "HTTP/XML.hpp"
#include "ScriptedServer.hpp"

#include "HangServer.hpp"
#include "Process.hpp"
#include "TempDir.hpp"

#include <transport/transport.hpp>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <chrono>
#include <functional>
#include <future>

using namespace HTTP;
using testing_http::Request;
using testing_http::Response;
using testing_http::ScriptedServer;

namespace {

const Timeout kQuick{2000, 0, 2000, 2000};

Response Ok(const Request&) { return Response::Xml("<RESPONSE><RESULT>SUCCESS</RESULT></RESPONSE>"); }

// The text of the failure `request` ends with; what it says when it ends otherwise.
template <class Failure>
std::string FailureText(const std::function<void()>& request)
{
    try {
        request();
    } catch (const Failure& e) {
        const auto* text = boost::get_error_info<ostrel::error_message>(e);
        return text ? *text : "(a failure without a text)";
    } catch (const std::exception& e) {
        return std::string("(another failure: ") + e.what() + ")";
    }
    return "(no failure)";
}

}  // namespace

TEST(Net, RequestPathsAndMethods)
{
    ScriptedServer server(Ok);
    Net net("127.0.0.1");

    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "", nullptr);
    net.Close();

    Query query;
    query.Add("NVF", "6");
    query.Add("DC", "0001");
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "/norvane", query.Document());
    net.Close();

    Command::Cmd cmd;
    cmd << Command::Tag{"REQUEST"} << Command::Node{"COMMAND", "GETUSERLIST"} << Command::ETag{};
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::POST, "", cmd.Document());
    XML::Parser answer;
    net.RecvXml(answer);
    EXPECT_EQ((*answer.FindFirst("RESULT")).GetString(), "SUCCESS");
    net.Close();

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/vozoz");
    EXPECT_EQ(requests[1].target, "/vozoz/norvane?NVF=6&DC=0001");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].target, "/vozoz");
    EXPECT_NE(requests[2].Header("Content-Type").find("xml"), std::string::npos);
    EXPECT_NE(requests[2].body.find("<REQUEST><COMMAND>GETUSERLIST</COMMAND></REQUEST>"), std::string::npos);
    EXPECT_TRUE(requests[2].Header("Authorization").empty());
}

TEST(Net, StatusDecidesTheError)
{
    int status = 200;
    ScriptedServer server([&](const Request&) { return Response::Make(status, "text/plain", "x"); });
    Net net("127.0.0.1");
    auto send = [&] {
        net.Open(server.Port(), false, kQuick);
        net.Send(Net::GET, "", nullptr);
    };
    status = 200;
    EXPECT_NO_THROW(send());
    status = 403;
    EXPECT_THROW(send(), NoAuthority);
    for (int other : {201, 401, 404, 500}) {
        status = other;
        EXPECT_THROW(send(), ServerError) << other;
    }
    status = 200;  // the same Net serves the next request after a failed one
    EXPECT_NO_THROW(send());
}

TEST(Net, BodiesAndContentTypes)
{
    std::string type = "image/jpeg";
    std::string body = "\xFF\xD8 jpeg bytes";
    ScriptedServer server([&](const Request&) { return Response::Make(200, type, body); });
    Net net("127.0.0.1");

    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "/norvane", nullptr);
    EXPECT_EQ(*net.Recv(), Bytes(body.begin(), body.end()));

    struct Case {
        const char* header;
        ContentType expected;
    } cases[] = {{"image/jpeg", ContentType::Jpeg},          {"application/pdf", ContentType::Pdf},
                 {"image/tiff", ContentType::Tiff},          {"text/xml; charset=Shift_JIS", ContentType::Xml},
                 {"application/rss+xml", ContentType::Xml},  {"TEXT/XML", ContentType::Xml},
                 {"text/html", ContentType::Other},          {"", ContentType::Other}};
    for (const auto& c : cases) {
        type = c.header;
        net.Open(server.Port(), false, kQuick);
        net.Send(Net::GET, "", nullptr);
        EXPECT_EQ(net.GetContentType(), c.expected) << c.header;
    }

    body.clear();
    type = "image/jpeg";
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "", nullptr);
    EXPECT_TRUE(net.Recv()->empty());

    TempDir dir;
    body = "%PDF-1.4 document";
    type = "application/pdf";
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "", nullptr);
    ASSERT_EQ(net.GetContentType(), ContentType::Pdf);
    net.RecvAndSaveFile((dir / "doc.pdf").string());
    net.Close();
    EXPECT_EQ(ReadFile(dir / "doc.pdf"), body);
    EXPECT_THROW(net.RecvAndSaveFile((dir / "late.pdf").string()), Error);  // closed: nothing pending
}

TEST(Net, XmlAnswersMustBeXml)
{
    std::string type, body;
    ScriptedServer server([&](const Request&) { return Response::Make(200, type, body); });
    Net net("127.0.0.1");
    auto recv = [&] {
        net.Open(server.Port(), false, kQuick);
        net.Send(Net::POST, "", nullptr);
        XML::Parser parser;
        net.RecvXml(parser);
        return parser;
    };
    type = "text/html";
    body = "<RESULT>SUCCESS</RESULT>";
    EXPECT_THROW(recv(), InvalidResponse);
    type = "text/xml";
    body = "<html><body>busy</body>";
    EXPECT_THROW(recv(), Error);
    body = "";
    EXPECT_THROW(recv(), Error);
    // An undeclared Shift_JIS answer is decoded by its HTTP charset.
    type = "text/xml; charset=Shift_JIS";
    body = "<RESULT>\x83\x65\x83\x58\x83\x67</RESULT>";
    EXPECT_EQ((*recv().FindFirst("RESULT")).GetString(), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
}

TEST(Net, OpenEndsThePendingRequest)
{
    ScriptedServer server([](const Request&) { return Response::Make(200, "application/pdf", "%PDF"); });
    Net net("127.0.0.1");
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "", nullptr);
    ASSERT_EQ(net.GetContentType(), ContentType::Pdf);
    net.Open(server.Port(), false, kQuick);  // no Close in between
    EXPECT_TRUE(net.Connected());
    EXPECT_EQ(net.GetContentType(), ContentType::Other);
    EXPECT_TRUE(net.Recv()->empty());
    net.Send(Net::GET, "", nullptr);
    EXPECT_EQ(std::string(net.Recv()->data(), 4), "%PDF");
    net.Close();
    EXPECT_FALSE(net.Connected());
}

// Credentials answer the machine's challenge; once it took Basic they go with the first
// request. They serve one request only.
TEST(Net, CredentialsTravelAsBasicAuthForOneRequest)
{
    ScriptedServer server([](const Request& request) {
        if (request.target == "/vozoz/feed" && request.Header("Authorization").empty())
            return Response::Make(401, "text/plain", "who?", "WWW-Authenticate: Basic realm=\"m\"\r\n");
        return Ok(request);
    });
    Net net("127.0.0.1");
    for (int i = 0; i < 2; ++i) {
        net.Open(server.Port(), false, kQuick);
        net.SetCredentials("alice", "pa:ss");
        net.Send(Net::GET, "/feed", nullptr);
    }
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "/other", nullptr);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].Header("Authorization").empty());
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic YWxpY2U6cGE6c3M=");
    EXPECT_EQ(requests[2].Header("Authorization"), "Basic YWxpY2U6cGE6c3M=");
    EXPECT_TRUE(requests[3].Header("Authorization").empty());
}

// Basic goes without a challenge only to a machine known to take it: one that refuses
// without asking gets nothing, and its refusal is not taken for a wrong password.
TEST(Net, RefusalWithoutChallengeGetsNoCredentials)
{
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        ScriptedServer server([&](const Request&) { return Response::Make(status, "text/plain", "no"); });
        Net net("127.0.0.1");
        for (int i = 0; i < 2; ++i) {
            net.Open(server.Port(), false, kQuick);
            net.SetCredentials("alice", "pa:ss");
            try {
                net.Send(Net::GET, "/feed", nullptr);
                FAIL();
            } catch (const CredentialsRefused&) {
                FAIL() << "no credentials were sent";
            } catch (const Error&) {
            }
        }
        ASSERT_EQ(server.Requests().size(), 2u);
        for (const auto& request : server.Requests()) EXPECT_TRUE(request.Header("Authorization").empty());
    }
}

// Credentials that the machine does not take (401 to a request that carried them) are a
// wrong password, told apart from every other refusal; a 403 to them says the account
// may not do this. A machine that once took Basic gets it at once.
TEST(Net, RefusedCredentialsAreTheirOwnError)
{
    const std::string right = "Basic YWxpY2U6cGE6c3M=";
    ScriptedServer server([&](const Request& request) {
        const std::string authorization = request.Header("Authorization");
        if (authorization != right)
            return Response::Make(401, "text/plain", "who?", "WWW-Authenticate: Basic realm=\"m\"\r\n");
        if (request.target == "/vozoz/forbidden") return Response::Make(403, "text/plain", "not yours");
        return Ok(request);
    });
    Net net("127.0.0.1");
    auto send = [&](const char* password, const std::string& path = "/feed") {
        net.Open(server.Port(), false, kQuick);
        net.SetCredentials("alice", password);
        net.Send(Net::GET, path, nullptr);
    };
    EXPECT_THROW(send("wrong"), CredentialsRefused);
    EXPECT_EQ(server.Requests().size(), 2u) << "asked, then refused";
    EXPECT_NO_THROW(send("pa:ss"));
    EXPECT_EQ(server.Requests().size(), 4u) << "not yet known to take Basic: asked again";
    EXPECT_THROW(send("wrong"), CredentialsRefused);
    EXPECT_EQ(server.Requests().size(), 5u) << "known to take Basic: sent at once";
    EXPECT_FALSE(server.Requests()[4].Header("Authorization").empty());
    try {
        send("pa:ss", "/forbidden");
        FAIL();
    } catch (const CredentialsRefused&) {
        FAIL() << "the password was taken";
    } catch (const NoAuthority&) {
    }
}

TEST(Net, UnreachableMachineIsAnOpenFailure)
{
    int port;
    {
        ScriptedServer closed(Ok);
        port = closed.Port();
    }
    Net net("127.0.0.1");
    net.Open(port, false, Timeout{1000, 1, 1000, 1000});
    EXPECT_THROW(net.Send(Net::GET, "", nullptr), OpenFailure);
    EXPECT_THROW(net.Open(0, false, kQuick), OpenFailure);
    EXPECT_THROW(net.Open(70000, false, kQuick), OpenFailure);
    EXPECT_THROW(Net(""), ostrel::system_error);
    EXPECT_THROW(Net("a b"), ostrel::system_error);
}

TEST(Net, Ipv6Loopback)
{
    ScriptedServer server(Ok, "::1");
    Net net("::1");
    net.Open(server.Port(), false, kQuick);
    net.Send(Net::GET, "", nullptr);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Answers are bounded as they arrive, whatever their type: announced too large, refused
// on the header; streamed without a length, cut at the bound. A JPEG that does not end
// is cut at the request's own limit instead of filling the temporary folder.
TEST(Net, OversizedAnswersAreRefused)
{
    ScriptedServer announced([](const Request&) {
        Response response;
        response.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 67108865\r\n\r\n<RESULT>";
        response.stallAfter = true;
        return response;
    });
    auto endless = [](const std::string& type) {
        return [type](const Request&) {
            Response response;
            response.raw = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n\r\n";
            response.endlessBytes = transport::MaxBodyBytes + (1 << 20);
            return response;
        };
    };
    ScriptedServer endlessXml(endless("text/xml"));
    ScriptedServer endlessJpeg(endless("image/jpeg"));
    const struct {
        int port;
        std::size_t limit;  // 0: the general one
        const char* told;
    } cases[] = {
        {announced.Port(), 0, "64 MiB"},
        {endlessXml.Port(), 0, "64 MiB"},
        {endlessJpeg.Port(), 0, "64 MiB"},
        {endlessJpeg.Port(), std::size_t{4} << 20, "4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::string text = FailureText<Error>([&] {
            Net net("127.0.0.1");
            net.Open(c.port, false, Timeout{2000, 0, 5000, 5000});
            if (c.limit) net.LimitAnswer(c.limit);
            net.Send(Net::GET, "", nullptr);
        });
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
    }
}

// An answer that keeps moving, a byte at a time, never trips the idle timeout: the
// exchange's total deadline ends it.
TEST(Net, ATricklingAnswerEndsAtTheTotalDeadline)
{
    ScriptedServer trickling([](const Request&) {
        Response response;
        response.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<RESULT>";
        response.trickleMs = 100;
        return response;
    });
    auto request = std::async(std::launch::async, [&] {
        return FailureText<NoAnswer>([&] {
            Net net("127.0.0.1");
            net.Open(trickling.Port(), false, Timeout{500, 0, 500, 500});
            net.Send(Net::POST, "", nullptr);
        });
    });
    // Generous: only a transfer without a total deadline runs for ever.
    ASSERT_EQ(request.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const std::string text = request.get();
    EXPECT_NE(text.find("total deadline"), std::string::npos) << text;
}

TEST(Net, StalledAnswerEndsWithinItsTimeout)
{
    ScriptedServer silent([](const Request&) {
        Response response;
        response.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100\r\n\r\n<RESULT>";
        response.stallAfter = true;
        return response;
    });
    Net net("127.0.0.1");
    net.Open(silent.Port(), false, Timeout{1000, 0, 1000, 300});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(net.Send(Net::POST, "", nullptr), Error);
    // Generous bound: the point is that the call returns, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Requests without any timeout of their own to a machine that never answers: the
// owner of the thread stopping it, or the end of the program, ends them.
TEST(Net, ARequestWithoutTimeoutsEndsWhenItsThreadIsStoppedOrTheProgramEnds)
{
    HangServer hung;
    auto request = [&] {
        Net net("127.0.0.1");
        net.Open(hung.Port(), false, Timeout{0, 0, 0, 0});
        net.Send(Net::POST, "", nullptr);
    };

    bool failed = false;
    boost::thread stopped([&] {
        try {
            request();
        } catch (const Error&) {
            failed = true;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return hung.Accepted() == 1; }, std::chrono::seconds(10)));
    stopped.interrupt();
    // Generous: only a request that waits for ever misses it.
    ASSERT_TRUE(stopped.try_join_for(boost::chrono::seconds(10)));
    EXPECT_TRUE(failed);

    auto ending = std::async(std::launch::async, [&] {
        HTTP::EndRequestsBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
        EXPECT_THROW(request(), Error);
    });
    const bool ended = ending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    HTTP::ClearRequestDeadline();
    ASSERT_TRUE(ended);
    EXPECT_EQ(hung.Accepted(), 2);
}
