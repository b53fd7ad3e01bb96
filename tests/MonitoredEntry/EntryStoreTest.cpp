/*
 * Tests EntryDB identifier assignment, validation, copy-on-replace storage and unread counting,
 * along with the Entry, Duplicate and Distinction helpers. Several tests build stores straight
 * from an identifier and an entry list to set up wrapped counters or data that current validation
 * would refuse. Ranges from Limits are narrowed to check that values stored earlier stay
 * acceptable while unchanged. The third Property argument sets the entry's log maximum, as the
 * Entry test shows.
 */
#include "Fixtures.hpp"

#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/Duplicate.hpp"
#include "MonitoredEntry/EntryDB.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Utility/Limits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

using namespace MonitoredEntry;
using TestData::Property;

namespace {

// Keeps list order, so comparisons also check that the list is sorted by identifier.
std::vector<long> Ids(const EntryDB& db)
{
    std::vector<long> ids;
    for (const auto& e : db.GetEntryList()) ids.push_back(e->GetID().GetValue());
    return ids;
}

// Identifiers come from a counter: after 0 is erased, the next append still gets 2. Erasing a
// missing identifier returns false and changes nothing.
TEST(EntryDB, AppendHandsOutIdentifiersThatAreNotReused)
{
    EntryDB db;
    EXPECT_EQ(db.Append(Property(L"a")), ID(0));
    EXPECT_EQ(db.Append(Property(L"b")), ID(1));
    EXPECT_TRUE(db.Erase(ID(0)));
    EXPECT_EQ(db.Append(Property(L"c")), ID(2));
    EXPECT_EQ(Ids(db), (std::vector<long>{1, 2}));
    EXPECT_FALSE(db.Erase(ID(0)));
    EXPECT_EQ(Ids(db), (std::vector<long>{1, 2}));
}

// The counter starts at 2147483647, so the first append takes that value and the counter wraps to
// 0. The next entry, 0, must be placed before the existing 5.
TEST(EntryDB, WrappedCounterSortsNewEntriesToTheirPlace)
{
    EntryDB::EntryList list{std::make_shared<Entry>(ID(5), Property(L"x"))};
    EntryDB db(ID(2147483647), list);
    EXPECT_EQ(db.Append(Property(L"a")), ID(2147483647));
    EXPECT_EQ(db.GetNextID(), ID(0));
    EXPECT_EQ(db.Append(Property(L"b")), ID(0));
    EXPECT_EQ(Ids(db), (std::vector<long>{0, 5, 2147483647}));
}

// An invalid host is refused before anything changes, so both the count and the next identifier
// stay at 0.
TEST(EntryDB, InvalidInputIsRefusedWithoutChange)
{
    EntryDB db;
    auto bad = Property(L"a");
    bad.SetMFP(MFP(boost::none, L"not a host", 80, boost::none, false));
    EXPECT_THROW(db.Append(bad), InvalidEntry);
    EXPECT_EQ(db.Count(), 0u);
    EXPECT_EQ(db.GetNextID(), ID(0));

    db.Append(Property(L"a", true, 2));
    // A log over its maximum makes the entry invalid, checked before the identifier.
    auto overfull = std::make_shared<Entry>(ID(42), Property(L"a", true, 2));
    EventLog log(5);
    for (int i = 0; i < 3; ++i) log.Append(TestData::MakeEvent(std::to_wstring(i)));
    log.SetMax(2);
    overfull->SetEventLog(log);
    EXPECT_THROW(db.SetEntry(overfull), InvalidEntry);
    EXPECT_THROW(db.SetEntry(std::make_shared<Entry>(ID(42), Property(L"a"))), MissingEntry);
    EXPECT_THROW(db.GetEntry(ID(42)), MissingEntry);
    // An invalid latest feed too.
    auto withFeed = std::make_shared<Entry>(db.GetEntry(ID(0)));
    withFeed->SetLatestRSSFeed(RSS::RSSFeed("t", "l", "not a date", {}));
    EXPECT_THROW(db.SetEntry(withFeed), InvalidEntry);
}

// SetEntry swaps in the new pointer. An earlier Search result still shows the old entry with an
// empty log.
TEST(EntryDB, SetEntryReplacesThePointerAndEarlierCopiesStayAsTheyWere)
{
    EntryDB db;
    db.Append(Property(L"a"));
    const Entry& before = db.GetEntry(ID(0));
    auto held = db.Search([](const Entry&) { return true; });
    auto copy = std::make_shared<Entry>(before);
    EventLog log = copy->GetEventLog();
    log.Append(TestData::MakeEvent(L"e"));
    copy->SetEventLog(log);
    db.SetEntry(copy);
    EXPECT_EQ(db.GetEntry(ID(0)).ReadEventLog().GetEventList().size(), 1u);
    EXPECT_EQ(held->begin()->ReadEventLog().GetEventList().size(), 0u);
}

// Each case changes one setting of an entry stored with a log maximum of 150 after the maximum
// drops to 100. A changed value must meet the new range: 90000 is below the 120000 minimum, 120 is
// above 100, and 15000 is below 20000. Values left unchanged are still accepted.
TEST(EntryDB, SettingsValidWhenSetStayValidAfterTheRangesNarrow)
{
    TestData::LimitsGuard guard;
    // Stored while the ranges were wider: a log of 150, a minute, popups closing after 10 s.
    const auto stored = Property(L"a", true, 150);
    Limits::Values narrowed = Limits::Current();
    narrowed.eventLogMax = 100;
    narrowed.checkIntervalMin = 120000;
    narrowed.eraseIntervalMin = 20000;
    Limits::Set(narrowed);

    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        bool taken;
    } cases[] = {
        {"nothing but the log", [](Config&) {}, true},
        {"another setting", [](Config& c) { c.SetNotice(false); }, true},
        {"an interval still below the new minimum", [](Config& c) { c.SetInterval(90000); }, false},
        {"an interval within the new range", [](Config& c) { c.SetInterval(120000); }, true},
        {"a log larger than the new limit", [](Config& c) { c.SetLogMax(120); }, false},
        {"an erase time below the new minimum", [](Config& c) { c.SetEraseTime(15000); }, false},
    };
    for (const auto& c : cases) {
        // A fresh store per case, so each case starts from the stored entry.
        EntryDB db(ID(1), {std::make_shared<Entry>(ID(0), stored)});
        auto copy = std::make_shared<Entry>(db.GetEntry(ID(0)));
        auto property = copy->GetProperty();
        auto config = property.GetConfig();
        c.change(config);
        property.SetConfig(config);
        copy->SetProperty(property);
        // Every case also appends an event, so SetEntry sees more than a settings change.
        EventLog log = copy->GetEventLog();
        log.Append(TestData::MakeEvent(L"e"));
        copy->SetEventLog(log);
        if (c.taken) {
            EXPECT_NO_THROW(db.SetEntry(copy)) << c.name;
        } else {
            EXPECT_THROW(db.SetEntry(copy), InvalidEntry) << c.name;
        }
    }
    // A new entry meets today's ranges.
    EntryDB db;
    // Append checks today's ranges, so the 150 log maximum is refused.
    EXPECT_THROW(db.Append(stored), InvalidEntry);

