/*
 * Checks DataFile's saving and loading of an EntryManager store against fixture files. It covers
 * the byte layout, round trips, the `.bak` and `.unreadable` copies with mode 0600, and the older
 * form that only the startup load accepts. Damaged and forged archives must fail without replacing
 * the caller's manager. A global environment first rewrites three tunables in an isolated
 * configuration, so the defaults the older form takes can be told from built-in ones. Helpers
 * compare files element by element, read permission bits, and measure the rise in peak memory
 * around a load.
 */
#include "Fixtures.hpp"

#include "Settings/Config.hpp"
#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "MonitoredEntry/StoredCounts.hpp"
#include "TempDir.hpp"

#include <ostrel/exception.hpp>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <locale>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace MonitoredEntry;
namespace fs = boost::filesystem;

namespace {

// The older form takes its defaults from the tunables: give them values of their own.
class SettingsEnvironment : public ::testing::Environment {
public:
    // `(^|\n)` anchors each key at a line start, and `$1` puts back the newline it consumed. The
    // first Load finds the settings file, and the second reads the rewritten values. The ASSERT
    // proves that the rewrite took hold before any test relies on 4321.
    void SetUp() override
    {
        environment_ = std::make_unique<IsolatedEnvironment>();
        ::Config& settings = ::Config::Instance();
        settings.Load();
        std::string text = ReadFile(settings.Path());
        const std::pair<const char*, const char*> values[] = {
            {"POPUP_EVENT_ERASE_INTERVAL_MS", "4321"},
            {"ENTRY_DEFAULT_ENABLE_EVENT_READ", "1"},
            {"ENTRY_DEFAULT_ENABLE_DELETE_MSG", "0"},
        };
        for (const auto& [key, value] : values)
            text = std::regex_replace(text, std::regex(std::string("(^|\n)") + key + " *=[^\n]*"),
                                      std::string("$1") + key + " = " + value);
        WriteFile(settings.Path(), text);
        settings.Load();
        ASSERT_EQ(settings.PopupEventEraseIntervalMs(), 4321);
    }
    void TearDown() override { environment_.reset(); }

private:
    std::unique_ptr<IsolatedEnvironment> environment_;
};
// The pointer exists only so registration runs during static initialisation; googletest owns and
// deletes the environment.
const auto* const settingsEnvironment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

fs::path Fixture(const std::string& name) { return fs::path(NORVANE_FIXTURE_DIR) / name; }

// The file as a sequence of tags and texts; white space between elements is layout only.
std::vector<std::string> Elements(const std::string& xml)
{
    std::vector<std::string> elements;
    static const std::regex token("<[^>]*>|[^<]+");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token); it != std::sregex_iterator(); ++it) {
        const std::string text = it->str();
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) elements.push_back(text);
    }
    return elements;
}

void ExpectSameElements(const std::string& actual, const std::string& expected)
{
    const auto a = Elements(actual);
    const auto e = Elements(expected);
    // Asserting element by element names the index of the first difference instead of dumping two
    // whole files. The ASSERT returns only from this helper, so the size check below is skipped
    // after a mismatch.
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i], e[i]) << "element " << i << " differs";
    EXPECT_EQ(a.size(), e.size());
}

unsigned Mode(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    // Only the permission bits. A file that cannot be stat'ed gives 0, so a missing file fails the
    // 0600 checks instead of passing them.
    return st.st_mode & 0777;
}

std::size_t Count(const std::shared_ptr<EntryManager>& manager)
{
    // The manager is locked like a mutex, and its database is read under that lock.
    std::lock_guard lock(*manager);
    return manager->GetDB().Count();
}

class DataFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "data.dat";
};

TEST_F(DataFileTest, ExampleStoreIsWrittenInTheStoredLayout)
{
    EntryManager manager;
    TestData::FillExampleStore(manager);
    DataFile::Save(manager, file);

    const std::string written = ReadFile(file);
    ExpectSameElements(written, ReadFile(Fixture("golden.dat")));
    // Element equality comes first so a failure points at the element; then equality to the byte,
    // whitespace included.
    EXPECT_EQ(written, ReadFile(Fixture("golden.dat")));  // the archive's own layout, to the byte
    // 23 is the length of "</boost_serialization>" (22) plus its newline.
    EXPECT_EQ(written.substr(written.size() - 23), "</boost_serialization>\n");
    EXPECT_EQ(Mode(file), 0600u);
    // A save that finished leaves no temporary file beside the data file.
    EXPECT_FALSE(fs::exists(dir / "data.dat.tmp"));
}

