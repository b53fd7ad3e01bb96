// The engine on bad days: machines that hang or restart and forget their subscribers,
// a listen port someone else holds, workers that meet an unexpected failure.

#include "EngineFixture.hpp"

#include "HangServer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace {

using namespace EngineTesting;
using namespace std::chrono_literals;

/// Counts the change notices that reach an observer registered after the engine's.
class NoticeCounter : public MonitoredEntry::EntryManager::Observer {
public:
    void OnEntryChanged(const MonitoredEntry::EntryManager&) override { ++count; }
    std::atomic<int> count{0};
};

TEST_F(Engine, MachinesThatHangDoNotHoldUpTheStop)
{
    // Two that take a request and never answer, one that stalls in the TLS handshake;
    // the requests have no timeouts of their own here.
    HangServer first("127.0.0.2"), second("127.0.0.3"), handshake("127.0.0.4");
    Fakes::AddEntry(manager, L"127.0.0.2", first.Port());
    Fakes::AddEntry(manager, L"127.0.0.3", second.Port());
    const ID tls = Fakes::AddEntry(manager, L"127.0.0.4", 80);
    Fakes::ChangeEntry(manager, tls, [&](MonitoredEntry::EntryProperty& p) {
        p.SetMFP(MonitoredEntry::MFP(boost::none, L"127.0.0.4", 80, handshake.Port(), true));
    });
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return first.Accepted() && second.Accepted() && handshake.Accepted(); }));

    auto stop = std::async(std::launch::async, [&] { Stop(); });
    // Generous: only a real hang (requests waiting for ever) misses it.
    ASSERT_EQ(stop.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(events.GetMonitors().size(), 3u);
    for (const auto& monitor : events.GetMonitors()) EXPECT_FALSE(monitor->running());
}

struct RestartCase {
    const char* name;
    bool update;  // the person asks for a read ("更新"); else only the machine monitor looks
};

class MachineRestart : public Engine, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(MachineRestart, TheEntryIsMonitoredAgainAndItsScansSignalledWithinSeconds)
{
    if (!GetParam().update) {
        limits.values.machineMonitorIntervalMs = 200;
        limits.Apply();
    }
    std::optional<QuillhavenSim::Machine> restarting(std::in_place);
    restarting->AddUser("alice", "secret", "Alice");
    const ID id = Fakes::AddEntry(manager, L"127.0.0.1", restarting->HttpPort());
    Start(!GetParam().update);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(*restarting, Port()) && State(id) == std::make_pair(1, 0); }));

    // Power saving at night: the machine goes and comes back on the same ports,
    // having forgotten every subscriber.
    const QuillhavenSim::Options ports{restarting->HttpPort(), restarting->HttpsPort()};
    restarting.reset();
    std::this_thread::sleep_for(700ms);
    restarting.emplace(ports);
    restarting->AddUser("alice", "secret", "Alice");
    if (GetParam().update) events.OnSignal(Monitor::UpdateSignal(DistinctionOf(manager, id)));

    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(*restarting, Port()); }, 5000));
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0); }, 5000));
    restarting->PublishScan("alice");
    EXPECT_FALSE(restarting->Datagrams().empty());
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Restart, MachineRestart,
                         ::testing::Values(RestartCase{"ThenUpdate", true}, RestartCase{"ThenMachineCheck", false}),
                         [](const auto& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    QuillhavenSim::FeedRefusal refusal;
};

