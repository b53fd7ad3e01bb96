// The popup event manager with a recording popup factory and sound output: what is
// shown, what is spoken, what is marked read, what is dropped.

#include "Fakes.hpp"

#include "Monitoring/DetectedEventManager.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/RSSAnalysis.hpp"
#include "RSS/RSSFeed.hpp"

#include "QuillhavenSim/Machine.hpp"

#include <gtest/gtest.h>

using MachineEvent::DetectedEvent;
using MachineEvent::DetectedEventManager;
using MachineEvent::PopupEventManager;
using MachineEvent::PopupResult;

namespace {

class Popups : public ::testing::Test {
protected:
    Popups()
    {
        // LogScans publishes scans for this user, and the first test expects its ID in the popup's
        // snapshot.
        machine.AddUser("alice", "secret", "Alice");
        // The notice flags are reached through a process-wide accessor, so they are reset for each
        // test; otherwise an earlier DueDateNotice case could leave noticeRequested or
        // overduePending set for the next one.
        MachineEvent::GetNoticeFlags().Reset();
    }

    // Adds an entry that points at the simulated machine's HTTP port on the loopback address and
    // returns the entry's ID.
    ID Entry(const Fakes::EntrySettings& settings)
    {
        return Fakes::AddEntry(manager, L"127.0.0.1", machine.HttpPort(), settings);
    }

    /// Logs `count` scans published on the machine, as the monitors would; their
    /// properties carry the machine's voice addresses.
    std::vector<ID> LogScans(const ID& entry, int count, const std::wstring& notice = L"")
    {
        // Scans are published before the feed is read, so the feed fetched below already holds
        // them.
        for (int i = 0; i < count; ++i) machine.PublishScan("alice");
        // The server is built from the entry's own stored machine property, so the feed is read
        // the same way the monitors would read it.
        QuillhavenServer server(Fakes::PropertyOf(manager, entry).GetMFP());
        const auto user = Fakes::PropertyOf(manager, entry).GetUser();
        // Subscribes first and then reads the feed under the returned subscription, with the same
        // user for both calls.
        const auto feed = server.GetRSSFeed(user, server.SubscribeToRSSFeed(1, user, HTTP::Timeout{3000, 0, 3000, 3000}));
        std::vector<MachineEvent::DetectedEventPointer> batch;
        for (auto item : feed->GetItemList()) {
            // The wide override is narrowed one character at a time, which keeps its value only
            // for plain ASCII such as the "1", "2" and "4" used by PopupVoice.
            if (!notice.empty()) item.categorynotice = std::string(notice.begin(), notice.end());
            batch.push_back(std::make_shared<const DetectedEvent>(entry, QH::ToEventProperty(item)));
        }
        std::vector<ID> ids;
        // The returned IDs are the range of log IDs the batch used. For example, a next ID of 5
        // before logging and 7 after gives {5, 6}, so only events this call actually logged are
        // returned, whatever else the feed holds.
        const auto before = Fakes::Log(manager, entry).GetNextID().GetValue();
        DetectedEventManager::LogBatch(manager, batch);
        for (long id = before; id < Fakes::Log(manager, entry).GetNextID().GetValue(); ++id) ids.emplace_back(id);
        return ids;
    }

    ID LogOne(const ID& entry, const MonitoredEntry::EventProperty& property)
    {
        // The ID is read before logging on the assumption that the single event gets exactly the
        // log's next ID.
        const auto before = Fakes::Log(manager, entry).GetNextID();
        DetectedEventManager::LogBatch(manager, {std::make_shared<const DetectedEvent>(entry, property)});
        return before;
    }

    // Reports whether the entry's logged event has been marked read.
    bool Read(const ID& entry, const ID& event) { return Fakes::Log(manager, entry).GetEvent(event).GetRead(); }

    Fakes::ScopedLimits limits;
    QuillhavenSim::Machine machine;
    MonitoredEntry::EntryManager manager;
    Fakes::FakePopups popups;
    Fakes::RecordingSound sound{10000};  // a long voice: only a stop ends it early
    // In the test below with {20, 10, 5}, the last field counts the polls before the wait ends;
    // 601 keeps that wait well beyond anything the quick tests need.
    PopupEventManager::Timing quick{20, 10, 601};
};

TEST_F(Popups, ConfirmingAPopupMarksTheEventReadAndStopsItsVoice)
{
    const ID entry = Entry({});
    const ID event = LogScans(entry, 1).at(0);
    PopupEventManager popup(manager, popups, sound, quick);
    popup.start();
    // No popup result is scripted, so the fake's default answer is used, and this test expects it
    // to count as a confirmation.
    popup.Notify(entry, event);

    ASSERT_TRUE(Fakes::WaitFor([&] { return Read(entry, event); }));
    // The sound lasts 10000, so only a stop can make Stops() reach one this soon.
    ASSERT_TRUE(Fakes::WaitFor([&] { return sound.Stops() == 1; }));
    const auto made = popups.MadeSoFar();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].entryID, entry);
    EXPECT_EQ(made[0].eventID, event);
    EXPECT_TRUE(made[0].thumbnailLoaded);
    EXPECT_EQ(made[0].snapshot->GetEvent().GetID(), event);
    EXPECT_EQ(made[0].snapshot->GetMFP().GetHost(), L"127.0.0.1");
    EXPECT_EQ(made[0].snapshot->GetUser().GetID(), L"alice");
    ASSERT_EQ(sound.Played().size(), 1u);
    // The played bytes begin with a RIFF header, so a WAV body was fetched from the scan's voice
    // address on the machine.
    EXPECT_EQ(std::string(sound.Played()[0].data(), 4), "RIFF");
    popup.stop();
}

