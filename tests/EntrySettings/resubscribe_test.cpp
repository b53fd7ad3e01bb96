// What makes the subscription keeper subscribe again, counted at the simulated machine:
// only a change of the machine's addresses or of the account, never the same values
// written back or a new name shown for them.

#include "Support.hpp"

#include "Fakes.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/DetectedEvent.hpp"
#include "Monitoring/EventMonitorManager.hpp"
#include "Monitoring/MachineMonitorManager.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"

#include "QuillhavenSim/Machine.hpp"

#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

using namespace EntrySettings;

constexpr int UserPage = 1;
constexpr int PasswordEdit = 1063;

class Resubscription : public ::testing::Test {
protected:
    Resubscription()
    {
        EnsureApplication();
        machine.AddUser("alice", "secret", "Alice");
        machine.SetMachineName("MX-1");
        limits.values.machineMonitorIntervalMs = 100;
        limits.Apply();
        id = Fakes::AddEntry(manager, L"127.0.0.1", machine.HttpPort());
        manager.AddObserver(&events);
        manager.AddObserver(&machines);
    }
    ~Resubscription() override
    {
        machines.StopAll();
        manager.RemoveObserver(&machines);
        events.StopAll();
        manager.RemoveObserver(&events);
    }

    int Subscriptions() const
    {
        int count = 0;
        for (const auto& request : machine.Requests())
            if (request.command == "SUBSCRIBETOFEED") ++count;
        return count;
    }

    // The sheet opened on the user page, its password edit set to `password`, then OK.
    void OkInTheSettings(const QString& password)
    {
        UI::EntryConfigSheet sheet(manager, id);
        sheet.show();
        sheet.SetActivePage(UserPage);
        ProcessEvents();
        Control<QLineEdit>(sheet, PasswordEdit)->setText(password);
        sheet.OkButton()->click();
        ProcessEvents();
    }

    Fakes::ScopedLimits limits;
    ScopedMessages messages;
    QuillhavenSim::Machine machine;
    MonitoredEntry::EntryManager manager;
    MachineEvent::DetectedEventQueue queue{20};
    Monitor::EventMonitorManager events{manager, queue};
    Monitor::MachineMonitorManager machines{manager};
    ID id;
};

TEST_F(Resubscription, OnlyAChangedAccountSubscribesAgain)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        bool subscribesAgain;
    };
    const Case cases[] = {
        {"OK in the settings with the password as it was",
         [this] { OkInTheSettings(QStringLiteral("secret")); }, false},
        {"a new machine name reported by the machine",
         [this] {
             machine.SetMachineName("MX-2");
             ASSERT_TRUE(Fakes::WaitFor(
                 [&] { return Fakes::PropertyOf(manager, id).GetMFP().GetName() == std::wstring(L"MX-2"); }));
         },
         false},
        {"the same password enciphered anew",
         [this] {
             Fakes::ChangeEntry(manager, id, [](MonitoredEntry::EntryProperty& property) {
                 auto user = property.GetUser();
                 user.SetPassword(MonitoredEntry::Password(L"secret"));
                 property.SetUser(user);
             });
         },
         false},
        {"another password typed in the settings",
         [this] { OkInTheSettings(QStringLiteral("changed")); }, true},
    };

    // The names reported at the start are in place and the first subscription is made.
    ASSERT_TRUE(Fakes::WaitFor([&] {
        const auto property = Fakes::PropertyOf(manager, id);
        return property.GetSubscriptionState() == 1 && property.GetUser().GetName() == std::wstring(L"Alice") &&
               property.GetMFP().GetName() == std::wstring(L"MX-1");
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = Subscriptions();
        c.change();
        if (c.subscribesAgain) {
            EXPECT_TRUE(Fakes::WaitFor([&] { return Subscriptions() > before; }));
        } else {
            // Several machine-monitor rounds: each writes the names it was told.
            SpinUntil([] { return false; }, std::chrono::milliseconds(800));
            EXPECT_EQ(Subscriptions(), before);
        }
    }
}

}  // namespace
