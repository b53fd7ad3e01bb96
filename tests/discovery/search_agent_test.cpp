// SearchAgent over the library: records become machine parts, arrays are read only
// where they should be, and the library's error codes become the right exceptions.

#include "DiscoveryTesting.hpp"

#include "Settings/Config.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "System/SystemError.hpp"

#include <discovery/Library.hpp>

#include "TempDir.hpp"

#include <gtest/gtest.h>

using Discovery::Machine;

namespace {

// Members are built in declaration order, so the isolated environment exists before the library is
// made over the fake backend; each test scripts what the library sees by setting backend->machines
// or backend->failure.
class SearchAgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    IsolatedEnvironment env;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Discovery::Library library{backend};

    // Builds the MFP the agent is expected to give back; SSL is taken from the entry defaults of
    // Config rather than fixed, so the expectation follows whatever the isolated settings hold.
    SearchAgent::MFP Expected(boost::optional<std::wstring> name, std::wstring host, int http, int https)
    {
        SearchAgent::MFP mfp;
        mfp.SetName(name);
        mfp.SetHost(host);
        mfp.SetHTTP(http);
        mfp.SetHTTPS(https);
        mfp.SetSSL(Config::Instance().entryDefaults().ssl);
        return mfp;
    }
};

TEST_F(SearchAgentTest, RecordsBecomeMachinePartsInArrayOrder)
{
    // The second record has an empty second field and the third has both name fields empty with
    // ports 0, so the three rows cover a named entry, a fallback name and no name at all.
    backend->machines = {
        {L"10.0.0.1", L"Alpha", L"alpha.local", 80, 443},
        {L"10.0.0.2", L"", L"beta.local", 8080, 8443},
        {L"10.0.0.3", L"", L"", 0, 0},
    };
    SearchAgent agent(nullptr, library);
    const auto machines = agent.GetMachines();
    // Per these expectations the second field is the name, the third field stands in when it is
    // empty ("beta.local"), and with both empty the name is none.
    const std::vector<SearchAgent::MFP> expected = {
        Expected(std::wstring(L"Alpha"), L"10.0.0.1", 80, 443),
        Expected(std::wstring(L"beta.local"), L"10.0.0.2", 8080, 8443),
        Expected(boost::none, L"10.0.0.3", 0, 0),  // port 0 is present, not absent
    };
    EXPECT_EQ(expected, machines);
    // DisplayText is expected to show the name when present and the host otherwise, as the third
    // machine shows.
    EXPECT_EQ(L"Alpha", SearchAgent::DisplayText(machines[0]));
    EXPECT_EQ(L"10.0.0.3", SearchAgent::DisplayText(machines[2]));
}

TEST_F(SearchAgentTest, SearchAgainReadsNothingAndTheNextListShowsTheNewSearch)
{
    backend->machines = {{L"10.0.0.1", L"Old", L"", 80, 443}};
    SearchAgent agent(nullptr, library);
    ASSERT_EQ(1u, agent.GetMachines().size());

    backend->machines = {{L"10.0.0.7", L"New", L"", 80, 443}, {L"10.0.0.8", L"Newer", L"", 80, 443}};
    agent.SearchAgain(nullptr);
    // Two searches: the one run when the agent was made and the one SearchAgain ran, with no list
    // read in between.
    EXPECT_EQ(2, backend->searches);
    const auto machines = agent.GetMachines();
    ASSERT_EQ(2u, machines.size());
    EXPECT_EQ(L"10.0.0.7", machines[0].GetHost());
    // Still two after GetMachines, so reading the list after SearchAgain does not start another
    // search.
    EXPECT_EQ(2, backend->searches) << "the list comes from the search just run";
}

TEST_F(SearchAgentTest, ChooseAndGetChosen)
{
    backend->machines = {{L"10.0.0.1", L"Alpha", L"", 80, 443}, {L"10.0.0.2", L"Beta", L"", 81, 444}};
    SearchAgent agent(nullptr, library);

    // The window Choose opens is scripted to answer with its cancel button, so Choose is expected
    // to report false.
    AnswerWindow(1, "cancelButton");
    EXPECT_FALSE(agent.Choose());
    // Nothing chosen yet: the zeroed record, with the library's "nothing chosen" code
    // passed over.
    EXPECT_EQ(Expected(boost::none, L"", 0, 0), agent.GetChosen());

    AnswerWindow(1, "okButton");
    EXPECT_TRUE(agent.Choose());
    EXPECT_EQ(Expected(std::wstring(L"Beta"), L"10.0.0.2", 81, 444), agent.GetChosen());
    // A second agent over the same library, which has run no Choose, still reports Beta.
    EXPECT_EQ(L"Beta", SearchAgent::DisplayText(SearchAgent(nullptr, library).GetChosen()))
        << "the last choice belongs to the library, not to one agent";
}

TEST_F(SearchAgentTest, ErrorCodesBecomeExceptions)
{
    SearchAgent agent(nullptr, library);
    // The backend's failure is raised inside the library as a SearchFailure; every agent call is
    // expected to turn it into a communication_failure.
    backend->failure = std::make_exception_ptr(Discovery::SearchFailure("browse failed"));
    EXPECT_THROW(agent.GetMachines(), ostrel::communication_failure);
    EXPECT_THROW(agent.SearchAgain(nullptr), ostrel::communication_failure);
    EXPECT_THROW(agent.Choose(), ostrel::communication_failure);

    // An allocation failure is expected to come out as a SystemError carrying ENOMEM, located in
    // the agent's own source file.
    backend->failure = std::make_exception_ptr(std::bad_alloc());
    try {
        agent.GetMachines();
        // Reached only when GetMachines threw nothing, or threw something other than a SystemError
        // would propagate past the catch.
        FAIL() << "no system error";
    } catch (const SystemError& e) {
        EXPECT_EQ(ENOMEM, e.code().value());
        EXPECT_EQ("src/UI/EntryWindows/SearchAgent.cpp", ostrel::location_of(e).file);
    }
}

}  // namespace
