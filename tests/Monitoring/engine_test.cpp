// The whole engine against the simulated machine on 127.0.0.1: subscriptions, signals,
// feed reads, logging, popups and voices, machine names.

#include "EngineFixture.hpp"
#include "HeldCertificateQuestion.hpp"
#include "TempDir.hpp"

#include "HTTP/Certificates.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/Text.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace EngineTesting;

TEST_F(Engine, TheRoadOfOneEvent)
{
    // Two scans are on the machine before the entry exists, so the first read finds two items.
    machine.PublishScan("alice");
    machine.PublishScan("alice");
    const ID id = Entry();  // interval of a minute: only the signal can bring the next read
    Start();

    // Subscribed looks for the test account on this receiver's port, so it confirms that the
    // machine will send its signals here.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));
    // The first read of an entry without a stored feed logs every item.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 2; }));
    // State pairs the subscription state with the error flag. (1, 0) is the pair of a subscribed
    // entry without an error.
    EXPECT_EQ(State(id), std::make_pair(1, 0));

    const std::string code = machine.PublishScan("alice", QuillhavenSim::DocumentFormat::Pdf, "Quarterly report");
    // Publishing a scan has the machine send a datagram to the subscriber. That datagram, not the
    // minute-long interval, triggers the next read.
    ASSERT_FALSE(machine.Datagrams().empty());
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 3; }, 5000));

    const auto last = Fakes::Log(manager, id).GetEventList().back();
    EXPECT_EQ(last.GetProperty().GetDocID(), Text::Widen(code));
    EXPECT_EQ(last.GetProperty().GetInfo(), L"Quarterly report");
    {
        std::lock_guard lock(manager);
        const auto& feed = manager.GetDB().GetEntry(id).GetLatestRSSFeed();
        ASSERT_TRUE(feed);
        // The stored latest feed is replaced by the read, which now holds all three items.
        EXPECT_EQ(feed->GetItemList().size(), 3u);
    }

    // Of the first read only the newest item is announced; every later scan asks for a
    // popup and a voice; the popups are confirmed one by one.
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 2; }));
    const auto made = popups.MadeSoFar().back();
    EXPECT_EQ(made.entryID, id);
    EXPECT_EQ(made.eventID, last.GetID());
    EXPECT_EQ(made.snapshot->GetProperty().GetDocID(), Text::Widen(code));
    EXPECT_EQ(made.snapshot->GetMFP().GetHost(), L"127.0.0.1");
    EXPECT_EQ(made.snapshot->GetUser().GetID(), L"alice");
    EXPECT_TRUE(made.thumbnailLoaded);
    ASSERT_TRUE(Fakes::WaitFor([&] { return sound.Played().size() == 2; }));
    // The recorded sound must be wave data, which starts with a RIFF header.
    EXPECT_EQ(std::string(sound.Played().back().data(), 4), "RIFF");
    // The confirmation of the second popup is marked after its voice has played.
    EXPECT_TRUE(Fakes::WaitFor([&] { return Fakes::Log(manager, id).CountUnread() == 1; }))
        << "unread: " << Fakes::Log(manager, id).CountUnread();  // the older item of the first read
}

TEST_F(Engine, ANewEntryLogsItsWholeFeedButAnnouncesOnlyTheNewestItem)
{
    std::string newest;
    // Only the code of the last scan is kept, because only the newest item is announced.
    for (int i = 0; i < 100; ++i) newest = machine.PublishScan("alice");
    const ID id = Entry();
    Start();

    // All 100 items must be logged, so the log maximum from ScopedLimits must stay above 100.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 100; }, 10000));
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 1; }));
    EXPECT_EQ(popups.MadeSoFar().front().snapshot->GetProperty().GetDocID(), Text::Widen(newest));
    ASSERT_TRUE(Fakes::WaitFor([&] { return sound.Played().size() == 1; }));
    // Time for a flood to show itself: nothing else comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Waiting a while and finding still one popup and one sound shows that the other 99 items were
    // logged without being announced.
    EXPECT_EQ(popups.MadeSoFar().size(), 1u);
    EXPECT_EQ(sound.Played().size(), 1u);

    // What arrives afterwards is announced as usual.
    const std::string later = machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 2; }, 5000));
    EXPECT_EQ(popups.MadeSoFar().back().snapshot->GetProperty().GetDocID(), Text::Widen(later));
}

TEST_F(Engine, AfterAFirstReadOfAnEmptyFeedEveryNewItemIsAnnounced)
{
    const ID id = Entry();
    Start();
    // The read counted here is of an empty feed, so that read has nothing to log or announce.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()) && FeedReads(machine) >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the empty first read is over

    for (int i = 0; i < 3; ++i) machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 3; }, 5000));
    // After the empty first read, all three scans count as new, and each gets its own popup.
    ASSERT_TRUE(Fakes::WaitFor([&] { return popups.MadeSoFar().size() == 3; }, 10000));
}

