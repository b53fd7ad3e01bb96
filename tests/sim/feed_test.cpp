// The per-user RSS feeds: who may read them, when they change and what their items hold.

#include "SimFixture.hpp"

#include "QuillhavenSim/Control.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <vector>

namespace SimTest {
namespace {

using Fields = std::map<std::string, std::string>;  // "title", "category@notice", ...

// channelChildren lists the names of the channel's element children in document order, items
// included, so tests can check where the items sit among them. items holds one Fields map per
// item.
struct ParsedFeed {
    std::vector<std::string> channelChildren;
    std::vector<Fields> items;
};

// xmlNodeGetContent returns the concatenated text of the node and everything under it, with
// entities decoded once, in a buffer that must be released with xmlFree.
std::string Text(const xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = reinterpret_cast<const char*>(text);
    xmlFree(text);
    return result;
}

// Reads an RSS document into ParsedFeed and throws if the text is not well-formed XML.
// XML_PARSE_NONET stops the parser from fetching anything over the network, and XML_PARSE_NOBLANKS
// drops whitespace-only text so only elements are walked.
ParsedFeed Parse(const std::string& xml)
{
    // The unique_ptr frees the document on every way out of the function.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "feed.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS),
        &xmlFreeDoc);
    if (!doc) throw std::runtime_error("feed is not XML");
    ParsedFeed feed;
    // The channel is taken as the first child of the root element; because blank text is dropped,
    // indentation cannot come before it.
    const xmlNode* channel = xmlDocGetRootElement(doc.get())->children;
    for (const xmlNode* n = channel->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char*>(n->name);
        feed.channelChildren.push_back(name);
        // Channel fields other than items are recorded by name only.
        if (name != "item") continue;
        Fields fields;
        for (const xmlNode* f = n->children; f; f = f->next) {
            const std::string fname = reinterpret_cast<const char*>(f->name);
            fields[fname] = Text(f);
            // Attributes are keyed "element@attribute", e.g. "category@type". An element that
            // appears twice in one item keeps only its last value.
            for (const xmlAttr* a = f->properties; a; a = a->next)
                fields[fname + "@" + reinterpret_cast<const char*>(a->name)] = Text(a->children);
        }
        feed.items.push_back(fields);
    }
    return feed;
}

// No setup of its own: every test here decides for itself whether alice subscribes.
class Feeds : public SimFixture {};

// Missing or wrong credentials bring the Basic challenge again, while another real user's correct
// ones are refused outright with 403.
TEST_F(Feeds, OnlyTheUsersOwnCredentialsReadTheFeed)
{
    Subscribe("alice", "secret");
    Answer none = ReadFeed("alice", "", "");
    EXPECT_EQ(none.status, 401);
    EXPECT_NE(none.wwwAuthenticate.find("Basic"), std::string::npos);
    EXPECT_EQ(ReadFeed("alice", "alice", "wrong").status, 401);  // not taken: asked again
    EXPECT_EQ(ReadFeed("alice", "bob", "hunter2").status, 403);  // right password, other user
    // carol is not a user, so even a password that matches alice's is only challenged again.
    EXPECT_EQ(ReadFeed("alice", "carol", "secret").status, 401);
    EXPECT_EQ(ReadFeed("alice", "alice", "secret").status, 200);
}

// An unsubscribed read is not an HTTP error: it answers 200 with a RESULT element saying no feed
// is registered, both before any subscription and after an unsubscribe.
TEST_F(Feeds, WithoutSubscriptionTheFeedIsNotRegistered)
{
    Answer answer = ReadFeed("alice", "alice", "secret");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(FirstText(answer.body, "RESULT"), "FAIL_NO_FEED_REGISTERED");
    Subscribe("alice", "secret");
    ASSERT_EQ(Result(Request("UNSUBSCRIBETOFEED", "<USERNAME>alice</USERNAME>")), "SUCCESS");
    EXPECT_EQ(FirstText(ReadFeed("alice", "alice", "secret").body, "RESULT"), "FAIL_NO_FEED_REGISTERED");
}

// Each case first picks the refusal form with an "unsubscribed" command. A restart then clears the
// subscription, so the next read must fail in exactly that form. The 401 and 404 cases expect
// "(not xml)" from FirstText on the refusal body.
TEST_F(Feeds, ARestartForgetsTheSubscribersAndTheRefusalTakesTheFormAsked)
{
    struct Case {
        const char* command;
        int status;
        const char* result;
    } cases[] = {
        {"unsubscribed result", 200, "FAIL_NO_FEED_REGISTERED"},
        {"unsubscribed 401", 401, "(not xml)"},
        {"unsubscribed 404", 404, "(not xml)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The reply has to start with "feed reads"; the rest of it is not checked.
        ASSERT_EQ(QuillhavenSim::ExecuteControl(machine, c.command).text.rfind("feed reads", 0), 0u);
        Subscribe("alice", "secret");
        ASSERT_EQ(ReadFeed("alice", "alice", "secret").status, 200);
        // The loop's next pass subscribes again, so every case starts from a live subscription.
        ASSERT_EQ(QuillhavenSim::ExecuteControl(machine, "restart").text, "restarted: every subscription forgotten\n");
        EXPECT_TRUE(machine.Subscriptions().empty());
        const Answer refused = ReadFeed("alice", "alice", "secret");
        EXPECT_EQ(refused.status, c.status);
        EXPECT_EQ(FirstText(refused.body, "RESULT"), c.result);
        // Wrong credentials are still refused as such.
        EXPECT_EQ(ReadFeed("alice", "alice", "wrong").status, 401) << "the challenge again, before any subscription is looked at";
    }
}

// After "feeds refuse", subscribing still succeeds and is still recorded: three subscriptions
// leave one entry, since renewals add none. After "feeds serve", the scan published before the
// switch shows up as the feed's single item.
TEST_F(Feeds, AConfusedMachineTakesSubscriptionsAndRefusesEveryRead)
{
    machine.PublishScan("alice");
    ASSERT_EQ(QuillhavenSim::ExecuteControl(machine, "feeds refuse").text, "every feed read refused\n");
    for (int i = 0; i < 3; ++i) {
        Subscribe("alice", "secret");
        EXPECT_EQ(FirstText(ReadFeed("alice", "alice", "secret").body, "RESULT"), "FAIL_NO_FEED_REGISTERED");
    }
    EXPECT_EQ(machine.Subscriptions().size(), 1u);
    ASSERT_EQ(QuillhavenSim::ExecuteControl(machine, "feeds serve").text, "feeds served to subscribers\n");
    EXPECT_EQ(Parse(ReadFeed("alice", "alice", "secret").body).items.size(), 1u);
}

// The feed text must be byte-identical from read to read unless an event for this user happens;
// both a renewal and another user's scan leave it unchanged.
TEST_F(Feeds, TheFeedChangesOnlyWhenSomethingHappens)
{
    Subscribe("alice", "secret");
    const std::string first = ReadFeed("alice", "alice", "secret").body;
    ParsedFeed empty = Parse(first);
    EXPECT_TRUE(empty.items.empty());
    // The six names are listed in the comment; an empty feed holds no item among them.
    EXPECT_EQ(empty.channelChildren.size(), 6u);  // title, link, description, language, generator, lastBuildDate
    Subscribe("alice", "secret");                 // a renewal is no event
    EXPECT_EQ(ReadFeed("alice", "alice", "secret").body, first);

    machine.PublishScan("bob");  // someone else's event
    EXPECT_EQ(ReadFeed("alice", "alice", "secret").body, first);
    machine.PublishScan("alice");
    const std::string second = ReadFeed("alice", "alice", "secret").body;
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFeed("alice", "alice", "secret").body, second);
}

// One item of each kind is published, in order, and is expected back in that same order.
TEST_F(Feeds, ItemsComeOldestFirstAfterTheChannelFields)
{
    Subscribe("alice", "secret");
    const std::string scan = machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Pdf, "Report");
    machine.PublishDetailList("alice", "Job list", {"A1", "B2 & C3"});
    const std::string notice = machine.PublishNotice("alice", "支払期限", "2");
    const std::string fax = machine.PublishFax("alice");
    ParsedFeed feed = Parse(ReadFeed("alice", "alice", "secret").body);

