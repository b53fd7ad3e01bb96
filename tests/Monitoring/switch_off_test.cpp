// Switching an entry's monitoring off takes effect at once, whatever its subscription
// keeper is doing: no request with the password follows, no feed is read, nothing is
// logged or announced, also when the machine answers later.

#include "EngineFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace EngineTesting;
using namespace std::chrono_literals;

enum class KeeperState { Waiting, Failing, BeforeFirstSuccess };

struct SwitchOffCase {
    const char* name;
    KeeperState state;
};

// Requests that carry the password: subscriptions and feed reads.
int WithPassword(const QuillhavenSim::Machine& machine)
{
    return Count(machine, "SUBSCRIBETOFEED") + Count(machine, "", "GET");
}

class SwitchOff : public Engine, public ::testing::WithParamInterface<SwitchOffCase> {};

TEST_P(SwitchOff, EndsEveryRequestWithThePasswordAndEveryAnnouncement)
{
    limits.values.retrySubscribeIntervalMs = 100;
    limits.Apply();
    const KeeperState state = GetParam().state;
    const ID id = Entry();
    if (state == KeeperState::Failing) machine.AddUser("alice", "changed", "Alice");  // every subscription refused
    if (state == KeeperState::BeforeFirstSuccess) machine.InjectFault(QuillhavenSim::FaultKind::Slow, 1, 1500);
    if (state != KeeperState::Waiting) machine.PublishScan("alice");
    Start();

    switch (state) {
    case KeeperState::Waiting:
        ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
        break;
    case KeeperState::Failing:
        ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "SUBSCRIBETOFEED") >= 2; }));
        break;
    case KeeperState::BeforeFirstSuccess:
        // The first subscription is on its way and not answered yet.
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(State(id).first, 0);
        break;
    }

    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(false); });
    const auto switchedOff = std::chrono::steady_clock::now();
    ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "UNSUBSCRIBETOFEED") == 1; }));
    // At most the request under way when the switch went off is answered after it.
    const int sent = WithPassword(machine);

    // The machine is fine again and has news; the person asks for a read as well.
    machine.AddUser("alice", "secret", "Alice");
    machine.PublishScan("alice");
    events.OnSignal(Monitor::UpdateSignal(DistinctionOf(manager, id)));
    // Long enough for a slow answer, and for ten retries of a keeper that kept going.
    std::this_thread::sleep_until(switchedOff + 2s);
    EXPECT_EQ(WithPassword(machine), sent);
    EXPECT_EQ(FeedReads(machine), state == KeeperState::Waiting ? 1 : 0);
    EXPECT_EQ(Logged(id), 0u);
    EXPECT_TRUE(popups.MadeSoFar().empty());
    EXPECT_EQ(State(id).first, 2);
    for (const auto& monitor : events.GetMonitors()) EXPECT_TRUE(monitor->running());
}

INSTANTIATE_TEST_SUITE_P(KeeperIs, SwitchOff,
                         ::testing::Values(SwitchOffCase{"Waiting", KeeperState::Waiting},
                                           SwitchOffCase{"Failing", KeeperState::Failing},
                                           SwitchOffCase{"BeforeItsFirstSuccess", KeeperState::BeforeFirstSuccess}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Engine, SwitchedOnAgainItSubscribesAndReadsAtOnce)
{
    const ID id = Entry();
    Start();
    ASSERT_TRUE(Fakes::WaitFor([&] { return State(id) == std::make_pair(1, 0) && FeedReads(machine) == 1; }));
    // Off, and on again as soon as the keeper has unsubscribed (whether or not the
    // monitor's thread has taken the keeper down by then).
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(false); });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "UNSUBSCRIBETOFEED") == 1; }));
    Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& p) { p.SetMonitoring(true); });
    ASSERT_TRUE(Fakes::WaitFor([&] { return Count(machine, "SUBSCRIBETOFEED") == 2 && Subscribed(machine, Port()); }));
    machine.PublishScan("alice");
    EXPECT_TRUE(Fakes::WaitFor([&] { return Logged(id) == 1; }, 5000));
    EXPECT_EQ(State(id), std::make_pair(1, 0));
}

}  // namespace
