// The real norvane4 and quillhaven-sim processes on 127.0.0.1, offscreen, with
// throwaway directories: what a person at the workstation would see happen.

#include "HangServer.hpp"
#include "SimProcess.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "MonitoredEntry/Password.hpp"

#include <boost/algorithm/string/replace.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    NotifierEnvironment notifier;
    int listenPort = FreeUdpPort();

    /// Adds a monitored entry for `host` to the data file the installer wrote.
    void AddEntry(const std::wstring& host, int http, int https, bool ssl)
    {
        auto manager = std::make_shared<MonitoredEntry::EntryManager>();
        MonitoredEntry::DataFile::Load(manager, notifier.dataFile());
        {
            MonitoredEntry::EntryManager::Transaction transaction(*manager);
            transaction.Append(MonitoredEntry::EntryProperty(
                true, MonitoredEntry::MFP(boost::none, host, http, https, ssl),
                MonitoredEntry::User(boost::none, L"alice", MonitoredEntry::Password(L"secret")),
                MonitoredEntry::Config(200, 60000, true, true, false, 10000, false, false, 0)));
            transaction.Commit();
        }
        MonitoredEntry::DataFile::Save(*manager, notifier.dataFile());
    }

    bool subscribed(const SimProcess& machine, int times = 1)
    {
        return WaitUntil([&] { return machine.Count("SUBSCRIBETOFEED -> 200 SUCCESS") >= times; }, 30s);
    }
};

TEST_F(EndToEnd, AScanAtTheMachineEndsUpInTheDataFile)
{
    SimProcess machine({"alice:secret:Alice", "bob:pw:Bob"}, notifier.env.root().path());
    notifier.Install(machine, "alice", "secret", listenPort);
    auto running = notifier.Start();
    ASSERT_TRUE(subscribed(machine)) << machine.Log();

    machine.Command("scan bob");
    machine.Command("scan alice pdf Contract");
    // The popup fetches the thumbnail of alice's document only.
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("NVF=6&DC=0002&UN=alice") >= 1; }, 30s)) << machine.Log();

    EXPECT_EQ(notifier.Run({}), 11) << "a second start is refused";
    EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
    EXPECT_EQ(running->Wait(30s), 0);
    EXPECT_EQ(machine.Count("UNSUBSCRIBETOFEED -> 200 SUCCESS"), 1);
    EXPECT_EQ(notifier.LoggedEvents(), 1);
}

TEST_F(EndToEnd, AMachineThatStopsAnsweringIsWatchedAgainWithoutLosingAnEvent)
{
    SimProcess machine({"alice:secret"}, notifier.env.root().path());
    notifier.Install(machine, "alice", "secret", listenPort);
    notifier.SetSubscriptionIntervals(1000, 300);

    auto running = notifier.Start();
    ASSERT_TRUE(subscribed(machine));

    // The machine fails every request for a while; a document arrives meanwhile.
    const int failures = 8;
    machine.Command("fault 500 " + std::to_string(failures));
    machine.Command("scan alice pdf During the outage");
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("-> 500") >= failures; }, 30s)) << machine.Log();

    // Back again: the notifier subscribes anew and the next signal brings both documents.
    const int before = machine.Count("SUBSCRIBETOFEED -> 200 SUCCESS");
    ASSERT_TRUE(subscribed(machine, before + 1));
    machine.Command("scan alice pdf After the outage");
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("NVF=6&DC=0002") >= 1; }, 30s)) << machine.Log();

    EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
    EXPECT_EQ(running->Wait(30s), 0);
    EXPECT_EQ(notifier.LoggedEvents(), 2) << "the document of the outage was not lost";
}

TEST_F(EndToEnd, TerminationDuringABurstSavesWhatWasLoggedAndTheRestFollowsAtTheNextStart)
{
    SimProcess machine({"alice:secret"}, notifier.env.root().path());
    notifier.Install(machine, "alice", "secret", listenPort);
    auto running = notifier.Start();
    ASSERT_TRUE(subscribed(machine));

    const int burst = 12;
    for (int i = 0; i < burst; ++i) machine.Command("scan alice");
    running->Signal(SIGTERM);
    EXPECT_EQ(running->Wait(60s), 0);
    const int saved = notifier.LoggedEvents();
    EXPECT_GE(saved, 0) << "the data file loads";
    EXPECT_LE(saved, burst);

    // The next start reads the feed again: whatever the first run had not logged follows.
    int logged = saved;
    for (int attempt = 0; attempt < 20 && logged < burst; ++attempt) {
        auto again = notifier.Start();
        ASSERT_TRUE(subscribed(machine, 2 + attempt));
        std::this_thread::sleep_for(1000ms);
        EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
        EXPECT_EQ(again->Wait(30s), 0);
        logged = notifier.LoggedEvents();
    }
    EXPECT_EQ(logged, burst) << "events were lost";
}