TEST_F(DataFileTest, StoredLayoutLoadsWithEveryMember)
{
    // The fixture without an end tag must load to the same store and be written back with the end
    // tag restored.
    for (const char* name : {"golden.dat", "no-end-tag.dat"}) {
        SCOPED_TRACE(name);
        fs::copy_file(Fixture(name), file, fs::copy_option::overwrite_if_exists);
        std::shared_ptr<EntryManager> manager;
        DataFile::Load(manager, file);
        ASSERT_TRUE(manager);
        {
            std::lock_guard lock(*manager);
            const EntryDB& db = manager->GetDB();
            ASSERT_EQ(db.Count(), 1u);
            EXPECT_EQ(db.GetNextID(), ID(1));
            const Entry& entry = db.GetEntry(ID(0));
            const EntryProperty& p = entry.GetProperty();
            EXPECT_TRUE(p.GetMonitoring());
            EXPECT_EQ(p.GetMFP(), MFP(std::wstring(L"複合機 A"), L"192.168.0.10", 80, 443, false));
            EXPECT_EQ(p.GetUser(), User(std::wstring(L"山田 太郎"), L"yamada", TestData::StoredPassword()));
            EXPECT_EQ(p.GetUser().GetPassword().GetPlainText(), L"pw");
            EXPECT_EQ(p.GetConfig(), MonitoredEntry::Config(200, 1800000, true, false, false, 10000, false, true, 1));
            const auto& events = entry.ReadEventLog().GetEventList();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(events[0].GetRead());
            const EventProperty& e = events[0].GetProperty();
            EXPECT_EQ(e.GetInfo(), L"資料 <A&B>");
            EXPECT_TRUE(e.GetThumbNailURL() == boost::optional<std::wstring>(L"/thumb?id=1&size=s"));
            EXPECT_TRUE(e.GetDetailList() == boost::optional<std::wstring>(L"A1\nB2\n"));
            EXPECT_EQ(e.GetCategorytype(), "1");
            EXPECT_EQ(e.GetTime().GetText(), "Tue, 10 Jun 2008 04:00:05 +0900");
            EXPECT_EQ(e.GetNotifyDate().GetText(), "Tue, 10 Jun 2008 04:00:00 +0900");
            EXPECT_EQ(entry.ReadEventLog().GetMax(), 200);
            ASSERT_TRUE(entry.GetLatestRSSFeed());
            EXPECT_EQ(entry.GetLatestRSSFeed()->GetTitle(), "山田 太郎");
            ASSERT_EQ(entry.GetLatestRSSFeed()->GetItemList().size(), 1u);
            EXPECT_EQ(entry.GetLatestRSSFeed()->GetItemList()[0].description, "/thumb?id=1&size=s");
        }
        // What was read is written back unchanged, end tag included.
        DataFile::Save(*manager, dir / "again.dat");
        EXPECT_EQ(ReadFile(dir / "again.dat"), ReadFile(Fixture("golden.dat")));
        // Loading first copies the source file byte for byte to `data.dat.bak`, and the copy gets
        // owner-only permissions.
        EXPECT_EQ(ReadFile(dir / "data.dat.bak"), ReadFile(Fixture(name)));
        EXPECT_EQ(Mode(dir / "data.dat.bak"), 0600u);
    }
}

