/*
 * Tests EntryManager transactions and how changes reach observers. A transaction that ends without
 * Commit is expected to roll back to its own start and to send no notice. RecordingObserver runs
 * on the manager's notifying thread and can be held inside its call, which lets the tests queue
 * commits or removals while a notice is in progress. Tests read the store only while holding the
 * manager as a lock, the same way the observer does.
 */
#include "Fixtures.hpp"

#include "Utility/Limits.hpp"
#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/EntryManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace MonitoredEntry;
using TestData::Property;
using namespace std::chrono_literals;

namespace {

// Counts its calls; can be made to block inside the call until released.
class RecordingObserver : public EntryManager::Observer {
public:
    // Counts the call and records the store's size under the entry lock, then wakes any waiter.
    // While blocking_ is set it waits, and that wait releases mutex_ so that Release, Calls and
    // WaitForCalls can still run.
    void OnEntryChanged(const EntryManager& manager) override
    {
        std::unique_lock lock(mutex_);
        ++calls_;
        {
            // The inner scope drops the entry lock before the blocking wait. Without it, commits
            // made while the observer is held would stall on the lock.
            std::lock_guard entries(manager);  // observers may take the entry lock
            lastCount_ = manager.GetDB().Count();
        }
        changed_.notify_all();
        // The predicate is re-checked on every wake-up, so a notify_all for a new call count does
        // not end the block.
        changed_.wait(lock, [&] { return !blocking_; });
    }

    // Takes effect only for calls that begin after it, so the tests call it before AddObserver.
    void Block()
    {
        std::lock_guard lock(mutex_);
        blocking_ = true;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        blocking_ = false;
        changed_.notify_all();
    }
    // Returns false on timeout, so a missing notice fails an assertion instead of hanging the
    // test.
    bool WaitForCalls(int n, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return calls_ >= n; });
    }
    int Calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t LastCount()
    {
        std::lock_guard lock(mutex_);
        return lastCount_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    std::size_t lastCount_ = 0;
    bool blocking_ = false;
};

// The observer's only call is the one sent on registration. Two uncommitted appends must leave the
// count at 0 and the next identifier back at 0.
TEST(Transaction, UncommittedChangesRollBackWithoutNotice)
{
    EntryManager manager;
    RecordingObserver observer;
    manager.AddObserver(&observer);
    ASSERT_TRUE(observer.WaitForCalls(1));  // the first notice of a new observer
    {
        EntryManager::Transaction t(manager);
        t.Append(Property(L"a"));
        t.Append(Property(L"b"));
        EXPECT_EQ(t.GetDB().Count(), 2u);
    }
    {
        std::lock_guard lock(manager);
        EXPECT_EQ(manager.GetDB().Count(), 0u);
        EXPECT_EQ(manager.GetDB().GetNextID(), ID(0));
    }
    // Gives the notifying thread time to deliver any stray notice before the calls are counted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(observer.Calls(), 1);
    manager.RemoveObserver(&observer);
}

// The second transaction erases ID 0 and appends "b" once before the duplicate throws. The
// expected result is that entry 0 is back and the next identifier is 1, not 2.
TEST(Transaction, AFailedStepLeavesTheStoreAsItWas)
{
    EntryManager manager;
    {
        EntryManager::Transaction t(manager);
        t.Append(Property(L"a"));
        t.Commit();
    }
    try {
        EntryManager::Transaction t(manager);
        EXPECT_TRUE(t.Erase(ID(0)));
        t.Append(Property(L"b"));
        t.Append(Property(L"b"));  // duplicate host
        t.Commit();
    } catch (const DuplicateEntry&) {
    }
    std::lock_guard lock(manager);
    ASSERT_EQ(manager.GetDB().Count(), 1u);
    EXPECT_TRUE(manager.GetDB().Contains(ID(0)));
    EXPECT_EQ(manager.GetDB().GetNextID(), ID(1));
}

// The inner transaction ends uncommitted and undoes only "b", so the outer one still counts 1. The
// outer one then ends uncommitted too, which empties the store and resets the counter.
TEST(Transaction, NestedTransactionRollsBackToItsOwnStart)
{
    EntryManager manager;
    {
        EntryManager::Transaction outer(manager);
        outer.Append(Property(L"a"));
        {
            EntryManager::Transaction inner(manager);
            inner.Append(Property(L"b"));
        }
        EXPECT_EQ(outer.GetDB().Count(), 1u);
    }
    std::lock_guard lock(manager);
    EXPECT_EQ(manager.GetDB().Count(), 0u);
    EXPECT_EQ(manager.GetDB().GetNextID(), ID(0));
}

// With entryMax 2 and one entry, a second "a" gives DuplicateEntry even when it is unmonitored.
// Once "b" fills the store, the same duplicate gives OverLimitEntryCount instead, so the limit is
// tested first.
TEST(Transaction, EntryLimitComesBeforeTheDuplicateTest)
{
    TestData::LimitsGuard guard;
    Limits::Values limits = Limits::Current();
    limits.entryMax = 2;
    Limits::Set(limits);
    EntryManager manager;
    EntryManager::Transaction t(manager);
    t.Append(Property(L"a"));
    EXPECT_THROW(t.Append(Property(L"a", false)), DuplicateEntry);  // any entry on the host
    t.Append(Property(L"b"));
    EXPECT_THROW(t.Append(Property(L"a")), OverLimitEntryCount);
}

