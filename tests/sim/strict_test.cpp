// The strict side of the machine: parameters in their order, subscriptions that
// expire unless renewed, downloads that must name their stage, and injected RESULTs.

#include "SimFixture.hpp"

#include "QuillhavenSim/Control.hpp"

#include <thread>

namespace SimTest {
namespace {

using namespace std::chrono_literals;

// Checks the simulated machine's strict mode through the fixture's Get and Result helpers.
// Document parameters on /norvane must come in a fixed order, and command bodies must carry
// exactly their own parameters. A download is refused when it lacks its stage while a preparation
// is due, subscriptions are forgotten once their lifetime passes, and injected RESULTs are used up
// in order. Each Strict test first publishes a scan for alice, and its code becomes the DC value.
// Most tests then call SetStrict(false) and resend a refused request, showing that the refusal
// came from the strict checks and not from the request itself.
class Strict : public SimFixture {
protected:
    // SetUp runs before every test, so each one gets a fresh code, and every DC in the queries
    // must use it.
    void SetUp() override { code = machine.PublishScan("alice"); }
    std::string code;
};

TEST_F(Strict, DocumentParametersComeInTheirOrderWithNoneMissingOrDoubled)
{
    // Each case pairs a label, which is printed when the check fails, with the query after
    // "/norvane?" and its expected status.
    struct Case {
        const char* name;
        std::string query;
        long status; // with strict checks; 400 means refused for its parameters
    };
    const std::string dc = "DC=" + code;
    const Case cases[] = {
        {"thumbnail", "NVF=6&" + dc + "&UN=alice", 200},
        {"thumbnail, UN before DC", "NVF=6&UN=alice&" + dc, 400},
        {"thumbnail, DC missing", "NVF=6&UN=alice", 400},
        {"thumbnail, UN doubled", "NVF=6&" + dc + "&UN=alice&UN=alice", 400},
        {"thumbnail, unknown key", "NVF=6&" + dc + "&UN=alice&X=1", 400},
        {"NVF not first", dc + "&NVF=6&UN=alice", 400},
        {"download without IDR", "NVF=1&" + dc + "&UN=alice&QHR=0&UID=7", 200},
        {"download with IDR", "NVF=1&" + dc + "&UN=alice&QHR=0&IDR=2&UID=7", 200},
        {"download, UID before IDR", "NVF=1&" + dc + "&UN=alice&QHR=0&UID=7&IDR=2", 400},
        {"download, QHR missing", "NVF=1&" + dc + "&UN=alice&IDR=2&UID=7", 400},
        {"download, QHR out of range", "NVF=1&" + dc + "&UN=alice&QHR=2&IDR=2&UID=7", 400},
        {"download, IDR out of range", "NVF=1&" + dc + "&UN=alice&QHR=0&IDR=4&UID=7", 400},
        {"document page", "NVF=7&UN=alice&" + dc + "&NTF=1", 200},
        {"document page in download order", "NVF=7&" + dc + "&UN=alice&NTF=1", 400},
        {"notice page", "NVF=9&UN=alice", 200},
        {"notice page, empty pair", "NVF=9&&UN=alice", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get("/norvane?" + c.query).status, c.status) << c.name;
    // The refused NVF=5 request carries alice's credentials, yet DeletedDocuments stays empty, so
    // a refusal happens before the request acts.
    EXPECT_EQ(Get("/norvane?NVF=5&UN=alice&" + dc, "alice", "secret").status, 400) << "nothing deleted";
    EXPECT_TRUE(machine.DeletedDocuments().empty());

    // A lenient machine takes the parameters in any order.
    machine.SetStrict(false);
    EXPECT_EQ(Get("/norvane?NVF=6&UN=alice&" + dc).status, 200);
    // QHR=2 got 400 under strict checks, so this 200 shows that lenient mode also drops the range
    // checks, not only the order.
    EXPECT_EQ(Get("/norvane?NVF=1&" + dc + "&UN=alice&QHR=2&UID=7&IDR=2").status, 200);
}

TEST_F(Strict, CommandParametersComeInTheirOrderWithNoneMissingOrDoubled)
{
    // Each body breaks one rule: a parameter out of order, one missing, one doubled, one extra, or
    // a parameter where the command takes none.
    const std::pair<const char*, std::string> refused[] = {
        {"subscribe, port first", Request("SUBSCRIBETOFEED", "<LISTENPORT>61010</LISTENPORT><USERNAME>alice</USERNAME>"
                                                             "<PASSWORD>secret</PASSWORD>")},
        {"subscribe, port missing",
         Request("SUBSCRIBETOFEED", "<USERNAME>alice</USERNAME><PASSWORD>secret</PASSWORD>")},
        {"authenticate, user doubled", Request("AUTHENTICATE", "<USER_NAME>alice</USER_NAME><USER_NAME>alice"
                                                               "</USER_NAME><PASSWORD>secret</PASSWORD>")},
        {"user info, extra parameter", Request("GETUSERINFO", "<USERNAME>alice</USERNAME><PASSWORD>x</PASSWORD>")},
        {"user list with a parameter", Request("GETUSERLIST", "<USERNAME>alice</USERNAME>")},
    };
    for (const auto& [name, body] : refused)
        EXPECT_EQ(Result(body), "FAIL_INVALID_PARAMETER") << name;
    EXPECT_TRUE(machine.Subscriptions().empty());
    // An empty GETUSERLIST body and a correctly ordered subscribe succeed, so the refusals above
    // came from their parameters alone.
    EXPECT_EQ(Result(Request("GETUSERLIST", "")), "SUCCESS");
    EXPECT_EQ(Result(SubscribeRequest("alice", "secret", 61010)), "SUCCESS");

    machine.SetStrict(false);
    EXPECT_EQ(Result(refused[0].second), "SUCCESS");
}

TEST_F(Strict, ADownloadWithoutItsStageIsRefusedWhilePreparationIsDue)
{
    const std::string plain = "/norvane?NVF=1&DC=" + code + "&UN=alice&QHR=0&UID=7";
    // With one preparation due, the query without IDR is refused with 403, although the first
    // table accepted the same shape with 200.
    machine.SetPreparationCount(1);
    EXPECT_EQ(Get(plain).status, 403);
    EXPECT_EQ(machine.PreparationRefusals(), 0) << "not counted as a preparation refusal";
    machine.SetStrict(false);
    EXPECT_EQ(Get(plain).status, 200);
}

class ShortSubscriptions : public SimFixture {
protected:
    static QuillhavenSim::Options ShortLived()
    {
        QuillhavenSim::Options options;
        // At 400 ms, renewals every 250 ms keep the subscription alive, and a 600 ms pause lets it
        // lapse.
        options.subscriptionLifetime = 400ms;
        return options;
    }
    ShortSubscriptions() : SimFixture(ShortLived()) {}
};

TEST_F(ShortSubscriptions, ASubscriptionNotRenewedIsForgotten)
{
    Subscribe("alice", "secret");
    // Renewed within its lifetime, twice over: still in force after more than one lifetime.
    for (int i = 0; i < 2; ++i) {
        // Renewals at about 250 and 500 ms outlast the first 400 ms window, so the read gives
        // "(none)" rather than a failure.
        std::this_thread::sleep_for(250ms);
        Subscribe("alice", "secret");
    }
    EXPECT_EQ(FirstText(ReadFeed("alice", "alice", "secret").body, "RESULT"), "(none)");
    EXPECT_EQ(machine.ExpiredSubscriptions(), 0);

    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(machine.Subscriptions().empty());
    EXPECT_EQ(machine.ExpiredSubscriptions(), 1);
    EXPECT_EQ(FirstText(ReadFeed("alice", "alice", "secret").body, "RESULT"), "FAIL_NO_FEED_REGISTERED");
    machine.PublishScan("alice");
    // A published scan would normally signal a subscriber by datagram; an expired subscription
    // gets none.
    EXPECT_TRUE(machine.Datagrams().empty()) << "no signal for a forgotten subscription";
    EXPECT_EQ(Result(Request("UNSUBSCRIBETOFEED", "<USERNAME>alice</USERNAME>")), "FAIL_NO_FEED_REGISTERED");
}

TEST_F(Strict, InjectedResultsAnswerTheirCommandInOrderAndAreUsedUp)
{
    // Answers queue per command and are taken in order, so the two subscribes below receive these
    // two failures.
    machine.InjectResult("SUBSCRIBETOFEED", "FAIL_LISTENPORT_UNREACHABLE");
    machine.InjectResult("SUBSCRIBETOFEED", "FAIL_QH_NETWORK_MODE");
    // "*" matches any command, and one answer is queued when no count is given.
    EXPECT_EQ(QuillhavenSim::ExecuteControl(machine, "result * FAIL_NO_SUCH_ENTRY").text,
              "next 1 answer(s) to *: RESULT FAIL_NO_SUCH_ENTRY\n");
    // rfind with position 0 tests only the prefix, checking that two RSS answers were queued.
    EXPECT_EQ(QuillhavenSim::ExecuteControl(machine, "result RSS FAIL_QH_NETWORK_MODE 2").text.rfind("next 2", 0), 0u);

    EXPECT_EQ(Result(SubscribeRequest("alice", "secret", 61010)), "FAIL_LISTENPORT_UNREACHABLE");
    EXPECT_EQ(Result(SubscribeRequest("alice", "secret", 61010)), "FAIL_QH_NETWORK_MODE");
    EXPECT_TRUE(machine.Subscriptions().empty()) << "an injected failure does not do the command";
    // Command-specific answers were taken ahead of the "*" one, which answers this request and is
    // then used up, so the next subscribe succeeds.
    EXPECT_EQ(Result(Request("GETMACHINESETTINGS")), "FAIL_NO_SUCH_ENTRY");
    EXPECT_EQ(Result(SubscribeRequest("alice", "secret", 61010)), "SUCCESS");

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(FirstText(ReadFeed("alice", "alice", "secret").body, "RESULT"), "FAIL_QH_NETWORK_MODE");
    // After two reads the RSS answers are spent, and the real feed comes back.
    EXPECT_NE(ReadFeed("alice", "alice", "secret").body.find("<rss"), std::string::npos);
    EXPECT_EQ(Result(Request("GETMACHINESETTINGS")), "SUCCESS");

    // Missing or extra words, a zero lifetime and a non-boolean strict value are all rejected with
    // "error: ", and none of them queues an answer, as the last GETUSERLIST shows.
    for (const char* bad :
         {"result", "result GETUSERLIST", "result GETUSERLIST SUCCESS x", "lifetime 0", "strict maybe"})
        EXPECT_EQ(QuillhavenSim::ExecuteControl(machine, bad).text.rfind("error: ", 0), 0u) << bad;
    EXPECT_EQ(Result(Request("GETUSERLIST")), "SUCCESS");
}

} // namespace
} // namespace SimTest