TEST_F(DataFileTest, OlderFormLoadsOnTheRetryWithTheTunables)
{
    fs::copy_file(Fixture("old-form.dat"), file);
    std::shared_ptr<EntryManager> manager;
    // A plain Load refuses the older form and leaves the manager empty, but raises a flag that the
    // startup load uses to retry.
    EXPECT_ANY_THROW(DataFile::Load(manager, file));
    EXPECT_TRUE(DataFile::OldFormPending());
    EXPECT_FALSE(manager);

    EXPECT_EQ(DataFile::LoadAtStartup(manager, file), DataFile::StartupLoad::LoadedOldForm);
    EXPECT_FALSE(DataFile::OldFormPending());
    ASSERT_TRUE(manager);
    {
        std::lock_guard lock(*manager);
        ASSERT_EQ(manager->GetDB().Count(), 2u);
        // 4321 and the two flags come from the tunables written by SettingsEnvironment, not from
        // the file.
        EXPECT_EQ(manager->GetDB().GetEntry(ID(0)).GetProperty().GetConfig(),
                  MonitoredEntry::Config(200, 1800000, true, false, false, 4321, true, false, 1));
        EXPECT_EQ(manager->GetDB().GetEntry(ID(1)).GetProperty().GetConfig(),
                  MonitoredEntry::Config(50, 60000, false, true, false, 4321, true, false, 0));
        EXPECT_FALSE(manager->GetDB().GetEntry(ID(1)).GetLatestRSSFeed());
    }
    // A file read on the retry is not moved aside as unreadable.
    EXPECT_FALSE(fs::exists(dir / "data.dat.unreadable"));
    // The next save writes the current form, which loads on the first attempt.
    DataFile::Save(*manager, file);
    EXPECT_EQ(DataFile::LoadAtStartup(manager, file), DataFile::StartupLoad::Loaded);
}

TEST(DefaultEntryProperty, IsBuiltFromTheLoadedSettings)
{
    const EntryProperty& p = ::Config::Instance().defaultEntryProperty();
    EXPECT_EQ(p.GetConfig().GetEraseTime(), 4321);
    EXPECT_TRUE(p.GetConfig().GetEventRead());
    EXPECT_FALSE(p.GetConfig().GetDeleteMsg());
    EXPECT_TRUE(p.GetMFP().GetHTTPS() == boost::optional<int>(443));
    // GetDefaultEntryProperty returns the very object the settings hold, not a copy.
    EXPECT_EQ(&GetDefaultEntryProperty(), &p);
}

