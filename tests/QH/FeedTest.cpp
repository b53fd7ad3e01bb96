// Feed analysis, item identity and the mapping of items to events, from fixtures.

#include "HTTP/Error.hpp"
#include "MonitoredEntry/EventProperty.hpp"
#include "QH/Error.hpp"
#include "QH/RSSAnalysis.hpp"

#include "TestSupport.hpp"
#include "TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace QH;
using HTTP::XML::Parser;

namespace {

// Uses a non-fatal expectation, so a parse failure is reported together with the text while the
// parser is still returned to the caller.
Parser ParsedText(const std::string& text)
{
    Parser parser;
    EXPECT_TRUE(parser.Parse(HTTP::Bytes(text.begin(), text.end()))) << text;
    return parser;
}

// The fixture name is appended directly to QH_FIXTURES, so that prefix must end with a path
// separator.
Parser ParsedFixture(const std::string& name) { return ParsedText(ReadFile(std::string(QH_FIXTURES) + name)); }

// The shared date. The "bad" dates further down differ from it only in writing the hour without
// its leading zero, and those are rejected.
const char* kPub = "Tue, 10 Jun 2008 04:00:05 +0900";

// A minimal feed around the given items (or a whole channel body when `channel` is given).
std::string Feed(const std::string& items, const std::string& date = kPub)
{
    // Title, link and lastBuildDate are the three channel fields that RejectsUnusableChannels
    // shows are required.
    return "<rss><channel><title>t</title><link>l</link><lastBuildDate>" + date + "</lastBuildDate>" + items +
           "</channel></rss>";
}

std::string Item(const std::string& guid, const std::string& pub = kPub, const std::string& extra = "")
{
    // Holds the fields every kept item has, plus an empty description; `extra` goes inside the
    // item after pubDate.
    return "<item><title>x</title><description/><category>c</category><guid>" + guid + "</guid><pubDate>" + pub +
           "</pubDate>" + extra + "</item>";
}

RSS::Item Make(const std::string& guid, const std::string& pub, const std::string& notify)
{
    // Sets only guid, pub and notify, the fields that the item-identity cases vary.
    RSS::Item item;
    item.guid = guid;
    item.pub = pub;
    item.notify = notify;
    return item;
}

}  // namespace

TEST(AnalyzeRSSFeed, ReadsChannelAndItems)
{
    // AnalyzeRSSFeed is a function object: it is constructed, then applied to the parsed document,
    // and returns a pointer to the feed.
    const auto feed = AnalyzeRSSFeed()(ParsedFixture("feed.xml"));
    EXPECT_EQ(feed->GetTitle(), "alice's documents");
    EXPECT_EQ(feed->GetLink(), "http://127.0.0.1/vozoz/norvane?NVF=3");
    EXPECT_EQ(feed->GetDate(), kPub);
    const auto& items = feed->GetItemList();
    ASSERT_EQ(items.size(), 4u);

    const RSS::Item& scan = items[0];
    EXPECT_EQ(scan.title, "Scan from the second floor");
    EXPECT_EQ(scan.description, "http://127.0.0.1/vozoz/norvane?NVF=6&DC=0001");
    // The description's view and type attributes and the category's id, type and notice attributes
    // each land in their own field.
    EXPECT_EQ(scan.descriptionview, "0");
    EXPECT_EQ(scan.descriptiontype, "html");
    EXPECT_EQ(scan.category, "Scan");
    EXPECT_EQ(scan.categoryid, "2");
    EXPECT_EQ(scan.categorytype, "0");
    EXPECT_EQ(scan.categorynotice, "3");
    EXPECT_EQ(scan.enclosure, "http://127.0.0.1/vozoz/voice/0001.wav");
    EXPECT_EQ(scan.enclosuretype, "audio/wav");
    EXPECT_EQ(scan.enclosurelength, "4410");
    EXPECT_EQ(scan.guid, "doc-0001");
    EXPECT_EQ(scan.notify, "0");
    EXPECT_EQ(scan.content, "");
    EXPECT_EQ(scan.status, "0");
    EXPECT_EQ(scan.notifyid, "0");
    EXPECT_EQ(scan.notifydate, scan.pub);  // empty notify date takes the publication date

    const RSS::Item& list = items[1];  // no notice group at all: the defaults
    EXPECT_EQ(list.description, "A1\nB2\n");
    EXPECT_EQ(list.enclosure, "");
    // An item without any notice group gets "-1" for notify and status.
    EXPECT_EQ(list.notify, "-1");
    EXPECT_EQ(list.status, "-1");
    EXPECT_EQ(list.notifyid, "0");
    EXPECT_EQ(list.notifydate, list.pub);

    const RSS::Item& notice = items[2];
    EXPECT_EQ(notice.description, "");
    EXPECT_EQ(notice.notify, "1");
    EXPECT_EQ(notice.content, "Pay the toner bill");
    EXPECT_EQ(notice.notifyid, "15");
    EXPECT_EQ(notice.notifydate, "Wed, 11 Jun 2008 09:00:00 +0900");

    const RSS::Item& partial = items[3];  // four of five notice texts: all defaults
    EXPECT_EQ(partial.description, "");   // the fragment holds neither link nor cell
    EXPECT_EQ(partial.notify, "-1");
    EXPECT_EQ(partial.content, "");
    EXPECT_EQ(partial.status, "-1");
    EXPECT_EQ(partial.notifyid, "0");
    EXPECT_EQ(partial.notifydate, partial.pub);
}

