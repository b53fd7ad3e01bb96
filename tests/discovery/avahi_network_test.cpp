// Discovery against a real avahi-daemon. tests/discovery/avahi-network runs this inside a
// network namespace of its own, with a private system bus and a daemon there; alone,
// the test is skipped. A simulated machine and a plain web server are announced as web
// services; the search finds both, and lists only the machine once found services are
// checked.

#include "DiscoveryTesting.hpp"
#include "PlainWebServer.hpp"
#include "Process.hpp"
#include "TempDir.hpp"

#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "QuillhavenSim/Machine.hpp"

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
    if (!std::getenv("NORVANE_AVAHI_NETWORK"))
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

}  // namespace