TEST_F(DataFileTest, EmptyStoreRoundTrip)
{
    auto manager = std::make_shared<EntryManager>();
    {
        EntryManager::Transaction t(*manager);
        t.Append(TestData::Property(L"a"));
        t.Append(TestData::Property(L"b"));
        // Both entries are erased, yet the next ID stays 2 after the round trip: IDs are not
        // handed out again.
        t.Erase(ID(0));
        t.Erase(ID(1));
        t.Commit();
    }
    DataFile::Save(*manager, file);
    const std::string text = ReadFile(file);
    // An empty list still writes its count and item version, with no entry element after them.
    EXPECT_NE(text.find("<count>0</count>\n\t\t\t<item_version>1</item_version>\n\t\t</EntryList>"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("<item"), text.find("<item_version>"));  // no entry element at all
    EXPECT_EQ(text.find("class_id=\"4\""), std::string::npos);

    std::shared_ptr<EntryManager> loaded;
    DataFile::Load(loaded, file);
    std::lock_guard lock(*loaded);
    EXPECT_EQ(loaded->GetDB().Count(), 0u);
    EXPECT_EQ(loaded->GetDB().GetNextID(), ID(2));
}

TEST_F(DataFileTest, FullStoreRoundTrip)
{
    EntryManager manager;
    TestData::FillExampleStore(manager);
    {
        EntryManager::Transaction t(manager);
        auto property = TestData::Property(L"second", false, 3);
        auto user = property.GetUser();
        user.SetPassword(Password(L"secret"));
        property.SetUser(user);
        auto config = property.GetConfig();
        // The thumbnail flag, the subscription state and the error flag are not written, so all
        // three come back at their defaults after the load.
        config.SetThumbnailHidden(true);  // not stored
        property.SetConfig(config);
        property.SetSubscriptionState(2);  // runtime only
        property.SetErrorFlag(1);
        const ID id = t.Append(property);
        auto entry = t.GetEntryCopy(id);
        EventLog log = entry->GetEventLog();
        for (int i = 0; i < 5; ++i) log.Append(TestData::MakeEvent(L"event " + std::to_wstring(i)));
        entry->SetEventLog(log);
        t.SetEntry(entry);
        t.Append(TestData::Property(L"third", true));
        t.Commit();
    }
    DataFile::Save(manager, file);
    // An entry whose feed is not set is written with `initialized` 0, and loads with no feed.
    EXPECT_NE(ReadFile(file).find("<LatestRSSFeed>\n\t\t\t\t\t\t<initialized>0</initialized>\n\t\t\t\t\t</LatestRSSFeed>"),
              std::string::npos);

    std::shared_ptr<EntryManager> loaded;
    DataFile::Load(loaded, file);
    DataFile::Save(*loaded, dir / "again.dat");
    // Writing what was read gives the same bytes, so nothing stored is lost or reordered in a
    // load.
    EXPECT_EQ(ReadFile(dir / "again.dat"), ReadFile(file));

    std::lock_guard lock(*loaded);
    const EntryDB& db = loaded->GetDB();
    ASSERT_EQ(db.Count(), 3u);
    const Entry& second = db.GetEntry(ID(1));
    EXPECT_EQ(second.GetProperty().GetUser().GetPassword().GetPlainText(), L"secret");
    EXPECT_FALSE(second.GetProperty().GetConfig().GetThumbnailHidden());
    EXPECT_EQ(second.GetProperty().GetSubscriptionState(), 0);
    EXPECT_EQ(second.GetProperty().GetErrorFlag(), 0);
    std::vector<long> ids;
    for (const auto& e : second.ReadEventLog().GetEventList()) ids.push_back(e.GetID().GetValue());
    // Five events were appended but only three are kept, IDs 2 to 4, while the log's next ID stays
    // at 5.
    EXPECT_EQ(ids, (std::vector<long>{2, 3, 4}));
    EXPECT_EQ(second.ReadEventLog().GetNextID(), ID(5));
    EXPECT_EQ(db.GetNextID(), ID(3));
}

// A `from` not found fails the test. Otherwise a fixture change could quietly turn a damaged case
// into the intact file.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(DataFileTest, DamagedFilesFailWithoutChangingAnything)
{
    const std::string golden = ReadFile(Fixture("golden.dat"));
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"truncated", golden.substr(0, golden.size() / 2)},
        {"not XML", "this is not a data file\n"},
        {"empty", ""},
        {"head only", golden.substr(0, golden.find("<Norvane"))},
        {"member missing", Replace(golden, "<SSL>0</SSL>", "")},
        {"members swapped", Replace(golden, "<LogMax>200</LogMax>\n\t\t\t\t\t\t\t<Interval>1800000</Interval>",
                                    "<Interval>1800000</Interval>\n\t\t\t\t\t\t\t<LogMax>200</LogMax>")},
        {"time that does not parse", Replace(golden, "<string>Tue, 10 Jun 2008 04:00:05 +0900</string>",
                                             "<string>yesterday</string>")},
        {"number that is not one", Replace(golden, "<Max>200</Max>", "<Max>many</Max>")},
        {"foreign signature", Replace(golden, "serialization::archive", "something::else")},
        {"newer library", Replace(golden, "version=\"5\">", "version=\"99\">")},
        // The archive library would read out of bounds with these.
        {"forged class number", Replace(golden, "<px class_id=\"5\"", "<px class_id=\"85\"")},
        {"forged object number", Replace(golden, "object_id=\"_2\"", "object_id=\"_7\"")},
        {"forged object number behind a line break",
         Replace(golden, " object_id=\"_2\"", "\n\t\tobject_id=\"_7\"")},
        {"object reference", Replace(golden, "<Time class_id_reference=\"17\" object_id=\"_3\">",
                                     "<Time class_id_reference=\"17\" object_id_reference=\"_2\">")},
        {"object number under another name", Replace(golden, "object_id=\"_3\"", "object_idx=\"_3\"")},
        // Without a number of its own the time takes the one before: the reader would
        // hand out the notice date a second time.
        {"object number left out", Replace(golden, " object_id=\"_3\"", " object_reference=\"_2\"")},
        {"reference to another class", Replace(golden, "class_id_reference=\"17\"", "class_id_reference=\"16\"")},
        {"reference to an unpointed class", Replace(golden, "class_id_reference=\"17\"", "class_id_reference=\"3\"")},
        // The reader would size a collection by these counts before reading an item.
        {"forged count", Replace(golden, "<count>1</count>", "<count>100000000</count>")},
        {"forged count with a blank in its tag", Replace(golden, "<count>1</count>", "<count >100000000</count>")},
        {"forged count with a blank in its end tag", Replace(golden, "<count>1</count>", "<count>100000000</count >")},
        {"forged count with attributes", Replace(golden, "<count>1</count>", "<count class_id=\"99\" a=\"b\">100000000</count>")},
        {"forged count under another start tag", Replace(golden, "<count>1</count>", "<x>100000000</count>")},
        {"forged count with a sign", Replace(golden, "<count>1</count>", "<count>+100000000</count>")},
        {"negative count", Replace(golden, "<count>1</count>", "<count>-1</count>")},
    };
    // For each case: the load throws, the caller's pointer is the same object, and the file itself
    // is untouched. The `.bak` copy already holds the damaged bytes, so the copy is made before
    // parsing. A damaged file is never taken for the older form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.content);
        auto previous = std::make_shared<EntryManager>();
        std::shared_ptr<EntryManager> manager = previous;
        EXPECT_ANY_THROW(DataFile::Load(manager, file));
        EXPECT_EQ(manager, previous);
        EXPECT_EQ(ReadFile(file), c.content);
        EXPECT_EQ(ReadFile(dir / "data.dat.bak"), c.content);
        EXPECT_FALSE(DataFile::OldFormPending());
    }
}