// Entry 1 is moved onto host "a" while monitored, and SetEntry refuses it. An identifier not in
// the store, here 9, gives MissingEntry.
TEST(Transaction, SetEntryDuplicateRule)
{
    EntryManager manager;
    EntryManager::Transaction t(manager);
    t.Append(Property(L"a"));
    t.Append(Property(L"b"));
    auto moved = t.GetEntryCopy(ID(1));
    auto property = moved->GetProperty();
    auto mfp = property.GetMFP();
    mfp.SetHost(L"a");
    property.SetMFP(mfp);
    moved->SetProperty(property);
    EXPECT_THROW(t.SetEntry(moved), DuplicateEntry);
    property.SetMonitoring(false);  // an unmonitored entry never clashes
    moved->SetProperty(property);
    EXPECT_NO_THROW(t.SetEntry(moved));
    EXPECT_THROW(t.SetEntry(std::make_shared<Entry>(ID(9), Property(L"z"))), MissingEntry);
}

// The observer is held in its registration call while ten commits happen, and only the last commit
// adds an entry. On release, exactly one further call is expected, and it must report the count of
// 1.
TEST(EntryManager, CommitsWhileAnObserverIsBlockedGiveExactlyOneFurtherCall)
{
    EntryManager manager;
    RecordingObserver observer;
    observer.Block();
    manager.AddObserver(&observer);
    ASSERT_TRUE(observer.WaitForCalls(1));  // now blocked inside the call
    for (int i = 0; i < 10; ++i) {
        EntryManager::Transaction t(manager);
        if (i == 9) t.Append(Property(L"last"));
        t.Commit();
    }
    observer.Release();
    ASSERT_TRUE(observer.WaitForCalls(2));
    // Waits long enough to catch any extra queued calls before the count is checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(observer.Calls(), 2);
    EXPECT_EQ(observer.LastCount(), 1u);  // the further call sees the final state
    manager.RemoveObserver(&observer);
}

// The throwing observer is registered first. After each commit the recording observer must still
// get its notice, and Revision must count both commits.
TEST(EntryManager, AnObserverThatThrowsHidesNoChangeFromTheOthersAndEndsNothing)
{
    class Throwing : public EntryManager::Observer {
    public:
        void OnEntryChanged(const EntryManager&) override { throw std::runtime_error("observer failed"); }
    } throwing;
    EntryManager manager;
    RecordingObserver after;
    manager.AddObserver(&throwing);
    manager.AddObserver(&after);
    ASSERT_TRUE(after.WaitForCalls(1));
    for (int commit = 0; commit < 2; ++commit) {
        {
            EntryManager::Transaction t(manager);
            t.Append(Property(L"host" + std::to_wstring(commit)));
            t.Commit();
        }
        // Commit 0 needs 2 calls (registration plus commit), and commit 1 needs 3.
        ASSERT_TRUE(after.WaitForCalls(2 + commit)) << "the notices stopped after commit " << commit;
    }
    EXPECT_EQ(after.LastCount(), 2u);
    EXPECT_EQ(manager.Revision(), 2u);
    manager.RemoveObserver(&after);
    manager.RemoveObserver(&throwing);
}

// Registering a pointer twice returns false the second time and queues no second notice.
TEST(EntryManager, ObserverRegistration)
{
    EntryManager manager;
    RecordingObserver observer;
    EXPECT_TRUE(manager.AddObserver(&observer));
    ASSERT_TRUE(observer.WaitForCalls(1));
    EXPECT_FALSE(manager.AddObserver(&observer));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(observer.Calls(), 1);  // the second registration queued nothing

    // Hold the worker in another observer's call, queue a request, then unregister.
    RecordingObserver blocker;
    blocker.Block();
    EXPECT_TRUE(manager.AddObserver(&blocker));
    ASSERT_TRUE(blocker.WaitForCalls(1));
    {
        EntryManager::Transaction t(manager);
        t.Commit();
    }
    // The removal runs on another thread while the worker is held in the blocker's call with the
    // commit's notice queued. After it returns, the removed observer must get no further call,
    // including that queued notice.
    std::thread remover([&] { EXPECT_TRUE(manager.RemoveObserver(&observer)); });
    std::this_thread::sleep_for(50ms);
    blocker.Release();
    remover.join();
    const int afterRemoval = observer.Calls();
    ASSERT_TRUE(blocker.WaitForCalls(2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(observer.Calls(), afterRemoval);
    // Removing an observer that is no longer registered returns false.
    EXPECT_FALSE(manager.RemoveObserver(&observer));
    manager.RemoveObserver(&blocker);
}

// Only monitored entries are expected from SearchMonitoring. An unknown identifier in GetEntryCopy
// throws MissingEntry, and both calls run under the manager lock.
TEST(EntryManager, SearchMonitoringAndCopies)
{
    EntryManager manager;
    {
        EntryManager::Transaction t(manager);
        t.Append(Property(L"a", true));
        t.Append(Property(L"b", false));
        t.Commit();
    }
    std::lock_guard lock(manager);
    const auto monitored = manager.SearchMonitoring();
    ASSERT_EQ(monitored->size(), 1u);
    EXPECT_EQ(monitored->begin()->GetID(), ID(0));
    EXPECT_THROW(manager.GetEntryCopy(ID(5)), MissingEntry);
    EXPECT_EQ(manager.GetEntryCopy(ID(1))->GetID(), ID(1));
}

}  // namespace
