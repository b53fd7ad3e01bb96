// Discovery against a real avahi-daemon. tests/discovery/avahi-network runs this inside a
// network namespace of its own, with a private system bus and a daemon there; alone,
// the tests are skipped. A simulated machine and a plain web server are announced as web
// services; the search finds both, and lists only the machine once found services are
// checked. A machine that answers only over HTTPS is listed with SSL on; a device over
// TLS that is no machine is not, and leaves no certificate behind. Without the daemon,
// the wizard's machine page says that discovery is unavailable.

#include "DiscoveryTesting.hpp"
#include "PlainWebServer.hpp"
#include "Process.hpp"
#include "TempDir.hpp"

#include "TlsWebServer.hpp"

#include "HTTP/Certificates.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "Settings/Config.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QLabel>

#include <discovery/AvahiBackend.hpp>
#include <discovery/Library.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* publish = "/usr/bin/avahi-publish";

class Announcements {
public:
    explicit Announcements(const TempDir& dir) : dir_(dir) {}

    /// Announces a web service `name` of host `hostName` at `address` and `port`.
    void Web(const std::string& name, const std::string& hostName, const std::string& address, std::uint16_t port)
    {
        Start({"-a", "-R", hostName, address});
        Start({"-s", "-H", hostName, name, "_http._tcp", std::to_string(port)});
    }