// A tag without an object number takes the number of the tag before it, which no scan
// of the text can tell from a new object: the reader would hand out an object built
// earlier (the notice date a second time, an event's half-built property, another
// entry's time) in place of a new one. Each object of a store in turn loses its number
// and its content; every such file is refused, and nothing is freed twice or left.
TEST_F(DataFileTest, AnObjectWithoutItsOwnNumberIsRefusedWhereverItIs)
{
    EntryManager store;
    TestData::FillExampleStore(store);
    {
        EntryManager::Transaction t(store);
        const ID id = t.Append(TestData::Property(L"second", false, 3));
        auto entry = t.GetEntryCopy(id);
        EventLog log = entry->GetEventLog();
        for (int i = 0; i < 2; ++i) log.Append(TestData::MakeEvent(L"event " + std::to_wstring(i)));
        entry->SetEventLog(log);
        t.SetEntry(entry);
        t.Commit();
    }
    DataFile::Save(store, file);
    const std::string saved = ReadFile(file);
    const std::regex number(" object_id=\"_([0-9]+)\"");
    const auto numbered = std::distance(std::sregex_iterator(saved.begin(), saved.end(), number), std::sregex_iterator());
    // At least 8 numbered objects, so the loop reaches several kinds of object and not only the
    // first few.
    ASSERT_GE(numbered, 8);

    // Object 0 has no number before it to take: left out, it is simply the first.
    for (long k = 1; k < numbered; ++k) {
        SCOPED_TRACE("object " + std::to_string(k));
        const std::string attribute = " object_id=\"_" + std::to_string(k) + "\"";
        const std::size_t at = saved.find(attribute);
        // The tag's name runs from the '<' before the attribute to the first space; the content
        // ends at the matching closing tag.
        const std::size_t nameStart = saved.rfind('<', at) + 1;
        const std::string name = saved.substr(nameStart, saved.find(' ', nameStart) - nameStart);
        const std::size_t contentStart = saved.find('>', at) + 1;
        const std::size_t contentEnd = saved.find("</" + name + ">", contentStart);
        std::string forged =
            saved.substr(0, at) + saved.substr(at + attribute.size(), contentStart - at - attribute.size()) +
            saved.substr(contentEnd);
        // The numbers stay in sequence, as every file the program writes has them.
        std::string renumbered;
        long next = 0;
        auto last = forged.cbegin();
        for (auto it = std::sregex_iterator(forged.begin(), forged.end(), number); it != std::sregex_iterator(); ++it) {
            renumbered.append(last, (*it)[0].first);
            renumbered += " object_id=\"_" + std::to_string(next++) + "\"";
            last = (*it)[0].second;
        }
        renumbered.append(last, forged.cend());

        WriteFile(file, renumbered);
        auto previous = std::make_shared<EntryManager>();
        std::shared_ptr<EntryManager> manager = previous;
        // Each forged file must throw and leave the caller's manager in place.
        EXPECT_ANY_THROW(DataFile::Load(manager, file));
        EXPECT_EQ(manager, previous);
    }
}

