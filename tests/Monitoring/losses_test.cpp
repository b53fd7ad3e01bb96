// Nothing is dropped without a trace: entries whose settings fall outside ranges
// narrowed later, entries the store refuses, feed items that cannot become events, and
// workers that meet an unexpected failure.

#include "EngineFixture.hpp"

#include "MonitoredEntry/Entry.hpp"
#include "QuillhavenSim/FieldText.hpp"
#include "RSS/RSSFeed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace EngineTesting;
using Property = MonitoredEntry::EntryProperty;

int Problems(MonitoredEntry::EntryManager& manager, const ID& id) { return Fakes::PropertyOf(manager, id).GetProblems(); }

TEST_F(Engine, AnEntryOutsideRangesNarrowedSinceKeepsLoggingItsEvents)
{
    const ID id = Entry();  // log of 200, a minute between reads, popups closing after 10 s
    // The settings file was edited: every one of those values is now out of range.
    limits.values.eventLogMax = 100;
    limits.values.checkIntervalMin = 120000;
    limits.values.eraseIntervalMin = 20000;
    limits.Apply();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
    EXPECT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 1; }, 5000));
    std::lock_guard lock(manager);
    const auto& entry = manager.GetDB().GetEntry(id);
    ASSERT_TRUE(entry.GetLatestRSSFeed());
    EXPECT_EQ(entry.GetLatestRSSFeed()->GetItemList().size(), 1u);
    EXPECT_EQ(entry.GetProperty().GetConfig().GetLogMax(), 200);  // nothing was trimmed
}

// An entry as an older data file may hold it: a machine name that is there but empty,
// which the store refuses today.
class RefusedEntry : public Engine {
protected:
    RefusedEntry()
        : Engine([](const QuillhavenSim::Machine& machine) {
              auto property = Fakes::EntryProperty(L"127.0.0.1", machine.HttpPort());
              auto mfp = property.GetMFP();
              mfp.SetName(std::wstring());
              property.SetMFP(mfp);
              return MonitoredEntry::EntryDB(ID(1), {std::make_shared<MonitoredEntry::Entry>(ID(0), property)});
          })
    {
    }
};

TEST_F(RefusedEntry, ItsEventsWaitUntilTheStoreTakesItAndItSaysSoMeanwhile)
{
    const ID id(0);
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
    machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return (Problems(manager, id) & Property::EventsNotLogged) != 0; }, 5000));
    EXPECT_EQ(State(id), std::make_pair(1, 1));
    EXPECT_EQ(detected.Held(), 1u);
    EXPECT_EQ(Logged(id), 0u);

    // The machine monitor would put the machine's own name there; the store takes the
    // entry again and the event waiting for it is logged and announced.
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto mfp = p.GetMFP();
        mfp.SetName(std::wstring(L"Floor 3"));
        p.SetMFP(mfp);
    });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 15000));
    EXPECT_EQ(Problems(manager, id) & Property::EventsNotLogged, 0);
    EXPECT_EQ(detected.Held(), 0u);
    EXPECT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 1; }, 5000));
}

TEST_F(Engine, AnItemThatCannotBecomeAnEventIsNamedOnceNotAtEveryRead)
{
    QuillhavenSim::FieldText text;
    text.localNoticeDates = true;  // no notice date can be read
    machine.SetFieldText(text);
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
    const auto leftOut = [&] { return Fakes::PropertyOf(manager, id).GetLeftOutItems(); };
    const auto askForARead = [&] { events.OnSignal(Monitor::UpdateSignal(DistinctionOf(manager, id))); };

    testing::internal::CaptureStderr();
    machine.PublishNotice("alice", "pay the bill", "0");
    ASSERT_TRUE(Fakes::WaitFor([&] { return leftOut() == 1; }, 5000));
    // The person asks for reads; the notice is still in the feed and is not told again.
    for (int reads = FeedReads(machine); reads < 4; ++reads) {
        askForARead();
        ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) > reads; }, 5000));
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("notice date is not a time"), std::string::npos) << told;
    EXPECT_EQ(leftOut(), 1);
    EXPECT_EQ(Logged(id), 0u);
    EXPECT_EQ(State(id), std::make_pair(1, 0));  // the entry works; the item is named, not an error

    // One reading with two more such notices around a scan (their signals unheard, then
    // one read asked for): the scan is logged, the note counts that reading's two.
    receiver->RemoveObserver(&events);
    machine.PublishNotice("alice", "return the key", "0");
    machine.PublishScan("alice");
    machine.PublishNotice("alice", "sign the form", "0");
    receiver->AddObserver(&events);
    askForARead();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
    EXPECT_TRUE(Fakes::WaitFor([&] { return leftOut() == 2; }, 5000));

    // A later reading whose news all became events clears the note.
    machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 2; }, 5000));
    EXPECT_TRUE(Fakes::WaitFor([&] { return leftOut() == 0; }, 5000));
}

TEST_F(Engine, ThePopupManagerShowsAnUnexpectedFailureAndGoesOn)
{
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
    popups.FailNext();
    machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return (Problems(manager, id) & Property::WorkerFailed) != 0; }, 5000));
    EXPECT_EQ(State(id).second, 1);
    EXPECT_EQ(Logged(id), 1u);  // the event stays in the log, unread

    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 1; }, 5000));
    EXPECT_TRUE(popup.running());
    EXPECT_NO_THROW(popup.rethrow());
}

// An entry whose password cannot be deciphered (a data file from another computer):
// every subscription attempt fails inside the program, not at the machine.
class UndecipherablePassword : public Engine {
protected:
    UndecipherablePassword()
        : Engine([](const QuillhavenSim::Machine& machine) {
              auto property = Fakes::EntryProperty(L"127.0.0.1", machine.HttpPort());
              auto bytes = MonitoredEntry::Password(L"secret").GetData();
              bytes.back() ^= 0x01;
              auto user = property.GetUser();
              user.SetPassword(MonitoredEntry::Password::FromData(bytes));
              property.SetUser(user);
              return MonitoredEntry::EntryDB(ID(1), {std::make_shared<MonitoredEntry::Entry>(ID(0), property)});
          })
    {
    }
};

TEST_F(UndecipherablePassword, TheKeeperShowsTheFailureAndSubscribesOnceThePasswordIsGiven)
{
    const ID id(0);
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(2, 1); }));
    EXPECT_EQ(Count(machine, "SUBSCRIBETOFEED"), 0);

    // The person types the password again.
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto user = p.GetUser();
        user.SetPassword(MonitoredEntry::Password(L"secret"));
        p.SetUser(user);
    });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()) && State(id) == std::make_pair(1, 0); }));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
}

}  // namespace
