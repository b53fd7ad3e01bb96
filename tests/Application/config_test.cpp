/*
 * Tests the settings file that Config loads. They cover the first write of every key at its
 * default, rewriting an incomplete file with a backup, and refusing broken files without touching
 * them. They also check the per-request timeout table, the notification style, and the lenient
 * readers of numbers and switches. The Settings fixture gives each test a temporary folder and a
 * Config on a file inside it. Files are edited by text replacement and then reloaded through a
 * fresh Config.
 */
#include "Settings/Config.hpp"
#include "Utility/Limits.hpp"

#include "TempDir.hpp"

#include <boost/algorithm/string.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// Splits on newlines only and drops the empty piece after a final newline, so a file ending in
// "\n" counts one line per key.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    boost::split(result, text, boost::is_any_of("\n"));
    if (!result.empty() && result.back().empty()) result.pop_back();
    return result;
}

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Applies the replacements in order, each to every occurrence. A pattern that does not occur
// changes nothing.
std::string replaced(std::string content, const Replacements& replacements)
{
    for (const auto& [from, to] : replacements) boost::replace_all(content, from, to);
    return content;
}

class Settings : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "Travenor" / "Norvane4" / "config.dat";
    fs::path backup = dir / "Travenor" / "Norvane4" / "config.bak";
    // Members initialise in declaration order, so the folder exists before the paths and the
    // Config built from file.
    Config config{file.string()};
};

TEST_F(Settings, FirstLoadWritesEveryKeyAtItsDefaultSorted)
{
    config.Load();
    const auto written = lines(ReadFile(file));
    // There are 59 keys, one line each, sorted as whole lines.
    ASSERT_EQ(written.size(), 59u);
    EXPECT_EQ(written.front(), "DETECTED_EVENT_QUEUE_SIZE = 200");
    EXPECT_EQ(written[1], "ENTRY_DEFAULT_ENABLE_DELETE_MSG = 1");
    EXPECT_EQ(written[2], "ENTRY_DEFAULT_ENABLE_EVENT_READ = 0");
    EXPECT_EQ(written[3], "ENTRY_DEFAULT_ENABLE_MONITORING = 1");
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_NE(std::find(written.begin(), written.end(), "VERSION = 1.00"), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), "POPUP_EVENT_ERASE_INTERVAL_MS_MAX = 100000000"), written.end());
    // A fresh file has nothing to keep, so no backup is made.
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::owner_all) << "the folder is the person's alone";

    // These are the same numbers as the Limits::Values defaults.
    EXPECT_EQ(config.Port(), 61010);
    EXPECT_EQ(config.EntryMax(), 3);
    EXPECT_EQ(config.SubscriptionWaitLimitMs(), 180000);
    EXPECT_TRUE(config.checkConnectNewEntry());
    EXPECT_EQ(boost::numeric::upper(config.checkIntervalRange()), 3600000);
    const auto& d = config.entryDefaults();
    EXPECT_TRUE(d.monitoring);
    EXPECT_EQ(d.http, 80);
    EXPECT_EQ(d.https, 443);
    EXPECT_FALSE(d.ssl);
    EXPECT_EQ(d.eraseTimeMs, 10000);
    EXPECT_TRUE(d.deleteMsg);
}

TEST_F(Settings, FileWithOnlyTheVersionIsRewrittenWithDefaultsAndBackup)
{
    // Uses a CRLF line end. The backup must hold the old bytes exactly, and no temporary file may
    // remain after the rewrite.
    WriteFile(file, "VERSION = 1.00\r\n");
    config.Load();
    EXPECT_EQ(ReadFile(backup), "VERSION = 1.00\r\n");
    EXPECT_EQ(lines(ReadFile(file)).size(), 59u);
    EXPECT_FALSE(fs::exists(file.parent_path() / "config.tmp"));
}

