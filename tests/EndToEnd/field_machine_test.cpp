// The whole road of an event against a machine as offices have them: strict about its
// parameters, forgetting subscriptions that are not renewed, answering failures the
// notifier must live through, writing Windows-31J under a Shift_JIS label and tag-soup
// descriptions, and asking for Digest credentials. Real norvane4 and quillhaven-sim processes.

#include "SimProcess.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The machine's field settings, all at once; a further switch is one more line.
const std::vector<std::vector<std::string>> fieldSwitches = {
    {"--subscription-lifetime-ms", "2500"},
    {"--inject-result", "SUBSCRIBETOFEED:FAIL_QH_NETWORK_MODE"},
    {"--inject-result", "SUBSCRIBETOFEED:FAIL_LISTENPORT_UNREACHABLE"},
    {"--inject-result", "UNSUBSCRIBETOFEED:FAIL_NO_SUCH_ENTRY"},
    {"--windows-31j", "Shift_JIS"},
    {"--html-descriptions"},
    {"--trailing-channel"},
    {"--digest"},
};

std::vector<std::string> FieldOptions()
{
    std::vector<std::string> options;
    for (const auto& line : fieldSwitches)
        options.insert(options.end(), line.begin(), line.end());
    return options;
}

TEST(FieldMachine, AnEventTravelsTheWholeRoadAgainstAFieldMachine)
{
    NotifierEnvironment notifier;
    SimProcess machine({"alice:secret:アリス"}, notifier.env.root().path(), 0, FieldOptions());
    notifier.Install(machine, "alice", "secret", FreeUdpPort());
    // Renewals well within the machine's subscription lifetime; quick retries.
    notifier.SetSubscriptionIntervals(1000, 300);

    auto running = notifier.Start();
    // The refused subscriptions are tried again until one holds.
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("SUBSCRIBETOFEED -> 200 SUCCESS") >= 1; }, 30s)) << machine.Log();
    EXPECT_EQ(machine.Count("SUBSCRIBETOFEED -> 200 FAIL_"), 2);

    // Three renewals a second apart outlast one lifetime: only they keep the machine
    // signalling.
    EXPECT_TRUE(WaitUntil([&] { return machine.Count("SUBSCRIBETOFEED -> 200 SUCCESS") >= 4; }, 30s))
        << machine.Log();

    // The reading after the first signal fails; the next signal brings both documents.
    machine.Command("result RSS FAIL_QH_NETWORK_MODE");
    machine.Command("scan alice pdf First");
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("rss/alice user=alice -> 200 FAIL_QH_NETWORK_MODE") >= 1; }, 30s))
        << machine.Log();
    machine.Command("scan alice jpeg Second");
    for (const char* thumbnail : {"NVF=6&DC=0001&UN=alice", "NVF=6&DC=0002&UN=alice"})
        ASSERT_TRUE(WaitUntil([&] { return machine.Count(thumbnail) >= 1; }, 30s)) << thumbnail << machine.Log();

    // A machine that has lost the entry at the end does not hold up the notifier.
    EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
    EXPECT_EQ(running->Wait(30s), 0);
    EXPECT_EQ(machine.Count("UNSUBSCRIBETOFEED -> 200 FAIL_NO_SUCH_ENTRY"), 1);
    EXPECT_EQ(notifier.LoggedEvents(), 2);
    // Every request the notifier made was one a strict machine takes.
    EXPECT_EQ(machine.Count("-> 400"), 0) << machine.Log();
    EXPECT_EQ(machine.Count("FAIL_INVALID_PARAMETER"), 0) << machine.Log();
    EXPECT_EQ(machine.Count("UDP sent"), 2);
}

} // namespace
