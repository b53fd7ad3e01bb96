// The library's three operations over a fake backend: the machines found and new
// searches, the release of arrays, the selection window and the last choice, and the
// error codes of each failure.

#include "DiscoveryTesting.hpp"

#include <discovery/Library.hpp>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <stdexcept>

using namespace Discovery;

namespace {

class DiscoveryLibrary : public ::testing::Test {
protected:
    // The window tests need a Qt application, and one is made once for the whole suite.
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override
    {
        // The second machine has an empty first name, so the window has to show its second name,
        // "beta.local", in its place.
        backend->machines = {MakeMachine(L"10.0.0.1", L"Alpha", L"alpha.local", 80, 443),
                             MakeMachine(L"10.0.0.2", L"", L"beta.local", 8080, 8443)};
    }

    // Wraps library.Machines. The count and code start at -1 so that the check below catches a
    // call that leaves them unset. A null array must come with a count of 0. Otherwise the code
    // must be NoError, and each record is decoded before the array is released.
    std::vector<Machine> Machines(int flag, std::int32_t* error = nullptr)
    {
        int count = -1;
        std::int32_t code = -1;
        Record* records = library.Machines(nullptr, flag, &count, &code);
        if (error) *error = code;
        std::vector<Machine> machines;
        if (!records) {
            EXPECT_EQ(0, count);
            return machines;
        }
        EXPECT_EQ(NoError, code);
        for (int i = 0; i < count; ++i) machines.push_back(Decode(records[i]));
        Library::Release(records);
        return machines;
    }