TEST_F(Engine, SubscriptionsAreRenewedAndFailedOnesRetried)
{
    // Short renewal and retry intervals make the renewals happen within the test's wait.
    limits.values.subscribeIntervalMs = 300;
    limits.values.retrySubscribeIntervalMs = 200;
    limits.Apply();
    // The first two requests are answered as busy, so the first subscriptions fail and the retry
    // interval applies.
    machine.InjectFault(QuillhavenSim::FaultKind::Busy, 2);
    const ID id = Entry();
    Start();

    // (2, 1) is the state of the entry while its subscription fails, and (1, 0) is the state after
    // a retry succeeds.
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(2, 1); }));
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0); }));
    // An empty command counts every POST: at least the two failed attempts and the one that
    // succeeded.
    EXPECT_GE(Count(machine, ""), 3);
    const int afterRetries = Count(machine, "");
    // Three more POSTs arrive only through renewal, and the state stays (1, 0) throughout.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "") >= afterRetries + 3; }));
    EXPECT_EQ(State(id), std::make_pair(1, 0));
}

TEST_F(Engine, AChangeOfHostSubscribesAtOnceAndReads)
{
    QuillhavenSim::Machine other;
    other.AddUser("alice", "secret", "Alice");
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) == 1; }));

    // Changing only the settings leads to no new subscription.
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetInterval(50000);
        p.SetConfig(config);
    });
    other.PublishScan("alice");
    Fakes::ChangeEntry(manager, id, [&](MonitoredEntry::EntryProperty& p) {
        // The new host names the other machine's port through a host name instead of the address,
        // so it counts as a different host.
        p.SetMFP(MonitoredEntry::MFP(boost::none, L"localhost", int(other.HttpPort()), 443, false));
    });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(other, Port()); }, 5000));
    // The scan published on the other machine before the switch is logged by the read that follows
    // the new subscription.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
    EXPECT_EQ(Count(machine, ""), 1);
}

TEST_F(Engine, AnUpdateRequestReadsTheFeedOfTheEntryWithThatHost)
{
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) == 1; }));
    MonitoredEntry::Distinction distinction;
    {
        std::lock_guard lock(manager);
        distinction = MonitoredEntry::Distinction(manager.GetDB().GetEntry(id));
    }
    // A committed change that leaves the host unchanged causes no read, so any extra read below
    // comes from the signal alone.
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty&) {});  // no change of host: no read
    events.OnSignal(Monitor::UpdateSignal(distinction));
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After the pause the count is still two, so the update signal caused exactly one read.
    EXPECT_EQ(FeedReads(machine), 2);
}

TEST_F(Engine, SwitchingMonitoringOffUnsubscribesAndOnAgainSubscribes)
{
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));

    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(false); });
    ASSERT_TRUE(Fakes::WaitFor([&] { return machine.Subscriptions().empty(); }));
    // (2, 0) is the state of an entry that has been unsubscribed on purpose: not subscribed, and
    // no error.
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(2, 0); }));
    EXPECT_EQ(events.GetMonitors().size(), 1u);  // the monitor stays

    // A signal while off reads nothing.
    const int reads = FeedReads(machine);
    machine.PublishScan("alice");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(FeedReads(machine), reads);

    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(true); });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));
    // Turning monitoring back on reads the feed again, and that read logs the scan published while
    // monitoring was off.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }));
}

TEST_F(Engine, RemovingAnEntryStopsItsMonitorsAndUnsubscribes)
{
    const ID id = Entry();
    // True also attaches the machine monitors, so removing the entry has to stop both kinds of
    // monitor.
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));
    ASSERT_TRUE(Fakes::WaitFor([&] { return machines.GetMonitors().size() == 1; }));
    {
        MonitoredEntry::EntryManager::Transaction transaction(manager);
        transaction.Erase(id);
        transaction.Commit();
    }
    ASSERT_TRUE(Fakes::WaitFor([&] { return events.GetMonitors().empty() && machines.GetMonitors().empty(); }));
    // The monitors go in the background: the unsubscription follows shortly.
    EXPECT_TRUE(Fakes::WaitFor([&] { return machine.Subscriptions().empty(); }));
    const auto requests = machine.Requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // No requests arrive after the pause, so the stopped monitors send nothing more to the
    // machine.
    EXPECT_EQ(machine.Requests().size(), requests);
}

TEST_F(Engine, TheMachineMonitorWritesTheReportedNamesAndClearsAnEmptyOne)
{
    // A 200 ms interval makes the machine monitor check the names several times within the test's
    // waits.
    limits.values.machineMonitorIntervalMs = 200;
    limits.Apply();
    machine.SetMachineName("MX-4051");
    const ID id = Entry();
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] {
        const auto p = Fakes::PropertyOf(manager, id);
        return p.GetMFP().GetName() == std::wstring(L"MX-4051") && p.GetUser().GetName() == std::wstring(L"Alice");
    }));
    machine.SetMachineName("");
    // An empty reported machine name clears the stored name to absent. The user's name is not
    // touched.
    ASSERT_TRUE(Fakes::WaitFor([&] { return !Fakes::PropertyOf(manager, id).GetMFP().GetName(); }));
    EXPECT_EQ(Fakes::PropertyOf(manager, id).GetUser().GetName(), std::wstring(L"Alice"));

    // An unreachable machine leaves the names as they were.
    machine.SetMachineName("MX-4051");
    ASSERT_TRUE(Fakes::WaitFor([&] { return Fakes::PropertyOf(manager, id).GetMFP().GetName().has_value(); }));
    // After the machine is stopped, the checks fail, and the stored name keeps its last value.
    machine.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Fakes::PropertyOf(manager, id).GetMFP().GetName(), std::wstring(L"MX-4051"));
}