TEST_F(Popups, AVoiceStillPlayingWhenTheWaitEndsIsStopped)
{
    const ID entry = Entry({});
    const ID event = LogScans(entry, 1).at(0);
    // Cancel closes the popup without confirming it, so the event must stay unread.
    popups.Script({PopupResult::Cancel});
    PopupEventManager popup(manager, popups, sound, {20, 10, 5});  // the wait ends after five polls
    popup.start();
    popup.Notify(entry, event);
    // A longer wait than the default, because the voice is stopped only after the five polls have
    // passed.
    ASSERT_TRUE(Fakes::WaitFor([&] { return sound.Stops() == 1; }, 3000));
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_FALSE(Read(entry, event));  // closed without OK
    popup.stop();
}

TEST_F(Popups, LeavingAPopupForTheEventLogDropsTheWaitingOnes)
{
    const ID entry = Entry({.noticeVoice = false});
    const auto events = LogScans(entry, 4);
    PopupEventManager popup(manager, popups, sound, quick);
    // Holding keeps the first popup open, so the other three notifications queue behind it: four
    // notified, one showing, three pending.
    popups.Hold();
    // The one popup that is shown answers EventLog, and the three still waiting must then be
    // dropped.
    popups.Script({PopupResult::EventLog});
    popup.start();
    for (const ID& event : events) popup.Notify(entry, event);

    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.Showing(); }));
    EXPECT_EQ(popup.Pending(), 3u);
    popups.Release();
    ASSERT_TRUE(Fakes::WaitFor([&] { return popup.Pending() == 0 && !popups.Showing(); }));
    // Gives the manager time to show a popup it should have dropped before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(popups.MadeSoFar().size(), 1u);
    // Leaving for the event log marks nothing read, neither the shown event nor any dropped one.
    for (const ID& event : events) EXPECT_FALSE(Read(entry, event));
    EXPECT_TRUE(sound.Played().empty());
    popup.stop();
}

TEST_F(Popups, OnlyTheNewestPairsUpToTheQueueSizeWait)
{
    // The assignment takes effect only through Apply.
    limits.values.detectedEventQueueSize = 3;
    limits.Apply();
    const ID entry = Entry({.noticeVoice = false});
    const auto events = LogScans(entry, 7);
    PopupEventManager popup(manager, popups, sound, quick);
    popups.Hold();
    popup.start();
    // The first event is notified alone, so it is the one held on screen while the others arrive.
    popup.Notify(entry, events[0]);
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.Showing(); }));
    // Six pairs arrive while the first popup is held. With a queue size of three, only events 4, 5
    // and 6 stay pending and events 1 to 3 are dropped.
    for (int i = 1; i < 7; ++i) popup.Notify(entry, events[i]);
    EXPECT_EQ(popup.Pending(), 3u);
    popups.Release();
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 4 && !popups.Showing(); }));
    std::vector<ID> shown;
    for (const auto& made : popups.MadeSoFar()) shown.push_back(made.eventID);
    // The held popup comes first, then the survivors in the order they were notified.
    EXPECT_EQ(shown, (std::vector<ID>{events[0], events[4], events[5], events[6]}));
    popup.stop();
}

struct VoiceCase {
    const char* name;
    std::wstring notice;  // Categorynotice of the scan
    // The expected outcomes: whether a popup is made and whether the voice is played.
    bool popup, voice;     // expected
};

class PopupVoice : public Popups, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(PopupVoice, WithNoticeOffOnlyTheVoiceBitsSpeak)
{
    const VoiceCase& c = GetParam();
    // Notice is off and notice voice is on, so the categorynotice value alone decides what
    // happens.
    const ID entry = Entry({.notice = false, .noticeVoice = true, .notifyDisplay = 1});
    // A short sound ends by itself, so the voice never needs to be stopped here.
    Fakes::RecordingSound shortSound(20);
    PopupEventManager popup(manager, popups, shortSound, quick);
    popup.start();
    const ID event = LogScans(entry, 1, c.notice).at(0);
    popup.Notify(entry, event);
    if (c.voice) ASSERT_TRUE(Fakes::WaitFor([&] { return shortSound.Played().size() == 1; }));
    // The wait is long enough for an unwanted popup or a second playback to show up before the
    // counts are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(popups.MadeSoFar().size(), c.popup ? 1u : 0u);
    EXPECT_EQ(shortSound.Played().size(), c.voice ? 1u : 0u);
    // Neither playing the voice nor showing nothing marks the event read.
    EXPECT_FALSE(Read(entry, event));
    popup.stop();
}

