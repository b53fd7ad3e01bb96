// The field-text switches: Windows-31J answers under a Shift_JIS label, tag-soup
// descriptions, channel elements after the items, and their control commands.

#include "SimFixture.hpp"

#include "QuillhavenSim/Control.hpp"

namespace SimTest {
namespace {

// No setup of its own: each test turns on the switches it needs through control commands.
class FieldTextSwitches : public SimFixture {};

// "text windows-31j <label>" picks the encoding and the name announced for it, in both the content
// type and the XML declaration, for command answers and for the feed alike. "text utf-8" switches
// back.
TEST_F(FieldTextSwitches, Windows31JAnswersUnderTheChosenLabel)
{
    machine.AddUser("\xE9\xAB\x99\xE6\xA9\x8B\xE2\x91\xA0", "pw", "\xEF\xA8\x91\xE5\xB1\xB1"); // 髙橋① / 﨑山
    EXPECT_EQ(ExecuteControl(machine, "text windows-31j x-sjis").text, "answers in Windows-31J labelled x-sjis\n");
    Answer list = Post(Request("GETUSERLIST"));
    EXPECT_EQ(list.contentType, "text/xml; charset=x-sjis");
    EXPECT_NE(list.body.find("encoding=\"x-sjis\""), std::string::npos);
    EXPECT_NE(list.body.find("\xFB\xFC\x8B\xB4\x87\x40"), std::string::npos); // 髙橋① in code page 932
    EXPECT_NE(list.body.find("\xFA\xB1\x8E\x52"), std::string::npos);         // 﨑山

    Subscribe("alice", "secret");
    machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Pdf, "\xE3\x88\xB1 \xE2\x91\xA1"); // ㈱ ②
    Answer feed = ReadFeed("alice", "alice", "secret");
    EXPECT_EQ(feed.contentType, "text/xml; charset=x-sjis");
    EXPECT_NE(feed.body.find("\x87\x8A \x87\x41"), std::string::npos);

    EXPECT_EQ(ExecuteControl(machine, "text utf-8").text, "answers in UTF-8\n");
    EXPECT_EQ(Post(Request("GETUSERLIST")).contentType, "text/xml; charset=UTF-8");
    // The command is refused when the encoding is missing or unknown, when the label holds a
    // double quote, and when the descriptions or trailing switch is given an unknown value.
    for (const char* wrong : {"text", "text latin-1", "text windows-31j a\"b", "descriptions soup", "trailing yes"})
        EXPECT_EQ(ExecuteControl(machine, wrong).text.rfind("error: ", 0), 0u) << wrong;
}

// With "descriptions html" and "trailing on", the feed carries loose HTML and places its channel
// fields after the items. Switching both back restores tidy XHTML, no ttl, and lastBuildDate ahead
// of the first item.
TEST_F(FieldTextSwitches, TagSoupDescriptionsAndChannelElementsAfterTheItems)
{
    EXPECT_EQ(ExecuteControl(machine, "descriptions html").text, "descriptions as html\n");
    EXPECT_EQ(ExecuteControl(machine, "trailing on").text, "channel elements after the items on\n");
    Subscribe("alice", "secret");
    const std::string code = machine.PublishScan("alice");
    machine.PublishDetailList("alice", "list", {"a&b", "line 2"});
    const std::string body = ReadFeed("alice", "alice", "secret").body;
    // Escaped once for XML: the fragment itself holds a bare "&" and an unclosed <img>.
    EXPECT_NE(body.find("NVF=6&amp;UN=alice&amp;DC=" + code + "&quot;&gt;&lt;img src="), std::string::npos) << body;
    EXPECT_NE(body.find("&gt;&amp;nbsp;</description>"), std::string::npos) << body;
    EXPECT_NE(body.find("&lt;td&gt;&lt;b&gt;a&amp;amp;b&lt;/b&gt;&lt;tr&gt;"), std::string::npos) << body;
    // Both lastBuildDate and ttl have to come after the last closing item tag.
    const auto lastItem = body.rfind("</item>");
    EXPECT_LT(lastItem, body.find("<lastBuildDate>"));
    EXPECT_LT(lastItem, body.find("<ttl>5</ttl>"));

    ExecuteControl(machine, "descriptions xhtml");
    ExecuteControl(machine, "trailing off");
    const std::string tidy = ReadFeed("alice", "alice", "secret").body;
    EXPECT_EQ(tidy.find("<ttl>"), std::string::npos);
    EXPECT_LT(tidy.find("<lastBuildDate>"), tidy.find("<item>"));
    // In xhtml mode the fragment escapes its own "&", and the XML escapes it again.
    EXPECT_NE(tidy.find("NVF=6&amp;amp;UN=alice"), std::string::npos);
}

// Notice dates end in "GMT" by default. "noticedates local" gives a 19-character date with '/'
// after the year, while pubDate keeps its GMT form, and "iso" is refused.
TEST_F(FieldTextSwitches, NoticeDatesInALocalFormOnlyWhereAsked)
{
    Subscribe("alice", "secret");
    machine.PublishNotice("alice", "pay", "0");
    const std::string rfc822 = ReadFeed("alice", "alice", "secret").body;
    const auto date = [](const std::string& body) {
        // 12 is the length of "<notifydate>", so start lands on the first character of the date.
        const auto start = body.find("<notifydate>") + 12;
        return body.substr(start, body.find("</notifydate>") - start);
    };
    EXPECT_EQ(date(rfc822).find("GMT"), date(rfc822).size() - 3) << rfc822;
    EXPECT_EQ(ExecuteControl(machine, "noticedates local").text, "notice dates as local\n");
    const std::string local = ReadFeed("alice", "alice", "secret").body;
    EXPECT_EQ(date(local).size(), 19u) << local;  // 2008/06/10 04:00:05
    EXPECT_EQ(date(local)[4], '/');
    EXPECT_NE(local.find("GMT</pubDate>"), std::string::npos);
    EXPECT_EQ(ExecuteControl(machine, "noticedates iso").text.rfind("error: ", 0), 0u);
}

} // namespace
} // namespace SimTest