TEST(AnalyzeRSSFeed, ShiftJisFeedArrivesAsUtf8)
{
    const auto feed = AnalyzeRSSFeed()(ParsedFixture("feed_shift_jis.xml"));
    // The Shift_JIS fixture must come out as UTF-8 bytes.
    EXPECT_EQ(feed->GetTitle(), "\xE5\xB1\xB1\xE7\x94\xB0\xE3\x81\xAE\xE6\x96\x87\xE6\x9B\xB8");  // 山田の文書
    ASSERT_EQ(feed->GetItemList().size(), 1u);
    EXPECT_EQ(feed->GetItemList()[0].category, "\xE3\x82\xB9\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE6\x96\x87\xE6\x9B\xB8");
}

TEST(AnalyzeRSSFeed, Windows31JExtensionRowsUnderEveryJapaneseLabel)
{
    struct Row {
        std::string windows31j, euc, utf8;
    };
    // Fixture lines hold a Windows-31J code in hex, an EUC code in hex or "-", and the UTF-8
    // character. They are grouped by the code's first two hex digits.
    std::map<std::string, Row> rows; // by lead byte
    std::istringstream fixture(ReadFile(std::string(QH_FIXTURES) + "windows31j_rows.txt"));
    // Turns each pair of hex digits into one byte, so "4142" gives "AB"; a trailing odd digit is
    // ignored.
    auto bytes = [](const std::string& hex) {
        std::string out;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    };
    for (std::string line; std::getline(fixture, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code, euc, character;
        fields >> code >> euc >> character;
        // Every row of a group is appended to the same Row, so one feed item carries all
        // characters with that lead byte.
        Row& row = rows[code.substr(0, 2)];
        row.windows31j += bytes(code);
        // "-" marks a row without an EUC form; it adds nothing to the EUC text but still adds to
        // the expected UTF-8.
        if (euc != "-") row.euc += bytes(euc);
        row.utf8 += character;
    }
    // The fixture must yield six groups.
    ASSERT_EQ(rows.size(), 6u);
    // An IBM extension that the EUC form writes in three bytes: small roman numeral one.
    rows["8F"] = Row{"", "\x8F\xF3\xF3", "\xE2\x85\xB0"};

    // Builds a feed that declares `label` as its encoding, with one item per group whose chosen
    // form is non-empty. The group key becomes the guid so that check can find the row again.
    auto feedIn = [&](const std::string& label, std::string Row::*bytesOf) {
        std::string items;
        for (const auto& [lead, row] : rows) {
            // Skipping empty forms keeps the added 8F row out of the Windows-31J feeds, since its
            // Windows-31J bytes are empty.
            if ((row.*bytesOf).empty()) continue;
            items += "<item><title>" + row.*bytesOf + "</title><category>c</category><guid>" + lead +
                     "</guid><pubDate>" + kPub + "</pubDate></item>";
        }
        return "<?xml version=\"1.0\" encoding=\"" + label + "\"?>" + Feed(items);
    };
    auto check = [&](const std::string& label, std::string Row::*bytesOf, std::size_t count) {
        const auto feed = AnalyzeRSSFeed()(ParsedText(feedIn(label, bytesOf)));
        ASSERT_EQ(feed->GetItemList().size(), count) << label;
        for (const RSS::Item& item : feed->GetItemList())
            EXPECT_EQ(item.title, rows[item.guid].utf8) << label << " row " << item.guid;
    };
    // All seven labels must decode as Windows-31J and give the six fixture groups.
    for (const char* label : {"Shift_JIS", "SJIS", "MS_Kanji", "x-sjis", "Windows-31J", "CP932", "shift_jis"})
        check(label, &Row::windows31j, 6);
    // Four EUC items: the added 8F row plus the three fixture groups that have EUC forms.
    for (const char* label : {"EUC-JP", "CP51932", "euc-jp"})
        check(label, &Row::euc, 4);
}

TEST(AnalyzeRSSFeed, OnlyItemElementsOfTheChannelAreItems)
{
    // A channel with no items gives an empty list, not an error.
    auto feed = AnalyzeRSSFeed()(ParsedText(Feed("")));
    EXPECT_TRUE(feed->GetItemList().empty());

    // Channel elements before, between and after the items are no items; a build date
    // written after the items is still the channel's.
    const std::string text = "<rss><channel><title>t</title><link>l</link><language>ja</language>" + Item("1") +
                             "<guid>stray</guid>" + Item("2") + "<lastBuildDate>" + kPub +
                             "</lastBuildDate><ttl>5</ttl></channel></rss>";
    // Standard error is captured to prove the stray channel elements are not reported as left-out
    // items.
    testing::internal::CaptureStderr();
    feed = AnalyzeRSSFeed()(ParsedText(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(feed->GetItemList().size(), 2u);
    EXPECT_EQ(feed->GetItemList()[0].guid, "1");
    EXPECT_EQ(feed->GetItemList()[1].guid, "2");
    // lastBuildDate written after the items is still read as the channel date.
    EXPECT_EQ(feed->GetDate(), kPub);
}

TEST(AnalyzeRSSFeed, RejectsUnusableChannels)
{
    const std::string bad = "Tue, 10 Jun 2008 4:00:05 +0900";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no channel", "<rss><title>t</title></rss>"},
        {"no title",
         "<rss><channel><link>l</link><lastBuildDate>" + std::string(kPub) + "</lastBuildDate></channel></rss>"},
        {"no link",
         "<rss><channel><title>t</title><lastBuildDate>" + std::string(kPub) + "</lastBuildDate></channel></rss>"},
        {"no build date", "<rss><channel><title>t</title><link>l</link></channel></rss>"},
        {"bad build date", Feed(Item("1"), bad)},
    };
    // Each unusable channel throws InvalidRSSFeed instead of giving a feed.
    for (const auto& c : cases) EXPECT_THROW(AnalyzeRSSFeed()(ParsedText(c.text)), InvalidRSSFeed) << c.what;
}

TEST(AnalyzeRSSFeed, AnItemThatCannotBecomeAnEventIsReportedAndTheOthersKept)
{
    const std::string bad = "Tue, 10 Jun 2008 4:00:05 +0900";
    const std::string pub = std::string("<pubDate>") + kPub + "</pubDate>";
    struct Case {
        const char* what;
        std::string item;
        const char* reported; // the reason and something that could be read
        const char* readable;
    } cases[] = {
        {"bad publication date", Item("g2", bad), "publication date is not a time", "GUID=\"g2\""},
        {"no guid", "<item><title>x2</title><description/><category>c</category>" + pub + "</item>", "no GUID",
         "TITLE=\"x2\""},
        {"no category", "<item><title>x2</title><guid>g2</guid>" + pub + "</item>", "no CATEGORY", "GUID=\"g2\""},
        {"no title", "<item><category>c</category><guid>g2</guid>" + pub + "</item>", "no TITLE", "GUID=\"g2\""},
        {"no publication date", "<item><title>x</title><category>c</category><guid>g2</guid></item>", "no PUBDATE",
         "GUID=\"g2\""},
        {"title holding markup only",
         "<item><title><b>x</b></title><category>c</category><guid>g2</guid>" + pub + "</item>", "no readable text",
         "GUID=\"g2\""},
        {"bad notice date",
         Item("g2", kPub,
              "<notify>1</notify><content>c</content><status>0</status><notifyid>4</notifyid>"
              "<notifydate>tomorrow</notifydate>"),
         "notice date is not a time", "NOTIFYDATE=\"tomorrow\""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The bad item sits between two good ones, so the checks show that only it is dropped and
        // the others keep their order.
        const auto feed = AnalyzeRSSFeed()(ParsedText(Feed(Item("1") + c.item + Item("3"))));
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_EQ(feed->GetItemList().size(), 2u) << c.what;
        EXPECT_EQ(feed->GetItemList()[0].guid, "1") << c.what;
        EXPECT_EQ(feed->GetItemList()[1].guid, "3") << c.what;
        // Exactly one line is reported for the one left-out item.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << c.what << ": " << report;
        EXPECT_NE(report.find("feed item left out"), std::string::npos) << report;
        EXPECT_NE(report.find(c.reported), std::string::npos) << c.what << ": " << report;
        EXPECT_NE(report.find(c.readable), std::string::npos) << c.what << ": " << report;

        // A reader that collects them gets the same, and nothing goes to standard error.
        LeftOutItems leftOut;
        testing::internal::CaptureStderr();
        const auto collected = AnalyzeRSSFeed(&leftOut)(ParsedText(Feed(Item("1") + c.item + Item("3"))));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(collected->GetItemList().size(), 2u) << c.what;
        ASSERT_EQ(leftOut.size(), 1u) << c.what;
        EXPECT_NE(leftOut[0].why.find(c.reported), std::string::npos) << c.what;
        // The collected readable text is the same text the printed report carried.
        EXPECT_NE(report.find(leftOut[0].readable), std::string::npos) << c.what;
    }

    // An item without description is an item with an empty one; markup written into
    // the description unescaped is read as its fragment.
    const auto feed = AnalyzeRSSFeed()(ParsedText(Feed(
        "<item><title>x</title><category>c</category><guid>g</guid>" + pub + "</item>" +
        "<item><title>x</title><description><a href=\"t.jpg?a=1&amp;b=2\"><img src=\"i\"/></a></description>"
        "<category>c</category><guid>h</guid>" + pub + "</item>" +
        "<item><title>x</title><description>lines: <table><tr><td>A &amp; B</td></tr></table></description>"
        "<category>c</category><guid>i</guid>" + pub + "</item>")));
    // A missing description gives an empty one. An unescaped link gives its href with the &amp;
    // undone. Table cells give their text plus a newline, and text outside the table ("lines: ")
    // is dropped.
    ASSERT_EQ(feed->GetItemList().size(), 3u);
    EXPECT_EQ(feed->GetItemList()[0].description, "");
    EXPECT_EQ(feed->GetItemList()[1].description, "t.jpg?a=1&b=2");
    EXPECT_EQ(feed->GetItemList()[2].description, "A & B\n");
}

TEST(Description, LinkOrTableCells)
{
    // AnalyzeDescription returns the href of a link when there is one, even ahead of a table.
    // Otherwise it returns each cell's text followed by "\n", keeping inner spaces and giving "\n"
    // for an empty cell. Anything else gives "".
    struct Case {
        const char* fragment;
        const char* expected;
    } cases[] = {
        {"<a href=\"thumb.jpg\">x</a>", "thumb.jpg"},
        {"<table><tr><td>A1</td><td>B2</td></tr></table>", "A1\nB2\n"},
        {"<div><table><tr><td>A1</td></tr></table><a href=\"thumb.jpg\"/></div>", "thumb.jpg"},
        {"<a href=\"http://h/vozoz/norvane?NVF=6&amp;UN=u&amp;DC=0001\"><img src=\"t.png\"/></a>",
         "http://h/vozoz/norvane?NVF=6&UN=u&DC=0001"},
        {"<table><tbody><tr><td>  two  words </td></tr><tr><td></td></tr></tbody></table>", "  two  words \n\n"},
        {"<a name=\"x\">no address</a>", ""},
        {"<p>plain</p>", ""},
        {"<p>unclosed", ""},
        {"just words", ""},
        {"", ""},
        // Tag soup as machines write it: bare "&", unclosed tags, HTML entities, upper case.
        {"<a href=\"http://h/vozoz/norvane?NVF=6&UN=u&DC=0001\"><img src=\"t.png\"></a>",
         "http://h/vozoz/norvane?NVF=6&UN=u&DC=0001"},
        {"&nbsp;<A HREF=\"t.jpg?a=1&lang=ja\"><IMG SRC=t.png></A>", "t.jpg?a=1&lang=ja"},
        {"<table><tr><td>A&nbsp;1<td>B&amp;2</table>", "A\xC2\xA0"
                                                       "1\nB&2\n"},
        {"<table><tr><td><b>x</b></td><td>y<br>z</td></tr></table>", "x\nyz\n"},
        {"<p>text<table><tr><td>cell</td></tr>", "cell\n"},
        {"<table><tr><td>outer<table><tr><td>inner</td></tr></table> end</td></tr></table>", "outer end\ninner\n"},
        {"<table><tr><td>\xE6\x97\xA5\xE6\x9C\xAC&nbsp;\xE2\x91\xA0</table>", "\xE6\x97\xA5\xE6\x9C\xAC\xC2\xA0\xE2\x91\xA0\n"},
    };
    // Each case reports its own fragment when it fails.
    for (const auto& c : cases) EXPECT_EQ(AnalyzeDescription(c.fragment), c.expected) << c.fragment;
}

TEST(Description, TagSoupStillGivesTheDocumentAndItsActions)
{
    // The description exactly as a machine escaped it into its feed.
    const std::string soup = "&lt;a href=\"http://127.0.0.1/vozoz/norvane?NVF=6&amp;UN=alice&amp;DC=0007\"&gt;"
                             "&lt;img src=\"t.png\"&gt;&amp;nbsp;&lt;/a&gt;";
    // The XML parser first undoes the &lt; escapes, and the resulting text is then analyzed as
    // HTML tag soup with a bare &nbsp; and an unclosed img.
    const auto feed = AnalyzeRSSFeed()(ParsedText(
        Feed("<item><title>x</title><description view=\"0\" type=\"0\">" + soup +
             "</description><category id=\"1\" type=\"0\" notice=\"3\">c</category><guid>0007</guid><pubDate>" + kPub +
             "</pubDate></item>")));
    ASSERT_EQ(feed->GetItemList().size(), 1u);
    const auto event = ToEventProperty(feed->GetItemList()[0]);
    EXPECT_EQ(event.GetThumbNailURL(), std::wstring(L"http://127.0.0.1/vozoz/norvane?NVF=6&UN=alice&DC=0007"));
    // The document ID is taken from the guid, and the thumbnail address from the description's
    // link.
    EXPECT_EQ(event.GetDocID(), std::wstring(L"0007"));
}

TEST(ItemIdentity, NoticesByDateOthersByGuidNeverOneForTheOther)
{
    const char* later = "Tue, 10 Jun 2008 04:00:06 +0900";
    struct Case {
        const char* name;
        RSS::Item remembered, item;
        bool same;
    } cases[] = {
        {"notice after a scan in the same second", Make("0007", kPub, "-1"), Make("N1", kPub, "1"), false},
        {"notice after a scan, same guid and second", Make("0007", kPub, "-1"), Make("0007", kPub, "1"), false},
        {"scan after a notice in the same second", Make("N1", kPub, "1"), Make("0008", kPub, "-1"), false},
        {"scan after a notice, same guid and second", Make("0008", kPub, "1"), Make("0008", kPub, "0"), false},
        {"notice after a notice, a second later", Make("N1", kPub, "1"), Make("N2", later, "1"), false},
        {"identical notices", Make("N1", kPub, "1"), Make("N1", kPub, "1"), true},
        {"a notice known by its time, not its guid", Make("N1", kPub, "1"), Make("N9", kPub, "1"), true},
        {"identical scans", Make("0007", kPub, "-1"), Make("0007", kPub, "-1"), true},
        {"a scan known by its guid, not its time", Make("0007", kPub, "-1"), Make("0007", later, "0"), true},
        {"two scans in the same second", Make("0007", kPub, "-1"), Make("0008", kPub, "-1"), false},
    };
    // Each case reports its name when IsSameItem disagrees.
    for (const auto& c : cases) EXPECT_EQ(IsSameItem(c.remembered, c.item), c.same) << c.name;
}

TEST(ItemIdentity, ItemsAfterThePreviousFeedsLastItem)
{
    // All items published in the same second; "!" marks a notice.
    auto feedOf = [](std::initializer_list<std::string> guids) {
        RSS::RSSFeed feed;
        for (const std::string& guid : guids)
            feed.GetItemList().push_back(guid[0] == '!' ? Make(guid.substr(1), kPub, "1") : Make(guid, kPub, "0"));
        return feed;
    };
    struct Case {
        RSS::RSSFeed previous, current;
        std::ptrdiff_t expected;
    } cases[] = {
        {feedOf({}), feedOf({"a", "b"}), 0},
        {feedOf({"a", "b"}), feedOf({"a", "b", "c", "d"}), 2},
        {feedOf({"a", "b"}), feedOf({"b", "c"}), 1},
        {feedOf({"a", "b"}), feedOf({"a", "b"}), 2},
        {feedOf({"a", "b"}), feedOf({"x", "y"}), 0},       // not found: everything is new
        {feedOf({"b"}), feedOf({"b", "c", "b", "d"}), 3},  // searched from the end
        {feedOf({"a"}), feedOf({"a", "!n"}), 1},           // the notice after the scan is new
        {feedOf({"!n"}), feedOf({"!n", "b"}), 1},          // and the scan after the notice
    };
    for (const auto& c : cases) {
        const auto& items = c.current.GetItemList();
        // The iterator's distance from begin is the index of the first new item.
        EXPECT_EQ(ItemsAfter(c.previous, c.current) - items.begin(), c.expected);
    }
}

TEST(ItemMapping, DocumentsDetailListsAndNotices)
{
    const auto feed = AnalyzeRSSFeed()(ParsedFixture("feed.xml"));
    const auto& items = feed->GetItemList();

    const auto scan = ToEventProperty(items[0]);
    EXPECT_EQ(scan.GetCategory(), L"Scan");
    EXPECT_EQ(scan.GetInfo(), L"Scan from the second floor");
    EXPECT_EQ(scan.GetThumbNailURL(), std::wstring(L"http://127.0.0.1/vozoz/norvane?NVF=6&DC=0001"));
    EXPECT_EQ(scan.GetDocID(), std::wstring(L"doc-0001"));
    EXPECT_EQ(scan.GetVoiceURL(), std::wstring(L"http://127.0.0.1/vozoz/voice/0001.wav"));
    // An optional that is empty: a scan has no detail list.
    EXPECT_FALSE(scan.GetDetailList());
    EXPECT_EQ(scan.GetCategorynotice(), L"3");
    EXPECT_EQ(scan.GetTime().GetText(), items[0].pub);
    // The notify date is empty in the fixture, so it takes the publication text, the same as the
    // event time.
    EXPECT_EQ(scan.GetNotifyDate().GetText(), items[0].pub);

    const auto list = ToEventProperty(items[1]);
    EXPECT_EQ(list.GetDetailList(), std::wstring(L"A1\nB2\n"));
    EXPECT_FALSE(list.GetThumbNailURL());
    EXPECT_FALSE(list.GetDocID());
    EXPECT_FALSE(list.GetVoiceURL());
    EXPECT_EQ(list.GetNotify(), std::wstring(L"-1"));

    const auto notice = ToEventProperty(items[2]);
    EXPECT_FALSE(notice.GetThumbNailURL());  // empty description
    EXPECT_FALSE(notice.GetDocID());
    EXPECT_FALSE(notice.GetVoiceURL());      // wav type, but no address
    EXPECT_EQ(notice.GetContent(), std::wstring(L"Pay the toner bill"));
    EXPECT_EQ(notice.GetNotifyId(), std::wstring(L"15"));
    // The notice date parses to a structured time whose day is 11.
    EXPECT_EQ(notice.GetNotifyDate().GetDay(), 11);

    // A detail list even when empty; a description is a list only for type 1 and view 1.
    RSS::Item item = items[1];
    item.description.clear();
    EXPECT_EQ(ToEventProperty(item).GetDetailList(), std::wstring());
    // With view set to "0", the same description becomes the thumbnail address instead of a detail
    // list.
    item.descriptionview = "0";
    item.description = "A1\n";
    EXPECT_FALSE(ToEventProperty(item).GetDetailList());
    EXPECT_EQ(ToEventProperty(item).GetThumbNailURL(), std::wstring(L"A1\n"));

    item.notifydate = "tomorrow";
    // ToEventProperty throws on a notify date that is not a time, while AnalyzeRSSFeed reports
    // such an item as left out and keeps the rest.
    EXPECT_THROW(ToEventProperty(item), RSS::InvalidTimeString);
}