// Each case name becomes the test's suffix; only the values "2" and "4" expect the voice, and none
// of the cases expects a popup.
INSTANTIATE_TEST_SUITE_P(Bits, PopupVoice,
                         ::testing::Values(VoiceCase{"PopupBitOnly", L"1", false, false},
                                           VoiceCase{"Bit2", L"2", false, true},
                                           VoiceCase{"Bit4", L"4", false, true}),
                         [](const auto& info) { return info.param.name; });

struct NoticeCase {
    const char* name;
    int notifyDisplay;
    std::wstring status;
    bool armed;
};

class DueDateNotice : public Popups, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(DueDateNotice, IsMarkedReadWithoutPopupAndArmsTheDisplayWhenOverdue)
{
    const NoticeCase& c = GetParam();
    const ID entry = Entry({.notifyDisplay = c.notifyDisplay});
    // The event is built directly rather than read from a feed, with a voice address given, so the
    // checks below show that the address is still not played; the status value varies by case.
    const ID event = LogOne(entry, Fakes::Property("n1", L"3", std::wstring(L"1"), c.status, std::wstring(L"http://127.0.0.1:1/v.wav")));
    PopupEventManager popup(manager, popups, sound, quick);
    popup.start();
    popup.Notify(entry, event);
    // The event is marked read without any popup or voice.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Read(entry, event); }));
    EXPECT_TRUE(popups.MadeSoFar().empty());
    EXPECT_TRUE(sound.Played().empty());
    // Both flags are set only when the status is "2" and notifyDisplay is 2. With notifyDisplay 1,
    // or status "0", neither flag is set.
    EXPECT_EQ(MachineEvent::GetNoticeFlags().noticeRequested.load(), c.armed);
    EXPECT_EQ(MachineEvent::GetNoticeFlags().overduePending.load(), c.armed);
    popup.stop();
}

INSTANTIATE_TEST_SUITE_P(Display, DueDateNotice,
                         ::testing::Values(NoticeCase{"OverdueAtEachTime", 2, L"2", true},
                                           NoticeCase{"ActiveAtEachTime", 2, L"0", false},
                                           NoticeCase{"OverdueOnceADay", 1, L"2", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Popups, StopClosesTheOpenPopup)
{
    const ID entry = Entry({});
    const ID event = LogScans(entry, 1).at(0);
    PopupEventManager popup(manager, popups, sound, quick);
    popups.Hold();
    popup.start();
    popup.Notify(entry, event);
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.Showing(); }));
    // Stopping while the fake still holds the popup shows what a program-requested close does.
    popup.stop();
    EXPECT_FALSE(popup.running());
    ASSERT_EQ(popups.MadeSoFar().size(), 1u);
    EXPECT_TRUE(popups.MadeSoFar()[0].closedByRequest);
    EXPECT_TRUE(Read(entry, event));  // a shown popup closed by the program counts as seen
    EXPECT_FALSE(sound.IsPlaying());  // the voice went with the program
    // After stop, a notification is no longer queued.
    popup.Notify(entry, event);
    EXPECT_EQ(popup.Pending(), 0u);
}

TEST_F(Popups, EventsThatAreGoneOrAlreadyReadAreSkipped)
{
    const ID entry = Entry({.noticeVoice = false});
    const auto events = LogScans(entry, 2);
    // Both events are marked read through the static helpers, without any running manager.
    PopupEventManager::MarkRead(manager, entry, events[0]);
    PopupEventManager::MarkRead(manager, entry, events[1]);
    EXPECT_EQ(PopupEventManager::LookUp(manager, entry, events[0]), nullptr);  // no unread event at all
    // An entry ID that doesn't exist also gives no event.
    EXPECT_EQ(PopupEventManager::LookUp(manager, ID(99), events[0]), nullptr);
    const ID fresh = LogScans(entry, 1).at(0);
    EXPECT_NE(PopupEventManager::LookUp(manager, entry, fresh), nullptr);
    // An event ID the log never issued gives no event either.
    EXPECT_EQ(PopupEventManager::LookUp(manager, entry, ID(1234)), nullptr);
    // With notice, notice voice and display all turned off, even a fresh unread event is not
    // returned by LookUp.
    Fakes::ChangeEntry(manager, entry, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetNotice(false);
        config.SetNoticeVoice(false);
        config.SetNotifyDisplay(0);
        p.SetConfig(config);
    });
    EXPECT_EQ(PopupEventManager::LookUp(manager, entry, fresh), nullptr);
}

}  // namespace