    // A value that was never a value (a damaged file) is not taken as "valid when set".
    EntryDB damaged(ID(1), {std::make_shared<Entry>(ID(0), Property(L"a", true, 0))});
    auto copy = std::make_shared<Entry>(damaged.GetEntry(ID(0)));
    auto property = copy->GetProperty();
    // Only the monitoring flag changes, and the entry is still refused.
    property.SetMonitoring(false);
    copy->SetProperty(property);
    EXPECT_THROW(damaged.SetEntry(copy), InvalidEntry);
}

// Entry 0 has an empty name, and entry 1 is monitored on the same host. Changing only the error
// flag, problems and left-out items is accepted for both, but adding an event is refused.
TEST(EntryDB, AChangeOfTheStatusAloneIsTakenEvenWhereTheEntryIsRefused)
{
    auto property = Property(L"a");
    auto mfp = property.GetMFP();
    mfp.SetName(std::wstring());  // refused today, as an older file may hold it
    property.SetMFP(mfp);
    auto twin = Property(L"a", true, 10, L"other");  // and a monitored entry on the same host
    EntryManager manager(
        EntryDB(ID(2), {std::make_shared<Entry>(ID(0), property), std::make_shared<Entry>(ID(1), twin)}));
    for (long id : {0L, 1L}) {
        EntryManager::Transaction transaction(manager);
        auto status = transaction.GetEntryCopy(ID(id));
        auto shown = status->GetProperty();
        shown.SetErrorFlag(1);
        shown.SetProblems(EntryProperty::EventsNotLogged);
        shown.SetLeftOutItems(2);
        status->SetProperty(shown);
        EXPECT_NO_THROW(transaction.SetEntry(status)) << id;

        auto logged = transaction.GetEntryCopy(ID(id));
        EventLog log = logged->GetEventLog();
        log.Append(TestData::MakeEvent(L"e"));
        logged->SetEventLog(log);
        // The base type is expected because entry 0 fails validation, while entry 1 clashes with
        // entry 0's monitored host.
        EXPECT_THROW(transaction.SetEntry(logged), DBException) << id;
        // The status change made earlier in the same transaction survives the refused SetEntry and
        // is committed.
        transaction.Commit();
    }
    std::lock_guard lock(manager);
    EXPECT_EQ(manager.GetDB().GetEntry(ID(0)).GetProperty().GetProblems(), EntryProperty::EventsNotLogged);
    EXPECT_EQ(manager.GetDB().GetEntry(ID(1)).GetProperty().GetLeftOutItems(), 2);
}