    // The fixture keeps its own pointer to the backend, so a test can change the machines, the
    // failure or the during hook after the library holds it.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Library library{backend};
};

// Two FoundSoFar calls search once. NewSearch searches again, and the FoundSoFar after it reuses
// that answer, bringing the count to 2.
TEST_F(DiscoveryLibrary, TheFirstListSearchesOnceLaterListsReuseItNewSearchesReplaceIt)
{
    EXPECT_EQ(backend->machines, Machines(FoundSoFar));
    EXPECT_EQ(backend->machines, Machines(FoundSoFar));
    EXPECT_EQ(1, backend->searches);

    backend->machines.pop_back();
    EXPECT_EQ(backend->machines, Machines(NewSearch));
    EXPECT_EQ(backend->machines, Machines(FoundSoFar));
    EXPECT_EQ(2, backend->searches);

    backend->machines.clear();
    int count = -1;
    Record* none = library.Machines(nullptr, NewSearch, &count, nullptr);
    // An empty result still comes as a non-null array. Release is also called with nullptr, which
    // must be accepted.
    ASSERT_NE(nullptr, none) << "an empty answer is a success with an array to release";
    EXPECT_EQ(0, count);
    Library::Release(none);
    Library::Release(nullptr);
}

TEST_F(DiscoveryLibrary, AFailedSearchGivesNoArrayAndKeepsTheMachinesFound)
{
    Machines(FoundSoFar);
    // The failure set here stays set, so every later search throws until it is replaced.
    backend->failure = std::make_exception_ptr(SearchFailure("browser failed"));
    std::int32_t error = 0;
    EXPECT_TRUE(Machines(NewSearch, &error).empty());
    EXPECT_EQ(SearchFailed, error);
    EXPECT_EQ(backend->machines, Machines(FoundSoFar));

    // A computer without a discovery service: nothing can be found, and callers can say why.
    backend->failure = std::make_exception_ptr(NoDiscoveryService("no daemon"));
    EXPECT_TRUE(Machines(NewSearch, &error).empty());
    EXPECT_EQ(Unavailable, error);
    // Browse reports the same Unavailable code and returns 0.
    EXPECT_EQ(0, library.Browse({}, {}, &error));
    EXPECT_EQ(Unavailable, error);
    EXPECT_EQ(backend->machines, Machines(FoundSoFar));

    struct Case {
        std::exception_ptr thrown;
        int errnoValue;
    };
    // bad_alloc maps to ENOMEM, and any other exception maps to EIO, both under SystemFailure.
    for (const Case& c : {Case{std::make_exception_ptr(std::bad_alloc()), ENOMEM},
                          Case{std::make_exception_ptr(std::logic_error("bug")), EIO}}) {
        backend->failure = c.thrown;
        EXPECT_TRUE(Machines(NewSearch, &error).empty());
        EXPECT_EQ(SystemFailure, error);
        EXPECT_EQ(c.errnoValue, errno);
    }
}

// Each machine is handed over as soon as its check accepted it, before the search is
// over: the second check waits until the first machine was handed over.
TEST_F(DiscoveryLibrary, BrowseHandsOverEachMachineWhenItsCheckEndsAndKeepsThem)
{
    std::mutex mutex;
    std::condition_variable told;
    bool firstTold = false;
    library.SetMachineCheck([&](const Machine& machine) {
        if (machine.host != L"10.0.0.2") return true;
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a timeout rejects the machine, and the
        // comparison with handed then fails.
        return told.wait_for(lock, std::chrono::seconds(20), [&] { return firstTold; });
    });
    std::vector<Machine> handed;
    std::int32_t error = -1;
    EXPECT_NE(0, library.Browse(
                     [&](const Record& record) {
                         handed.push_back(Decode(record));
                         std::lock_guard lock(mutex);
                         firstTold = true;
                         told.notify_all();
                     },
                     {}, &error));
    EXPECT_EQ(NoError, error);
    EXPECT_EQ(backend->machines, handed);
    EXPECT_EQ(backend->machines, Machines(FoundSoFar)) << "the browse's machines are the machines found";
    // Browse's own search becomes the found list, so the FoundSoFar call above reuses it without
    // searching again.
    EXPECT_EQ(1, backend->searches);
}

// A caller that gives up ends the checks at once (a check's request to a machine is
// interrupted) and the machines found before stay the machines found.
TEST_F(DiscoveryLibrary, AStoppedBrowseInterruptsItsChecksAndKeepsNothing)
{
    // The found list holds two machines before the third is added, so the list only grows if the
    // browse were kept.
    Machines(FoundSoFar);
    backend->machines.push_back(MakeMachine(L"10.0.0.3", L"Gamma"));
    std::atomic<int> begun{0};
    std::atomic<int> interrupted{0};
    library.SetMachineCheck([&](const Machine&) {
        ++begun;
        try {
            // Boost's sleep_for is an interruption point, so stopping the browse makes it throw
            // thread_interrupted. The exception is counted and rethrown.
            boost::this_thread::sleep_for(boost::chrono::minutes(5));
        } catch (const boost::thread_interrupted&) {
            ++interrupted;
            throw;
        }
        return true;
    });
    std::int32_t error = -1;
    bool handed = false;
    // The stop predicate turns true only when all three checks have begun, which needs them
    // running at once. The browse must then interrupt all three and return 0 with Cancelled.
    EXPECT_EQ(0, library.Browse([&](const Record&) { handed = true; }, [&] { return begun == 3; }, &error));
    EXPECT_EQ(Cancelled, error);
    EXPECT_EQ(3, interrupted.load());
    EXPECT_FALSE(handed);
    EXPECT_EQ(2u, Machines(FoundSoFar).size()) << "a browse cut short replaces nothing";
}

TEST_F(DiscoveryLibrary, BadArgumentsAreASystemFailureWithEinval)
{
    int count = 5;
    std::int32_t error = 0;
    // A flag of 3 is neither FoundSoFar nor NewSearch. The count, which starts at 5, must still be
    // reset to 0.
    EXPECT_EQ(nullptr, library.Machines(nullptr, 3, &count, &error));
    EXPECT_EQ(0, count);
    EXPECT_EQ(SystemFailure, error);
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(nullptr, library.Machines(nullptr, FoundSoFar, nullptr, &error));
    EXPECT_EQ(SystemFailure, error);

    Record record{};
    // The three calls pass a null record, an unknown mode 7, and a nonzero last argument.
    for (auto call : std::vector<std::function<int()>>{
             [&] { return library.Select(nullptr, nullptr, LastChoice, 0, &error); },
             [&] { return library.Select(nullptr, &record, 7, 0, &error); },
             [&] { return library.Select(nullptr, &record, LastChoice, 1, &error); }}) {
        error = 0;
        EXPECT_EQ(0, call());
        EXPECT_EQ(SystemFailure, error);
    }
    // None of the rejected calls may reach the backend.
    EXPECT_EQ(0, backend->searches);
}

TEST_F(DiscoveryLibrary, ConfirmingTheWindowFillsTheRecordAndBecomesTheLastChoice)
{
    Record record{};
    std::int32_t error = -1;
    // No choice exists yet, so LastChoice fails with NothingChosen.
    EXPECT_EQ(0, library.Select(nullptr, &record, LastChoice, 0, &error));
    EXPECT_EQ(NothingChosen, error);

    bool firstSelected = false;
    WhenShown([&](SelectionDialog& dialog) {
        QTreeWidget* list = MachineList(dialog);
        ASSERT_EQ(2, list->topLevelItemCount());
        EXPECT_EQ(QStringLiteral("beta.local"), list->topLevelItem(1)->text(0)) << "the second name stands in";
        // Records whether the window opened with row 0 selected and OK enabled. Clearing the
        // selection must then disable OK.
        firstSelected = list->topLevelItem(0)->isSelected() && Button(dialog, "okButton")->isEnabled();
        list->clearSelection();
        EXPECT_FALSE(Button(dialog, "okButton")->isEnabled()) << "OK without a selection";
        list->setCurrentItem(list->topLevelItem(1));
        Button(dialog, "okButton")->click();
    });
    // Select blocks on the modal window, while the WhenShown timer acts on it from inside its
    // event loop.
    EXPECT_NE(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));
    EXPECT_EQ(NoError, error);
    EXPECT_TRUE(firstSelected) << "the window opens with its current row selected";
    EXPECT_EQ(backend->machines[1], Decode(record));