class QuietRestart : public Engine, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QuietRestart, IsFoundAtTheNextMachineCheckAndTheNextScanIsLogged)
{
    limits.values.machineMonitorIntervalMs = 500;
    limits.Apply();
    machine.SetFeedRefusal(GetParam().refusal);
    const ID id = Entry();  // read at its interval only once a minute; renewed once a minute
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()) && State(id) == std::make_pair(1, 0); }));

    // Between two contacts, and without a moment of silence, the machine forgets us.
    machine.Restart();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()); }, 5000));
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0); }, 5000));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(FeedRefusedAs, QuietRestart,
                         ::testing::Values(RefusalCase{"NoFeedRegistered", QuillhavenSim::FeedRefusal::Result},
                                           RefusalCase{"Status401", QuillhavenSim::FeedRefusal::Unauthorized},
                                           RefusalCase{"Status404", QuillhavenSim::FeedRefusal::NotFound}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Engine, AMachineThatTakesSubscriptionsButRefusesEveryReadIsNotHammered)
{
    limits.values.retrySubscribeIntervalMs = 300000;
    limits.Apply();
    machine.RefuseEveryFeedRead(true);
    const ID id = Entry();
    Start();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "SUBSCRIBETOFEED") >= 2; }));
    std::this_thread::sleep_until(started + 15s);
    EXPECT_LE(Count(machine, "SUBSCRIBETOFEED"), 8);
    EXPECT_LE(FeedReads(machine), 9);
    const auto property = Fakes::PropertyOf(manager, id);
    EXPECT_EQ(property.GetErrorFlag(), 1);
    EXPECT_TRUE(property.GetProblems() & MonitoredEntry::EntryProperty::FeedRefused);

    // The machine comes to its senses: the next scan is signalled, read and logged.
    machine.RefuseEveryFeedRead(false);
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
    EXPECT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0); }, 5000));
    EXPECT_EQ(Fakes::PropertyOf(manager, id).GetProblems(), 0);
}

TEST_F(Engine, ATakenListenPortIsReplacedByAFreeOneThatTheSubscriptionNames)
{
    // Another session holds the port of the settings.
    const unsigned short configured = receiver->Port();
    receiver.reset();
    boost::asio::io_context io;
    boost::asio::ip::udp::socket holder(io, {boost::asio::ip::address_v4::any(), configured});
    receiver = Monitor::EventSignalReceiver::Open();
    ASSERT_NE(receiver->Port(), configured);
    EXPECT_EQ(Limits::Current().listenPort, receiver->Port());

    const ID id = Entry();  // read at its interval only once a minute
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, receiver->Port()) && FeedReads(machine) == 1; }));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
}

TEST_F(Engine, StoppingAndRemovingTheEntryOfAHungMachineStallsNoOtherEntry)
{
    HangServer hung("127.0.0.2");
    const ID dead = Fakes::AddEntry(manager, L"127.0.0.2", hung.Port());
    const ID alive = Entry();
    Start(true);
    ASSERT_TRUE(Fakes::WaitFor([&] { return Subscribed(machine, Port()) && hung.Accepted() >= 1; }));
    NoticeCounter notices;
    manager.AddObserver(&notices);

    // Each of these waits for an unsubscription that the hung machine never answers.
    Fakes::ChangeEntry(manager, dead, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(false); });
    {
        MonitoredEntry::EntryManager::Transaction transaction(manager);
        transaction.Erase(dead);
        transaction.Commit();
    }
    const int before = notices.count;
    Fakes::ChangeEntry(manager, alive, [](MonitoredEntry::EntryProperty& p) {
        auto config = p.GetConfig();
        config.SetInterval(50000);
        p.SetConfig(config);
    });
    EXPECT_TRUE(Fakes::WaitFor([&] { return notices.count > before; }, 5000));
    EXPECT_TRUE(Fakes::WaitFor([&] { return events.GetMonitors().size() == 1; }, 5000));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(alive) == 1; }, 5000));
    manager.RemoveObserver(&notices);
}

TEST_F(Engine, AMonitorThatMeetsAnUnexpectedFailureShowsItAndCarriesOnWithoutLosingTheEvent)
{
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return FeedReads(machine) == 1 && State(id) == std::make_pair(1, 0); }));

    // The pipeline refuses events for a while (the monitor's delivery fails).
    queue.disable();
    machine.PublishScan("alice");
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id).second == 1; }));
    queue.enable();
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }));
    for (const auto& monitor : events.GetMonitors()) EXPECT_NO_THROW(monitor->rethrow());
}

}  // namespace
