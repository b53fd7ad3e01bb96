// The client against a machine that writes as machines in offices do: Windows-31J text
// under Shift_JIS-family labels, tag-soup descriptions, channel elements after the items.

#include "MonitoredEntry/EventProperty.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/MemoryImage.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/RSSAnalysis.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/Text.hpp"

#include "QuillhavenSim/Machine.hpp"
#include "TempDir.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

using MonitoredEntry::MFP;
using MonitoredEntry::Password;
using MonitoredEntry::User;

namespace {

const HTTP::Timeout kQuick{3000, 0, 3000, 3000};
const std::string kTakahashi = "\xE9\xAB\x99\xE6\xA9\x8B\xE2\x91\xA0"; // 髙橋①
const std::string kYamasaki = "\xEF\xA8\x91\xE5\xB1\xB1\xE3\x88\xB1";  // 﨑山㈱

// Every character of the Windows-31J extension rows, in UTF-8.
std::string ExtensionCharacters()
{
    // Each fixture line that is neither blank nor starting with '#' contributes only the text
    // after its last space; a line with no space at all gives rfind npos, and npos + 1 wraps to 0,
    // so the whole line is taken.
    std::istringstream fixture(ReadFile(std::string(QH_FIXTURES) + "windows31j_rows.txt"));
    std::string all;
    for (std::string line; std::getline(fixture, line);) {
        if (line.empty() || line[0] == '#') continue;
        all += line.substr(line.rfind(' ') + 1);
    }
    return all;
}

MFP Address(const QuillhavenSim::Machine& machine)
{
    // The final false keeps these tests on plain HTTP, so no certificate handling is involved.
    return MFP(boost::none, L"127.0.0.1", int(machine.HttpPort()), int(machine.HttpsPort()), false);
}

} // namespace

TEST(FieldTextMachine, Windows31JTextArrivesAsTheMachineWroteIt)
{
    const std::string title = ExtensionCharacters();
    // More than 2000 bytes of UTF-8 shows the fixture was found and read, not an empty or
    // truncated file that would make every comparison below pass trivially.
    ASSERT_GT(title.size(), 2000u);
    // Each label gets a fresh machine and server, so no state from an earlier label's decoding
    // carries into the next.
    for (const char* label : {"Shift_JIS", "SJIS", "MS_Kanji", "x-sjis"}) {
        QuillhavenSim::Options options;
        options.fieldText.windows31jLabel = label;
        QuillhavenSim::Machine machine(options);
        machine.AddUser(kTakahashi, "secret", kYamasaki);
        machine.AddUser("bob", "hunter2", "Bob");
        QuillhavenServer server(Address(machine));

        // The user list and user info keep the names exactly as the machine reports them.
        const auto users = server.GetUserList(kQuick);
        ASSERT_EQ(users->size(), 2u) << label;
        const auto takahashi =
            std::find_if(users->begin(), users->end(), [](const QH::User& u) { return u.userName == kTakahashi; });
        ASSERT_NE(takahashi, users->end()) << label;
        EXPECT_EQ(takahashi->displayName, kYamasaki) << label;
        // The account is built from the name as the client decoded it, so GetUserInfo only
        // succeeds if that name round-trips back to the machine unchanged.
        const User account(boost::none, Text::Widen(takahashi->userName), Password(L"secret"));
        EXPECT_EQ(server.GetUserInfo(account, kQuick)->displayName, kYamasaki) << label;

        // A feed item holding every extension character becomes an event with exactly that text.
        const std::wstring location = server.SubscribeToRSSFeed(61010, account, kQuick);
        machine.PublishScan(kTakahashi, QuillhavenSim::DocumentFormat::Pdf, title);
        machine.PublishNotice(kTakahashi, "\xE2\x91\xA0\xE9\xAB\x99", "0"); // ①髙
        const auto feed = server.GetRSSFeed(account, location);
        ASSERT_EQ(feed->GetItemList().size(), 2u) << label;
        // Item order follows publishing order: index 0 is the scan, whose info must equal the
        // whole extension text widened, and index 1 is the notice.
        EXPECT_EQ(QH::ToEventProperty(feed->GetItemList()[0]).GetInfo(), Text::Widen(title)) << label;
        EXPECT_EQ(QH::ToEventProperty(feed->GetItemList()[1]).GetContent(), std::wstring(L"\u2460\u9AD9")) << label;
        // The channel title embeds the display name, so the feed's own header text goes through
        // the same decoding as the items.
        EXPECT_EQ(feed->GetTitle(), "Quillhaven Sim - " + kYamasaki) << label;
    }
}

TEST(FieldTextMachine, TagSoupDescriptionsKeepThumbnailCodeAndActions)
{
    QuillhavenSim::Options options;
    options.fieldText.htmlDescriptions = true;
    options.fieldText.trailingChannelElements = true;
    QuillhavenSim::Machine machine(options);
    machine.AddUser("alice", "secret", "Alice");
    QuillhavenServer server(Address(machine));
    const User alice(boost::none, L"alice", Password(L"secret"));
    const std::wstring location = server.SubscribeToRSSFeed(61010, alice, kQuick);
    const std::string code = machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Jpeg);
    machine.PublishDetailList("alice", "list", {"a&b", "line 2"});

    // Stderr is captured around the read alone, so only messages from parsing this tag-soup feed
    // are compared against empty.
    testing::internal::CaptureStderr();
    const auto feed = server.GetRSSFeed(alice, location);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing left out
    // Two items were published; the ttl written after them must not turn into a third item or
    // break the item list.
    ASSERT_EQ(feed->GetItemList().size(), 2u);             // the trailing ttl is no item
    EXPECT_FALSE(feed->GetDate().empty());

    const auto scan = QH::ToEventProperty(feed->GetItemList()[0]);
    ASSERT_TRUE(scan.GetThumbNailURL());
    ASSERT_TRUE(scan.GetDocID());
    EXPECT_EQ(*scan.GetDocID(), Text::Widen(code));
    // The wide string holds a bare '&', so any entity escaping in the description must already be
    // decoded when the thumbnail URL is extracted.
    EXPECT_NE(scan.GetThumbNailURL()->find(L"&UN=alice&DC=" + Text::Widen(code)), std::wstring::npos);
    // The document actions work from what the description gave.
    EXPECT_FALSE(server.GetThumbnail(*scan.GetThumbNailURL(), alice)->GetBytes().empty());
    server.PrintDocument(alice, *scan.GetDocID(), kQuick);
    EXPECT_EQ(machine.PrintedDocuments(), std::vector<std::string>{code});

    const auto list = QH::ToEventProperty(feed->GetItemList()[1]);
    // Each detail entry ends with its own newline, including the last, and the "&" arrives
    // decoded.
    EXPECT_EQ(list.GetDetailList(), std::wstring(L"a&b\nline 2\n"));
}