TEST_F(Settings, MissingKeyIsFilledInAndTheOtherValuesKept)
{
    config.Load();
    // Drops ENTRY_MAX with its newline and changes two values, so the reload must add a key and
    // keep the edited ones.
    const auto content = replaced(
        ReadFile(file), {{"ENTRY_MAX = 3\n", ""}, {"PORT = 61010", "PORT = 61011"}, {"HTTP_RETRY = 1", "HTTP_RETRY = 2"}});
    WriteFile(file, content);

    Config reloaded(file.string());
    reloaded.Load();
    EXPECT_EQ(ReadFile(backup), content);
    const auto rewritten = ReadFile(file);
    EXPECT_NE(rewritten.find("ENTRY_MAX = 3\n"), std::string::npos);
    EXPECT_NE(rewritten.find("PORT = 61011\n"), std::string::npos);
    EXPECT_EQ(reloaded.Port(), 61011);
    // The wait limit's own key was not edited, yet it comes out at 360000 rather than the 180000
    // default.
    EXPECT_EQ(reloaded.SubscriptionWaitLimitMs(), 360000);

    // Copies the values into Limits and the request table. The last line restores the Limits
    // defaults so later tests see them.
    reloaded.MakeProcessWideCopy();
    EXPECT_EQ(Limits::Current().listenPort, 61011);
    EXPECT_EQ(Limits::Current().subscriptionWaitLimitMs, 360000);
    EXPECT_EQ(QH::Config::CurrentRecord(QH::Request::Subscribe).retry, 2);
    Limits::Set(Limits::Values{});
}

TEST_F(Settings, FailuresLeaveTheFileAsItWas)
{
    // Each case breaks the good file once: an interval minimum above its maximum, a key without a
    // value, an unknown version, or a line without "=".
    const Replacements cases = {
        {"REGULAR_CHECK_INTERVAL_MS_MIN = 60000", "REGULAR_CHECK_INTERVAL_MS_MIN = 3600001"},
        {"POPUP_EVENT_ERASE_INTERVAL_MS_MIN = 0", "POPUP_EVENT_ERASE_INTERVAL_MS_MIN = 100000001"},
        {"ENTRY_MAX = 3", "ENTRY_MAX ="},
        {"VERSION = 1.00", "VERSION = 2.00"},
        {"PORT = 61010", "PORT 61010"},
    };
    config.Load();
    const auto good = ReadFile(file);
    for (const auto& c : cases) {
        const auto content = replaced(good, {c});
        WriteFile(file, content);
        Config broken(file.string());
        EXPECT_ANY_THROW(broken.Load()) << c.second;
        // A failed load neither rewrites nor backs up the file.
        EXPECT_EQ(ReadFile(file), content) << c.second;
        EXPECT_FALSE(fs::exists(backup)) << c.second;
    }
}

TEST_F(Settings, EmptyIntervalIsReportedInTheIntervalLibrarysWords)
{
    WriteFile(file, "VERSION = 1.00\nREGULAR_CHECK_INTERVAL_MS_MIN = 3600001\n");
    try {
        config.Load();
        FAIL();
    } catch (const std::runtime_error& e) {
        // The text comes from Boost's interval check for a minimum above its maximum (3600001 >
        // 3600000) and passes through unchanged.
        EXPECT_STREQ(e.what(), "boost::interval: empty interval created");
    }
}

