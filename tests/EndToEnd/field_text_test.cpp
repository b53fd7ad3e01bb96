// The whole road against a machine that writes as machines in offices do: Windows-31J
// under a Shift_JIS label (its user names included), tag-soup descriptions, channel
// elements after the items.

#include "SimProcess.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Utility/Text.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The texts of the events logged for the first entry of the data file.
std::vector<std::wstring> LoggedTexts(const NotifierEnvironment& notifier)
{
    auto manager = std::make_shared<MonitoredEntry::EntryManager>();
    MonitoredEntry::DataFile::Load(manager, notifier.dataFile());
    std::lock_guard lock(*manager);
    std::vector<std::wstring> texts;
    if (manager->GetDB().Count() == 0) return texts;
    for (const auto& event : manager->GetDB().GetEntryList().front()->ReadEventLog().GetEventList())
        texts.push_back(event.GetProperty().GetInfo());
    return texts;
}

TEST(EndToEndFieldText, AnEventFromAFieldMachineIsLoggedWithExactlyItsText)
{
    NotifierEnvironment notifier;
    const std::string user = "\xE9\xAB\x99\xE6\xA9\x8B\xE2\x91\xA0";  // 髙橋①
    SimProcess machine({user + ":secret:\xEF\xA8\x91\xE5\xB1\xB1"}, notifier.env.root().path());
    for (const char* command : {"text windows-31j", "descriptions html", "trailing on"})
        ASSERT_EQ(machine.Command(command).rfind("error", 0), std::string::npos) << command;
    notifier.Install(machine, user, "secret", FreeUdpPort());
    auto running = notifier.Start();
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("SUBSCRIBETOFEED -> 200 SUCCESS") >= 1; }, 30s)) << machine.Log();

    const std::string title = "\xE2\x91\xA0\xE9\xAB\x99 \xE3\x88\xB1\xEF\xA8\x91";  // ①髙 ㈱﨑
    machine.Command("scan " + user + " pdf " + title);
    // The popup fetches the thumbnail the tag-soup description points at.
    ASSERT_TRUE(WaitUntil([&] { return machine.Count("NVF=6&DC=0001&UN=") >= 1; }, 30s)) << machine.Log();

    EXPECT_EQ(notifier.Run({"--uninstall"}), 0);
    EXPECT_EQ(running->Wait(30s), 0);
    EXPECT_EQ(LoggedTexts(notifier), std::vector<std::wstring>{Text::Widen(title)});
}

}  // namespace