TEST_F(Engine, AFloodOfDatagramsCostsAHandfulOfReadsAndAnUnresolvableHostSilencesNobody)
{
    // A second entry whose host resolves to nothing sees every datagram too.
    Fakes::AddEntry(manager, L"no-such-host.invalid", 80);
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }));
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) == 1; }));

    boost::asio::io_context io;
    boost::asio::ip::udp::socket fromMachine(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    // The second socket sends from an address that no entry's host resolves to.
    boost::asio::ip::udp::socket fromElsewhere(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("127.0.0.2"), 0));
    const boost::asio::ip::udp::endpoint target(boost::asio::ip::make_address("127.0.0.1"), receiver->Port());
    const auto resolutions = Monitor::HostAddresses::Shared().Resolutions();

    // Datagrams from an unknown address: no reading, few name lookups.
    for (int i = 0; i < 2000; ++i) fromElsewhere.send_to(boost::asio::buffer("x", 1), target);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(FeedReads(machine), 1);
    // Thousands of datagrams from that unknown address may cause only a few host lookups, at most
    // four here.
    EXPECT_LE(Monitor::HostAddresses::Shared().Resolutions() - resolutions, 4u);

    // Ten thousand from the machine's address within a second.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i) {
        fromMachine.send_to(boost::asio::buffer("QUILLHAVEN alice", 16), target);
        // A short pause after every hundred datagrams keeps the socket's buffer from dropping most
        // of them. The whole flood still finishes within two seconds.
        if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The first read came before the flood. Ten thousand signals must cause at least 1 extra read
    // and at most 30.
    const int reads = FeedReads(machine) - 1;
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, 30);

    // Still responsive: the next scan comes through.
    machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
}

TEST_F(Engine, AMachineAnsweringGarbageShowsAnErrorAndIsReadAgain)
{
    // A 200 ms interval makes reads repeat on their own, so the entry recovers without a signal.
    const ID id = Entry({.interval = 200});
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) >= 1 && State(id) == std::make_pair(1, 0); }));
    // The next two reads get a reply that is not XML, and that sets the entry's error flag.
    machine.InjectFault(QuillhavenSim::FaultKind::NonXml, 2);
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id).second == 1; }));
    machine.PublishScan("alice");
    // The scan is logged only after a read succeeds, and that same read clears the error flag.
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1 && State(id) == std::make_pair(1, 0); }));
}

}  // namespace


// A machine that shows another certificate gets no request from any worker; the entry
// shows its error and keeps its events, the person is asked once, and once the new
// certificate is accepted the entry reads the machine again.
TEST_F(Engine, AChangedCertificateIsRefusedUntilAccepted)
{
    // The certificate store is a process-wide singleton. It is reset here and at the end so that
    // no pinned fingerprint crosses over between tests.
    HTTP::Certificates::Instance().Reset();
    TempDir kept;
    HTTP::Certificates::Instance().Open(kept / "certificates.dat");
    // The question holds its answer until the test calls Answer, which keeps the changed
    // certificate refused in the meantime.
    auto question = std::make_shared<HeldCertificateQuestion>();
    HTTP::Certificates::Instance().SetQuestion(question);
    limits.values.subscribeIntervalMs = 300;
    limits.values.retrySubscribeIntervalMs = 200;
    limits.Apply();
    machine.PublishScan("alice");
    const ID id = Entry();
    Fakes::ChangeEntry(manager, id, [&](MonitoredEntry::EntryProperty& p) {
        auto mfp = p.GetMFP();
        mfp.SetHTTPS(machine.HttpsPort());
        mfp.SetSSL(true);
        p.SetMFP(mfp);
    });
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }));
    // The first successful connection over SSL pins the machine's current fingerprint.
    EXPECT_EQ(HTTP::Certificates::Instance().Pinned("127.0.0.1", machine.HttpsPort()), machine.CertificateFingerprint());

    machine.RenewCertificate();
    const std::size_t before = machine.Requests().size();
    machine.PublishScan("alice");  // its signal makes the monitor try the machine
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id).second != 0; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // several renewals due meanwhile
    // While the new certificate is refused, no request reaches the machine, renewals included.
    EXPECT_EQ(machine.Requests().size(), before);
    EXPECT_EQ(Logged(id), 1u);
    // However many attempts fail, the person is asked about the new certificate only once.
    EXPECT_EQ(question->Asked().size(), 1u);

    question->Answer(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()) && State(id).second == 0; }, 5000));
    machine.PublishScan("alice");
    // Three events are logged: the first scan, the one published while the certificate was
    // refused, and this one.
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 3; }, 5000));
    EXPECT_EQ(question->Asked().size(), 1u);
    HTTP::Certificates::Instance().Reset();
}