    ASSERT_EQ(feed.items.size(), 4u);
    // Readers take every sibling after the first item as an item: items close the channel.
    const auto& names = feed.channelChildren;
    // The last four channel children must all be items, so no channel field comes after them.
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()), std::vector<std::string>(4, "item"));

    const Fields& s = feed.items[0];
    EXPECT_EQ(s.at("title"), "Report");
    EXPECT_EQ(s.at("guid"), scan);
    EXPECT_EQ(s.at("category@type"), "0");
    EXPECT_EQ(s.at("description@view"), "0");
    // The description is an HTML fragment whose link ends with the document code.
    const std::string& d = s.at("description");
    EXPECT_EQ(d.rfind("<a href=\"", 0), 0u) << d;
    // Text has already decoded one level of escaping, and "&amp;" is still there, so the HTML
    // fragment escapes its own ampersands and the XML escapes them again.
    EXPECT_NE(d.find("&amp;DC=" + scan + "\""), std::string::npos) << d;
    EXPECT_EQ(s.at("enclosure@type"), "audio/wav");
    EXPECT_NE(s.at("enclosure@url").find("/vozoz/voice/"), std::string::npos);
    EXPECT_EQ(s.count("notify"), 0u);

    const Fields& list = feed.items[1];
    EXPECT_EQ(list.at("category@type"), "1");
    EXPECT_EQ(list.at("description@view"), "1");
    // The detail list becomes one table row per entry, with "&" escaped inside the HTML.
    EXPECT_EQ(list.at("description"), "<table><tbody><tr><td>A1</td></tr><tr><td>B2 &amp; C3</td></tr></tbody></table>");

    const Fields& n = feed.items[2];
    EXPECT_EQ(n.at("notify"), "1");
    EXPECT_EQ(n.at("content"), "支払期限");
    EXPECT_EQ(n.at("status"), "2");
    EXPECT_EQ(n.at("notifyid"), notice);
    // A notice's notifydate repeats its pubDate exactly.
    EXPECT_EQ(n.at("notifydate"), n.at("pubDate"));

    EXPECT_EQ(feed.items[3].at("guid"), fax);
    EXPECT_EQ(feed.items[3].at("category@id"), "2");
}

