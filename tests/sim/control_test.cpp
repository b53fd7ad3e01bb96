// The text commands shared by standard input and the control port.

#include "SimFixture.hpp"

#include "QuillhavenSim/Control.hpp"

namespace SimTest {
namespace {

using QuillhavenSim::ExecuteControl;

// Fixture that feeds lines straight to the control interpreter on the fixture's machine, with no
// socket or standard input in between, so a reply can be compared with what the machine then
// answers over HTTP.
class ControlCommands : public SimFixture {
protected:
    // Returns only the reply text; a test that needs the quit flag calls ExecuteControl itself, as
    // the first test does for "quit".
    std::string Do(const std::string& line) { return ExecuteControl(machine, line).text; }
};

// Each command is checked twice: by its reply line and by its effect as seen through a request or
// the feed. The order matters: carol must exist before scan, notice and detail name her, and her
// removal comes last so GETUSERINFO can then report her unknown.
TEST_F(ControlCommands, CommandsActOnTheMachine)
{
    EXPECT_EQ(Do("user add carol pw Carol C"), "user carol added\n");
    EXPECT_EQ(FirstText(Post(Request("GETUSERINFO", "<USERNAME>carol</USERNAME>")).body, "DISPLAYNAME"), "Carol C");
    EXPECT_EQ(Do("name Floor 3 MFP"), "machine name set\n");
    EXPECT_EQ(FirstText(Post(Request("GETMACHINESETTINGS")).body, "MACHINENAME"), "Floor 3 MFP");
    EXPECT_EQ(Do("scan carol jpeg Big picture"), "document 0001\n");
    EXPECT_EQ(Do("notice carol 2 pay the bill"), "notice 1\n");
    // Changes the notice that the previous line numbered 1, giving it status 1 and the text
    // "paid"; the feed check below expects those new values.
    EXPECT_EQ(Do("renotice carol 1 1 paid"), "notice 1\n");
    EXPECT_EQ(Do("detail carol one|two"), "detail list published\n");
    Subscribe("carol", "pw");
    const std::string feed = ReadFeed("carol", "carol", "pw").body;
    EXPECT_NE(feed.find("<title>Big picture</title>"), std::string::npos);
    EXPECT_NE(feed.find("<content>paid</content><status>1</status><notifyid>1</notifyid>"), std::string::npos);
    EXPECT_EQ(Do("fault slow 10 2"), "next 2 answer(s): slow\n");
    EXPECT_EQ(Do("user remove carol"), "user carol removed\n");
    EXPECT_EQ(Result(Request("GETUSERINFO", "<USERNAME>carol</USERNAME>")), "FAIL_NO_SUCH_USER");
    EXPECT_TRUE(ExecuteControl(machine, "quit").quit);
    // A line of blanks gets an empty reply rather than an error.
    EXPECT_EQ(Do("   "), "");
}

// Every line is either unknown or malformed (a missing argument, a user who does not exist, a word
// where a number belongs), and each must be refused without touching the machine.
TEST_F(ControlCommands, BadCommandsAreExplainedAndChangeNothing)
{
    for (const char* line : {"frobnicate", "user add onlyname", "scan", "scan nobody", "policy 3", "policy x",
                             "guest maybe", "fault melt", "fault slow", "fault busy 2x", "notice alice 9 text",
                             "prepare", "feeds maybe", "unsubscribed 500"}) {
        EXPECT_EQ(Do(line).rfind("error: ", 0), 0u) << line;
    }
    // No bad line reached the HTTP side, and alice's feed has no item, so no scan or notice
    // slipped through.
    EXPECT_TRUE(machine.Requests().empty());
    Subscribe("alice", "secret");
    EXPECT_EQ(ReadFeed("alice", "alice", "secret").body.find("<item>"), std::string::npos);
    // Had a line such as "fault busy 2x" queued a fault anyway, this request would get that fault
    // instead of SUCCESS.
    EXPECT_EQ(Result(Request("GETUSERLIST")), "SUCCESS");  // no fault was queued
}

}  // namespace
}  // namespace SimTest