    /// Announces a printer `name` of host `hostName` at `address` whose pages are at
    /// `adminUrl` (the only way to it: no web service is announced).
    void Printer(const std::string& name, const std::string& hostName, const std::string& address,
                 const std::string& adminUrl)
    {
        Start({"-a", "-R", hostName, address});
        Start({"-s", "-H", hostName, name, "_ipp._tcp", "631", "adminurl=" + adminUrl});
    }

private:
    void Start(const std::vector<std::string>& arguments)
    {
        auto& process = running_.emplace_back(
            std::make_unique<Process>(publish, arguments, std::map<std::string, std::string>{}, dir_.path()));
        // avahi-publish reports on standard error once the daemon has the record.
        auto established = [&] { return process->Stderr().find("Established") != std::string::npos; };
        ASSERT_TRUE(WaitUntil([&] { return established() || !process->Running(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(established()) << process->Stderr();
    }

    const TempDir& dir_;
    std::vector<std::unique_ptr<Process>> running_;
};

bool NetworkWithDaemon()
{
    const char* mode = std::getenv("NORVANE_AVAHI_NETWORK");
    return mode && std::string(mode) == "1";
}

std::vector<std::wstring> Listed(const std::vector<SearchAgent::MFP>& machines)
{
    std::vector<std::wstring> listed;
    for (const auto& machine : machines)
        listed.push_back(SearchAgent::DisplayText(machine) + L" " + machine.GetHost() + L":" +
                         std::to_wstring(*machine.GetHTTP()));
    return listed;
}

TEST(AvahiNetwork, TheAnnouncedMachineIsListedAndThePlainWebServerIsNot)
{
    if (!NetworkWithDaemon())
        GTEST_SKIP() << "needs its own network namespace and avahi-daemon: run tests/discovery/avahi-network";
    EnsureApplication();
    IsolatedEnvironment env;
    TempDir dir;
    QuillhavenSim::Machine machine;
    testing_http::ScriptedServer router = PlainWebServer("127.0.0.2");
    Announcements announced(dir);
    announced.Web("Quillhaven MFP", "mfp-sim.local", "127.0.0.1", machine.HttpPort());
    announced.Web("Router", "router-sim.local", "127.0.0.2", router.Port());
    const std::wstring machineListed = L"Quillhaven MFP 127.0.0.1:" + std::to_wstring(machine.HttpPort());
    const std::wstring routerListed = L"Router 127.0.0.2:" + std::to_wstring(router.Port());

    Discovery::Library library(std::make_shared<Discovery::AvahiBackend>(std::chrono::seconds(10)));
    SearchAgent agent(nullptr, library);
    // Both services are there to be found...
    EXPECT_EQ((std::vector<std::wstring>{machineListed, routerListed}), Listed(agent.GetMachines()));
    EXPECT_EQ(router.Requests().size(), 0u);

    // ...and the program offers only the one that answers as a machine.
    SearchAgent::ListOnlyMachines(library);
    agent.SearchAgain(nullptr);
    EXPECT_EQ(std::vector<std::wstring>{machineListed}, Listed(agent.GetMachines()));
    EXPECT_GE(router.Requests().size(), 1u);
}

TEST(AvahiNetwork, AnHttpsOnlyMachineIsListedWithSslAndATlsDeviceLeavesNoCertificate)
{
    if (!NetworkWithDaemon())
        GTEST_SKIP() << "needs its own network namespace and avahi-daemon: run tests/discovery/avahi-network";
    EnsureApplication();
    IsolatedEnvironment env;
    TempDir dir;
    auto& certificates = HTTP::Certificates::Instance();
    certificates.Reset();
    certificates.Open(env.root() / "certificates.dat");
    QuillhavenSim::Machine machine;  // its HTTP port is not announced: port 80 takes nothing here
    TlsWebServer router("127.0.0.2");
    Announcements announced(dir);
    announced.Printer("Secure MFP", "mfp-tls.local", "127.0.0.1",
                      "https://127.0.0.1:" + std::to_string(machine.HttpsPort()) + "/");
    announced.Printer("Secure Router", "router-tls.local", "127.0.0.2",
                      "https://127.0.0.2:" + std::to_string(router.Port()) + "/");

    Discovery::Library library(std::make_shared<Discovery::AvahiBackend>(std::chrono::seconds(10)));
    SearchAgent::ListOnlyMachines(library);
    SearchAgent agent(nullptr, library);
    const auto machines = agent.GetMachines();
    ASSERT_EQ(machines.size(), 1u) << (machines.empty() ? std::string() : Text::Narrow(machines[0].GetHost()));
    EXPECT_EQ(SearchAgent::DisplayText(machines[0]), L"Secure MFP");
    EXPECT_TRUE(machines[0].GetSSL());
    EXPECT_EQ(machines[0].GetHTTPS().value_or(-1), machine.HttpsPort());
    EXPECT_GE(router.Handshakes(), 1) << "the router was asked over TLS";
    EXPECT_EQ(certificates.Pinned("127.0.0.2", router.Port()), "");
    certificates.Reset();
}

// A system bus without an Avahi daemon on it (the script runs this before it starts the
// daemon): the wizard's machine page says that discovery is unavailable on this computer
// and that the host can be typed in.
TEST(AvahiNetwork, WithoutTheDaemonTheWizardSaysDiscoveryIsUnavailable)
{
    const char* mode = std::getenv("NORVANE_AVAHI_NETWORK");
    if (!mode || std::string(mode) != "without-daemon")
        GTEST_SKIP() << "needs a system bus of its own without avahi-daemon: run tests/discovery/avahi-network";
    EnsureApplication();
    IsolatedEnvironment env;
    Discovery::Library::Instance().SetBackend(std::make_shared<Discovery::AvahiBackend>(std::chrono::seconds(10)));
    {
        UI::EntryWizard::Settings settings;
        settings.defaultProperty = MonitoredEntry::MakeDefaultEntryProperty(EntryDefaults());
        UI::EntryWizard::Wizard wizard(std::make_shared<MonitoredEntry::EntryManager>(), settings);
        wizard.show();
        auto& page = *static_cast<UI::EntryWizard::MachineSelectPage*>(
            wizard.GetPage(UI::EntryWizard::PageKey::MachineSelect));
        ASSERT_TRUE(SpinUntil([&] { return page.Searched(); }));
        auto* note = wizard.findChild<QLabel*>(QString::number(UI::EntryWizard::ControlId::DiscoveryNote));
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text().toStdWString(), LoadString(StringId::DiscoveryUnavailable));
    }
    Discovery::Library::Instance().SetBackend(std::make_shared<FakeBackend>());
}

}  // namespace