// Every spelling of a count tag that the archive reader accepts (it checks only the end
// tag's name and reads the number as a stream does).
const char* const kForgedCountSpellings[] = {
    "<count>100000000</count>",
    "<count >100000000</count>",
    "<count\t>100000000</count>",
    "<count>100000000</count >",
    "<count class_id=\"9\">100000000</count>",
    "<count a=\"b\" tracking_level=\"0\">100000000</count>",
    "<x>100000000</count>",
    "<count>\n\t100000000\n</count>",
    "<count>+100000000</count>",
    "<count>0000100000000</count>",
    "<count>-1</count>",
};

TEST_F(DataFileTest, AForgedCountIsRefusedBeforeAnythingIsAllocated)
{
    // Some 500 bytes whose entry list claims 100 000 000 entries: the archive reader
    // would size the list by the count (1.6 GB) before it reads a single entry.
    const std::string forged =
        ReadFile(fs::path(NORVANE_SOURCE_DIR) / "tests/fuzz/corpus/data_file_fuzz/forged-entry-count.dat");
    // Every spelling in the list must be refused, and the peak memory of the process must grow by
    // less than 64 MiB while the load runs.
    for (const char* spelling : kForgedCountSpellings) {
        SCOPED_TRACE(spelling);
        WriteFile(file, Replace(forged, "<count>100000000</count>", spelling));
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        std::shared_ptr<EntryManager> manager;
        EXPECT_ANY_THROW(DataFile::Load(manager, file));
        ::getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss counts KiB, so 64 * 1024 is a 64 MiB bound on the rise in peak
        // memory.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
    }
}

TEST(StoredCounts, ACountFitsOnlyWithinTheItemsOfTheFile)
{
    // Two items, the second spelled with blanks in both of its tags; every count above 2 must be
    // refused.
    const std::wstring twoItems = L"<item>1</item><item >2</item >";
    for (const char* spelling : kForgedCountSpellings) {
        const std::string narrow(spelling);
        EXPECT_FALSE(Stored::CountsFit(std::wstring(narrow.begin(), narrow.end()) + twoItems)) << spelling;
    }
    // Counts up to the number of items fit whatever the spelling: a blank, another start tag, line
    // breaks, a sign or -0.
    for (const wchar_t* fitting : {L"<count>2</count>", L"<count >0</count>", L"<x a=\"1\">\n2\n</count >",
                                   L"<count>-0</count>", L"<count>+1</count>"})
        EXPECT_TRUE(Stored::CountsFit(fitting + twoItems)) << fitting;
    // Item tags that the reader would not close as items do not count.
    EXPECT_FALSE(Stored::CountsFit(L"<count>2</count><item>1</item><item>2</items>"));
    // A count the reader would not take as a plain number is no count of ours either.
    EXPECT_FALSE(Stored::CountsFit(L"<count>2x</count>" + twoItems));
}

TEST_F(DataFileTest, UnreadableFileIsKeptApartAtStartup)
{
    // A copy kept from an earlier start is replaced by the newly damaged file.
    WriteFile(dir / "data.dat.unreadable", "an older unreadable file");
    const std::string damaged = ReadFile(Fixture("golden.dat")).substr(0, 500);
    WriteFile(file, damaged);
    auto previous = std::make_shared<EntryManager>();
    std::shared_ptr<EntryManager> manager = previous;
    // A file that fails both attempts at startup is reported as Unreadable. It is moved to
    // `.unreadable` with mode 0600, and the caller keeps its previous manager.
    EXPECT_EQ(DataFile::LoadAtStartup(manager, file), DataFile::StartupLoad::Unreadable);
    EXPECT_EQ(manager, previous);
    EXPECT_EQ(ReadFile(dir / "data.dat.unreadable"), damaged);
    EXPECT_EQ(Mode(dir / "data.dat.unreadable"), 0600u);

    // The next save replaces data.dat; the kept copy stays.
    DataFile::Save(*manager, file);
    EXPECT_EQ(DataFile::LoadAtStartup(manager, file), DataFile::StartupLoad::Loaded);
    EXPECT_EQ(ReadFile(dir / "data.dat.unreadable"), damaged);
}

