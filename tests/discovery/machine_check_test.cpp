// Only services that answer as a machine are offered: the program's check asks each
// address found for its machine settings, the simulated machine answers, a plain web
// server and a closed port do not.

#include "DiscoveryTesting.hpp"
#include "PlainWebServer.hpp"
#include "TempDir.hpp"
#include "TlsWebServer.hpp"

#include "HTTP/Certificates.hpp"

#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "QuillhavenSim/Machine.hpp"

#include <discovery/Library.hpp>

#include <utility>  // Boost 1.74 asio uses std::exchange without including it

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using Discovery::Machine;

namespace {

std::vector<std::wstring> Hosts(const std::vector<SearchAgent::MFP>& machines)
{
    std::vector<std::wstring> hosts;
    for (const auto& machine : machines) hosts.push_back(machine.GetHost() + L":" + std::to_wstring(*machine.GetHTTP()));
    return hosts;
}

// A port of 127.0.0.1 that nothing listens on (taken and given back).
std::uint16_t ClosedPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

class MachineCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    IsolatedEnvironment env;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Discovery::Library library{backend};
};

TEST_F(MachineCheck, OnlyServicesAnsweringAsAMachineAreListed)
{
    QuillhavenSim::Machine machine;
    testing_http::ScriptedServer router = PlainWebServer("127.0.0.2");
    const std::uint16_t closed = ClosedPort();
    backend->machines = {
        MakeMachine(L"127.0.0.1", L"MFP", L"mfp.local", machine.HttpPort(), machine.HttpsPort()),
        MakeMachine(L"127.0.0.2", L"Router", L"router.local", router.Port(), closed),
        // Announced with a web port nothing takes: the machine is reached over HTTPS.
        MakeMachine(L"127.0.0.1", L"MFP over HTTPS", L"", closed, machine.HttpsPort()),
        MakeMachine(L"127.0.0.1", L"Gone", L"", closed, closed),
    };
    SearchAgent::ListOnlyMachines(library);
    SearchAgent agent(nullptr, library);
    const std::vector<std::wstring> expected = {L"127.0.0.1:" + std::to_wstring(machine.HttpPort()),
                                                L"127.0.0.1:" + std::to_wstring(closed)};
    EXPECT_EQ(expected, Hosts(agent.GetMachines()));
    EXPECT_GE(router.Requests().size(), 1u) << "the web server was asked and its answer judged";
}

// A machine that answers only over HTTPS is listed with SSL on, reached on its HTTPS
// port; a web server over TLS that is no machine is not listed, and the checks keep no
// certificate of anything they asked.
TEST_F(MachineCheck, AnHttpsOnlyMachineIsListedWithSslAndNothingShownOverTlsIsKept)
{
    auto& certificates = HTTP::Certificates::Instance();
    certificates.Reset();
    certificates.Open(env.root() / "certificates.dat");
    QuillhavenSim::Machine machine;
    TlsWebServer router("127.0.0.2");
    const std::uint16_t closed = ClosedPort();
    backend->machines = {
        MakeMachine(L"127.0.0.1", L"MFP over HTTPS", L"", closed, machine.HttpsPort()),
        MakeMachine(L"127.0.0.2", L"Router", L"", closed, static_cast<std::uint16_t>(router.Port())),
    };
    SearchAgent::ListOnlyMachines(library);
    SearchAgent agent(nullptr, library);
    const auto machines = agent.GetMachines();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].GetName().value_or(L""), L"MFP over HTTPS");
    EXPECT_TRUE(machines[0].GetSSL()) << "reached over HTTPS, the only way it answers";
    EXPECT_EQ(machines[0].GetHTTPS().value_or(-1), machine.HttpsPort());
    EXPECT_TRUE(machines[0].IsValid());
    EXPECT_TRUE(SearchAgent::AnswersOnlyOverHttps(machines[0]));

    EXPECT_GE(router.Handshakes(), 1) << "the router was asked over TLS";
    EXPECT_EQ(certificates.Pinned("127.0.0.2", router.Port()), "") << "a device that is no machine";
    EXPECT_EQ(certificates.Pinned("127.0.0.1", machine.HttpsPort()), "") << "a probe is no contact of an entry";
    certificates.Reset();
}

// The checks of one search run side by side: each one here waits until all have begun.
TEST_F(MachineCheck, ChecksRunSideBySideAndAFailingCheckDropsItsMachine)
{
    backend->machines = {MakeMachine(L"10.0.0.1", L"A"), MakeMachine(L"10.0.0.2", L"B"),
                         MakeMachine(L"10.0.0.3", L"C")};
    std::mutex mutex;
    std::condition_variable all;
    int begun = 0;
    library.SetMachineCheck([&](const Machine& machine) {
        std::unique_lock lock(mutex);
        ++begun;
        all.notify_all();
        if (!all.wait_for(lock, std::chrono::seconds(20), [&] { return begun == 3; })) return false;
        if (machine.firstName == L"B") throw std::runtime_error("no answer");
        return true;
    });
    SearchAgent agent(nullptr, library);
    const auto machines = agent.GetMachines();
    ASSERT_EQ(machines.size(), 2u);
    EXPECT_EQ(machines[0].GetHost(), L"10.0.0.1");
    EXPECT_EQ(machines[1].GetHost(), L"10.0.0.3");
}

}  // namespace