TEST_F(EndToEnd, AnEndBesideMachinesThatHangIsQuickAndKeepsTheEventReadJustBefore)
{
    SimProcess machine({"alice:secret"}, notifier.env.root().path());
    notifier.Install(machine, "alice", "secret", listenPort);
    // Only the end of the session saves: no periodic save comes to the rescue.
    auto settings = ReadFile(notifier.settings());
    boost::replace_all(settings, "REGULAR_SERIALIZE_INTERVAL_MS = 500", "REGULAR_SERIALIZE_INTERVAL_MS = 3600000");
    WriteFile(notifier.settings(), settings);
    // One machine takes requests and never answers, one stalls in the TLS handshake.
    HangServer silent("127.0.0.2"), handshake("127.0.0.3");
    AddEntry(L"127.0.0.2", silent.Port(), 443, false);
    AddEntry(L"127.0.0.3", 80, handshake.Port(), true);

    auto running = notifier.Start();
    ASSERT_TRUE(subscribed(machine)) << machine.Log();
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted() > 0 && handshake.Accepted() > 0; }, 30s));
    // Answered reads only: the machine's challenge for credentials is not one.
    const std::string read = "GET /vozoz/rss/alice user=alice -> 200";
    const int reads = machine.Count(read);
    machine.Command("scan alice pdf Last one");
    ASSERT_TRUE(WaitUntil([&] { return machine.Count(read) > reads; }, 30s)) << machine.Log();

    running->Signal(SIGTERM);
    // Generous: the machines' own timeouts would take minutes.
    EXPECT_EQ(running->Wait(20s), 0);
    EXPECT_EQ(notifier.LoggedEvents(), 1) << "the event read just before the end was not saved";
    EXPECT_EQ(machine.Count("UNSUBSCRIBETOFEED -> 200 SUCCESS"), 1);
}

}  // namespace

// A machine as offices have them: HTTPS with its own certificate and Digest credentials.
// When it shows another certificate, the running program sends it nothing more, keeps
// running and keeps the entry's events (without a screen nobody accepts the new one).
TEST_F(EndToEnd, AMachineWithAChangedCertificateGetsNothingAndTheEventsStay)
{
    SimProcess machine({"alice:secret:Alice"}, notifier.env.root().path(), 0, {"--digest"});
    ASSERT_EQ(notifier.Run({"-i", "--host=127.0.0.1", "--http=" + std::to_string(machine.HttpPort()),
                            "--https=" + std::to_string(machine.HttpsPort()), "--uname=alice", "--uid=alice",
                            "--upass=secret"}),
              0);
    auto data = ReadFile(notifier.dataFile());
    ASSERT_NE(data.find("<SSL>0</SSL>"), std::string::npos);
    data.replace(data.find("<SSL>0</SSL>"), 12, "<SSL>1</SSL>");
    WriteFile(notifier.dataFile(), data);
    auto settings = ReadFile(notifier.settings());
    settings.replace(settings.find("PORT = 61010"), 12, "PORT = " + std::to_string(listenPort));
    WriteFile(notifier.settings(), settings);

    auto running = notifier.Start();
    ASSERT_TRUE(subscribed(machine)) << machine.Log();
    machine.Command("scan alice pdf Contract");
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("NVF=6&DC=0001&UN=alice") >= 1; }, 30s)) << machine.Log();
    EXPECT_GE(machine.Count("/vozoz/rss/alice user=alice -> 200"), 1) << "the feed is read with Digest";
    const std::string kept = machine.Command("certificate").substr(12);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(ReadFile(notifier.env.dataDirectory() / "certificates.dat").find(kept), std::string::npos);

    machine.Command("certificate new");
    const int before = machine.Count("HTTP 127.0.0.1");
    machine.Command("scan alice pdf After the change");  // its signal makes the notifier try
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("UDP sent") >= 2; }, 10s));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(machine.Count("HTTP 127.0.0.1"), before) << machine.Log();
    EXPECT_TRUE(running->Running());

    EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
    EXPECT_EQ(running->Wait(30s), 0);
    EXPECT_EQ(machine.Count("HTTP 127.0.0.1"), before) << "not even the unsubscription";
    EXPECT_EQ(notifier.LoggedEvents(), 1);
    // The question went out once, naming the machine; without a screen it is printed and answered No.
    const std::string errors = running->Stderr();
    const std::string named = "127.0.0.1:" + std::to_string(machine.HttpsPort());
    const auto first = errors.find(named);
    EXPECT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(named, first + 1), std::string::npos) << errors;
    EXPECT_EQ(ReadFile(notifier.env.dataDirectory() / "certificates.dat").find(machine.Command("certificate").substr(12, 20)),
              std::string::npos) << "the new certificate was not accepted";
}