TEST_F(DataFileTest, MissingFileGivesAnEmptyManager)
{
    auto previous = std::make_shared<EntryManager>();
    {
        EntryManager::Transaction t(*previous);
        t.Append(TestData::Property(L"a"));
        t.Commit();
    }
    std::shared_ptr<EntryManager> manager = previous;
    // A missing file counts as Loaded and gives a new, empty manager in place of the previous one;
    // with nothing to back up, no `.bak` is made.
    EXPECT_EQ(DataFile::LoadAtStartup(manager, file), DataFile::StartupLoad::Loaded);
    ASSERT_NE(manager, previous);
    EXPECT_EQ(Count(manager), 0u);
    EXPECT_FALSE(fs::exists(dir / "data.dat.bak"));
}

TEST_F(DataFileTest, FailedSaveLeavesTheFileUntouched)
{
    WriteFile(file, "previous content");
    // A folder with the temporary file's name makes the save fail before the data file is touched.
    fs::create_directory(dir / "data.dat.tmp");  // the temporary file cannot be created
    EntryManager manager;
    TestData::FillExampleStore(manager);
    EXPECT_ANY_THROW(DataFile::Save(manager, file));
    EXPECT_EQ(ReadFile(file), "previous content");

    fs::remove(dir / "data.dat.tmp");
    WriteFile(dir / "blocked", "a file where the folder should be");
    // A file standing where a parent folder should be also makes the save throw.
    EXPECT_ANY_THROW(DataFile::Save(manager, dir / "blocked" / "data.dat"));
    DataFile::Save(manager, file);  // and once the way is clear it works
    EXPECT_EQ(ReadFile(file), ReadFile(Fixture("golden.dat")));
}

TEST_F(DataFileTest, AFolderRemovedWhileTheProgramRanIsMadeAgainForTheUserAlone)
{
    EntryManager manager;
    TestData::FillExampleStore(manager);
    const fs::path gone = dir / "Travenor" / "Norvane4";
    DataFile::Save(manager, gone / "data.dat");
    EXPECT_EQ(ReadFile(gone / "data.dat"), ReadFile(Fixture("golden.dat")));
    // Missing parent folders are made again, readable, writable and searchable by the owner alone.
    EXPECT_EQ(fs::status(gone).permissions(), fs::owner_all);
}

TEST_F(DataFileTest, SavingAndLoadingLeaveTheProcessWideLocaleAlone)
{
    // Other threads format numbers and convert text meanwhile: the process-wide locale
    // must not change under them, whatever the person's locale is (one that exists here,
    // one that does not).
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const std::string savedValue = saved ? saved : "";
    for (const char* userLocale : {"C.UTF-8", "xx_XX.NOT-A-CODESET"}) {
        SCOPED_TRACE(userLocale);
        ::setenv("LC_ALL", userLocale, 1);
        std::atomic<bool> done{false};
        std::atomic<int> switched{0};
        std::thread watcher([&] {
            // Counts every moment the global C++ locale is not "C" while the other thread saves
            // and loads.
            while (!done)
                if (std::locale().name() != "C") ++switched;
        });
        EntryManager manager;
        TestData::FillExampleStore(manager);
        std::shared_ptr<EntryManager> loaded;
        for (int round = 0; round < 20; ++round) {
            EXPECT_NO_THROW(DataFile::Save(manager, file));
            EXPECT_NO_THROW(DataFile::Load(loaded, file));
        }
        done = true;
        watcher.join();
        EXPECT_EQ(switched, 0);
        EXPECT_EQ(ReadFile(file), ReadFile(Fixture("golden.dat")));
        EXPECT_EQ(Count(loaded), 1u);
    }
    // Puts LC_ALL back as it was, or removes it if it was unset, so later tests see the same
    // environment.
    if (saved)
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(DataFileTest, PasswordBytesThatDoNotDecipherFailWhereThePasswordIsRead)
{
    std::string text = ReadFile(Fixture("golden.dat"));
    text = Replace(text, "<item>18</item>", "<item>19</item>");  // first byte of the stored password
    WriteFile(file, text);
    std::shared_ptr<EntryManager> manager;
    // The changed byte loads without complaint, and the failure comes only when the plain text is
    // asked for, as a fatal_error.
    DataFile::Load(manager, file);  // nothing is validated while reading
    std::lock_guard lock(*manager);
    EXPECT_THROW(manager->GetDB().GetEntry(ID(0)).GetProperty().GetUser().GetPassword().GetPlainText(),
                 ostrel::fatal_error);
}

}  // namespace