    Record last{};
    EXPECT_NE(0, library.Select(nullptr, &last, LastChoice, 0, &error));
    EXPECT_EQ(backend->machines[1], Decode(last));
}

TEST_F(DiscoveryLibrary, CancellingKeepsTheLastChoiceAndTheRecord)
{
    Record record{};
    std::int32_t error = 0;
    AnswerWindow(0, "okButton");
    ASSERT_NE(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));

    Record untouched{};
    // Row 1 is made current and then the window is cancelled. Neither the record nor the last
    // choice, which is row 0, may change.
    AnswerWindow(1, "cancelButton");
    EXPECT_EQ(0, library.Select(nullptr, &untouched, SelectionWindow, 0, &error));
    EXPECT_EQ(Cancelled, error);
    EXPECT_EQ(Machine{}, Decode(untouched));
    EXPECT_NE(0, library.Select(nullptr, &record, LastChoice, 0, &error));
    EXPECT_EQ(backend->machines[0], Decode(record));
}

TEST_F(DiscoveryLibrary, TheWindowSearchesAgainAndAFailedSearchEndsIt)
{
    Machines(FoundSoFar);
    const Machine late = MakeMachine(L"10.0.0.3", L"Gamma");
    Record record{};
    std::int32_t error = 0;
    WhenShown([&](SelectionDialog& dialog) {
        backend->machines.push_back(late);
        Button(dialog, "searchButton")->click();
        // The click only starts the search, so right afterwards the window must still be
        // searching.
        EXPECT_TRUE(dialog.Searching()) << "the search runs off the window thread";
        ASSERT_TRUE(SearchEnds(dialog));
        QTreeWidget* list = MachineList(dialog);
        ASSERT_EQ(3, list->topLevelItemCount());
        list->clearSelection();
        // The double-click with no current item must not accept.
        list->itemDoubleClicked(list->topLevelItem(2), 0);  // selects nothing: OK stays refused
        EXPECT_TRUE(dialog.isVisible());
        list->setCurrentItem(list->topLevelItem(2));
        list->itemDoubleClicked(list->topLevelItem(2), 0);
    });
    // The double-click on row 2 accepted the window, and the added machine comes back as the
    // record.
    EXPECT_NE(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));
    EXPECT_EQ(late, Decode(record));
    EXPECT_EQ(3u, Machines(FoundSoFar).size()) << "the window's search is the library's";

    // With the failure set, the window's own search fails, which ends the window with SearchFailed
    // instead of leaving it open.
    WhenShown([&](SelectionDialog& dialog) {
        backend->failure = std::make_exception_ptr(SearchFailure("gone"));
        Button(dialog, "searchButton")->click();
        SearchEnds(dialog);
    });
    EXPECT_EQ(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));
    EXPECT_EQ(SearchFailed, error);

    // With nothing searched yet, the window's first search failing is reported too.
    library.SetBackend(backend);
    // Setting the same backend again forgets the found list, so the window must search first. That
    // search fails because the failure is still set, and no WhenShown is needed to close the
    // window.
    EXPECT_EQ(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));
    EXPECT_EQ(SearchFailed, error);
}

TEST_F(DiscoveryLibrary, ANewBackendForgetsTheMachinesAndTheChoice)
{
    Record record{};
    std::int32_t error = 0;
    AnswerWindow(0, "okButton");
    ASSERT_NE(0, library.Select(nullptr, &record, SelectionWindow, 0, &error));

    auto other = std::make_shared<FakeBackend>();
    other->machines = {MakeMachine(L"10.9.9.9", L"Other")};
    library.SetBackend(other);
    // The new backend drops the earlier choice, so LastChoice fails again.
    EXPECT_EQ(0, library.Select(nullptr, &record, LastChoice, 0, &error));
    EXPECT_EQ(NothingChosen, error);
    EXPECT_EQ(other->machines, Machines(FoundSoFar));

    // A search still running when the backend changes answers its caller but is not
    // kept as the machines found.
    auto third = std::make_shared<FakeBackend>();
    third->machines = {MakeMachine(L"10.3.3.3", L"Third")};
    // The hook swaps the backend while other's search is running. That search still returns
    // other's machines, but the following FoundSoFar searches third, because the answer was not
    // kept.
    other->during = [&] { library.SetBackend(third); };
    EXPECT_EQ(other->machines, Machines(NewSearch));
    EXPECT_EQ(third->machines, Machines(FoundSoFar));
}

}  // namespace