TEST(EntryDB, CountUnreadIncludesUnmonitoredEntries)
{
    EntryDB db;
    db.Append(Property(L"a", true));
    db.Append(Property(L"b", false));
    for (long id : {0L, 1L}) {
        auto copy = std::make_shared<Entry>(db.GetEntry(ID(id)));
        EventLog log = copy->GetEventLog();
        log.Append(TestData::MakeEvent(L"1"));
        log.Append(TestData::MakeEvent(L"2"));
        copy->SetEventLog(log);
        db.SetEntry(copy);
    }
    // Two events each in a monitored and an unmonitored entry give 4.
    EXPECT_EQ(db.CountUnread(), 4);
    const auto monitored = db.Search([](const Entry& e) { return e.IsMonitoring(); });
    ASSERT_EQ(monitored->size(), 1u);
    EXPECT_EQ(monitored->begin()->GetID(), ID(0));
    EXPECT_TRUE(db.Search([](const Entry&) { return false; })->empty());
}

// The log takes its maximum from the property at construction only. A later SetProperty with 3
// leaves it at 7.
TEST(Entry, LogMaximumFollowsThePropertyOnlyAtConstruction)
{
    Entry entry(ID(1), Property(L"a", true, 7));
    EXPECT_EQ(entry.ReadEventLog().GetMax(), 7);
    entry.SetProperty(Property(L"a", true, 3));
    EXPECT_EQ(entry.ReadEventLog().GetMax(), 7);
}

TEST(Conditions, DuplicateRules)
{
    const Entry monitoredA(ID(1), Property(L"host", true, 10, L"alice"));
    const Entry monitoredB(ID(2), Property(L"host", true, 10, L"bob"));
    const Entry idleB(ID(3), Property(L"host", false, 10, L"bob"));
    const Entry otherHost(ID(4), Property(L"HOST", true));

    // A new entry may not share the host with any entry, monitored or not.
    const Conditions::Duplicate<EntryProperty> adding(Property(L"host", false, 10, L"carol"));
    EXPECT_TRUE(adding(monitoredA));
    EXPECT_TRUE(adding(idleB));
    EXPECT_FALSE(adding(otherHost));  // hosts compare case-sensitively

    // A changed entry clashes only with other monitored entries, while monitored itself.
    EXPECT_TRUE(Conditions::Duplicate<Entry>(monitoredA)(monitoredB));
    // An entry does not clash with itself.
    EXPECT_FALSE(Conditions::Duplicate<Entry>(monitoredA)(monitoredA));
    EXPECT_FALSE(Conditions::Duplicate<Entry>(monitoredA)(idleB));
    EXPECT_FALSE(Conditions::Duplicate<Entry>(idleB)(monitoredA));
}

// Entries differ in identity only by host or user. Identifier, monitoring and log maximum do not
// affect equality, and a default Distinction matches neither.
TEST(Distinction, NoticesAnotherMachineOrAccount)
{
    const Entry a(ID(1), Property(L"host", true, 10, L"alice"));
    EXPECT_EQ(Distinction(a), Distinction(Entry(ID(9), Property(L"host", false, 3, L"alice"))));
    EXPECT_NE(Distinction(a), Distinction(Entry(ID(1), Property(L"host", true, 10, L"bob"))));
    EXPECT_NE(Distinction(a), Distinction(Entry(ID(1), Property(L"host2", true, 10, L"alice"))));
    EXPECT_NE(Distinction(a), Distinction());
}

}  // namespace