// 120 notices are published and the feed keeps 100 of them. The oldest 20 go, so the items run
// from "due 20" to "due 119".
TEST_F(Feeds, NoticesNeverShareATimeAndTheOldestItemsGo)
{
    for (int i = 0; i < 120; ++i) machine.PublishNotice("alice", "due " + std::to_string(i), "0");
    Subscribe("alice", "secret");
    ParsedFeed feed = Parse(ReadFeed("alice", "alice", "secret").body);
    ASSERT_EQ(feed.items.size(), 100u);
    EXPECT_EQ(feed.items.front().at("content"), "due 20");
    EXPECT_EQ(feed.items.back().at("content"), "due 119");
    // Readers tell notices apart by their times.
    for (std::size_t i = 1; i < feed.items.size(); ++i)
        EXPECT_NE(feed.items[i].at("pubDate"), feed.items[i - 1].at("pubDate"));
}

// Both an unknown user and a notice status of "7" throw; statuses "0" and "2" are accepted
// elsewhere in this file.
TEST_F(Feeds, PublishingForAnUnknownUserIsRefused)
{
    EXPECT_THROW(machine.PublishScan("carol"), std::invalid_argument);
    EXPECT_THROW(machine.PublishNotice("alice", "x", "7"), std::invalid_argument);
}

// Builds the fixture with Shift_JIS feeds switched on. Options is static so it can run in the
// member initialiser, before the SimFixture base exists.
class ShiftJisFeeds : public SimFixture {
protected:
    ShiftJisFeeds() : SimFixture(Options()) {}
    static QuillhavenSim::Options Options()
    {
        QuillhavenSim::Options options;
        options.shiftJisFeed = true;
        return options;
    }
};

// The encoding is declared twice, in the XML declaration and in the content type, and the body
// bytes must follow it. Because libxml2 converts to UTF-8 using the declaration, the parsed
// content compares equal to the UTF-8 literal.
TEST_F(ShiftJisFeeds, TheFeedIsEncodedAsItDeclares)
{
    Subscribe("alice", "secret");
    machine.PublishNotice("alice", "支払期限", "0");
    Answer answer = ReadFeed("alice", "alice", "secret");
    EXPECT_NE(answer.body.find("encoding=\"Shift_JIS\""), std::string::npos);
    EXPECT_NE(answer.contentType.find("Shift_JIS"), std::string::npos);
    EXPECT_NE(answer.body.find("\x8E\x78\x95\xA5"), std::string::npos);  // 支払 in Shift_JIS
    EXPECT_EQ(answer.body.find("支払"), std::string::npos);              // not UTF-8
    ParsedFeed feed = Parse(answer.body);
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].at("content"), "支払期限");
}

}  // namespace
}  // namespace SimTest