TEST_F(Settings, TimeoutTableTakesEachRequestsOwnKeys)
{
    config.Load();
    WriteFile(file, replaced(ReadFile(file), {{"QH_PRINT_SEND_TIMEOUT_MS = 30000", "QH_PRINT_SEND_TIMEOUT_MS = 1234"},
                                              {"HTTP_CONNECT_TIMEOUT_SUB_MS = 3000", "HTTP_CONNECT_TIMEOUT_SUB_MS = 777"},
                                              {"HTTP_RECV_TIMEOUT_MS = 30000", "HTTP_RECV_TIMEOUT_MS = 555"}}));
    Config edited(file.string());
    edited.Load();
    const auto& t = edited.timeouts();
    // The fields can be read from where each edit lands. 1234 is third for Print, 777 is first for
    // CancelDownloadImage, and 555 is fourth for General. Print keeps a 30000 receive time, so it
    // does not read HTTP_RECV_TIMEOUT_MS. Delete keeps every default.
    EXPECT_EQ(t[QH::Request::Print], (HTTP::Timeout{30000, 1, 1234, 30000}));
    EXPECT_EQ(t[QH::Request::CancelDownloadImage], (HTTP::Timeout{777, 1, 3000, 3000}));
    EXPECT_EQ(t[QH::Request::General], (HTTP::Timeout{30000, 1, 30000, 555}));
    EXPECT_EQ(t[QH::Request::Delete], (HTTP::Timeout{30000, 1, 30000, 30000}));
}

TEST_F(Settings, NotificationStyleIsReadCheckedAndKeptWhenThePersonChangesIt)
{
    config.Load();
    EXPECT_EQ(config.NotificationStyle(), 0) << "the desktop chooses unless the person did";
    std::string previous = "0";
    // Each pass replaces the previous pass's text, so the file always holds one value. Values 1 to
    // 3 are kept, and a comment after the number is ignored. 4, -1 or a word fall back to 0.
    for (const auto& [text, style] : std::vector<std::pair<std::string, int>>{
             {"2", 2}, {"3", 3}, {"1 # popups", 1}, {"4", 0}, {"-1", 0}, {"both", 0}}) {
        WriteFile(file, replaced(ReadFile(file), {{"UI_NOTIFICATION_STYLE = " + previous + "\n",
                                                   "UI_NOTIFICATION_STYLE = " + text + "\n"}}));
        previous = text;
        Config edited(file.string());
        edited.Load();
        EXPECT_EQ(edited.NotificationStyle(), style) << text;
    }

    // A file of an earlier version lacks the key: it gets its default, the rest stays.
    WriteFile(file, replaced(ReadFile(file), {{"UI_NOTIFICATION_STYLE = both\n", ""}}));
    Config older(file.string());
    older.Load();
    EXPECT_EQ(older.NotificationStyle(), 0);
    EXPECT_NE(ReadFile(file).find("UI_NOTIFICATION_STYLE = 0\n"), std::string::npos);

    // The setter writes the file at once, with no further call, and the line count stays 59.
    older.SetNotificationStyle(3);
    Config reloaded(file.string());
    reloaded.Load();
    EXPECT_EQ(reloaded.NotificationStyle(), 3) << "the person's choice is written at once";
    EXPECT_EQ(lines(ReadFile(file)).size(), 59u);
}

TEST(SettingsValues, NumbersAndSwitchesAreReadLeniently)
{
    struct IntCase {
        const char* text;
        int expected;
    };
    // Leading spaces and a sign are accepted and trailing text is ignored. No digits, or a value
    // outside int, give the fallback. "0x10" reads only its leading 0.
    for (const auto& c : std::vector<IntCase>{{"30000abc", 30000},
                                              {"  42", 42},
                                              {"-5", -5},
                                              {"+7", 7},
                                              {"abc", 99},
                                              {"", 99},
                                              {"99999999999", 99},
                                              {"0x10", 0}})
        EXPECT_EQ(ReadConfigInt(c.text, 99), c.expected) << c.text;

    EXPECT_TRUE(ReadConfigBool("1", false));
    EXPECT_FALSE(ReadConfigBool("0", true));
    EXPECT_TRUE(ReadConfigBool("1 trailing", false));
    // "2" counts as on. For "yes" the result is false, the same as the fallback given.
    EXPECT_TRUE(ReadConfigBool("2", true));
    EXPECT_FALSE(ReadConfigBool("yes", false));
}

}  // namespace
