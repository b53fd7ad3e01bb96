/*
 * Keeps the store behind a recursive lock and changes it through transactions that snapshot the
 * list and swap it back unless committed. A commit raises the revision, releases the lock, then
 * queues a notice in a one-slot queue; the worker thread takes it and calls the observers under
 * the observer lock alone.
 */
#include "MonitoredEntry/EntryManager.hpp"

#include "Utility/Limits.hpp"
#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/Duplicate.hpp"

#include <boost/thread/thread.hpp>

#include <algorithm>

namespace MonitoredEntry {

EntryManager::EntryManager() : EntryManager(EntryDB()) {}

EntryManager::EntryManager(EntryDB store)
    : db_(std::move(store)), worker_(queue_, [this](const NotifyRequest&) { CallObservers(); })
{
    worker_.start();
}

EntryManager::~EntryManager()
{
    queue_.disable();
    worker_.stop();
}

std::shared_ptr<Entry> EntryManager::GetEntryCopy(const ID& id) const
{
    std::lock_guard lock(mutex_);
    // The copy shares the stored log and feed pointers, so it passes OnlyStatusDiffers against the
    // stored entry until those are replaced.
    return std::make_shared<Entry>(db_.GetEntry(id));
}

std::shared_ptr<SearchResult> EntryManager::Search(const EntryDB::Predicate& predicate) const
{
    std::lock_guard lock(mutex_);
    return db_.Search(predicate);
}

std::shared_ptr<SearchResult> EntryManager::SearchMonitoring() const
{
    return Search([](const Entry& entry) { return entry.IsMonitoring(); });
}

bool EntryManager::AddObserver(Observer* observer)
{
    {
        std::lock_guard lock(observersMutex_);
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return false;
        observers_.push_back(observer);
    }
    // Queued after the observer lock is released, so the new observer soon learns the current
    // state.
    Notify();
    return true;
}

bool EntryManager::RemoveObserver(Observer* observer)
{
    std::lock_guard lock(observersMutex_);
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return false;
    observers_.erase(it);
    return true;
}

void EntryManager::Notify()
{
    // One waiting request reaches every observer, so a second one is dropped; a
    // stopped queue means nobody listens any more.
    try {
        queue_.try_push(NotifyRequest());
    } catch (...) {
    }
}

void EntryManager::CallObservers()
{
    std::lock_guard lock(observersMutex_);
    for (Observer* observer : observers_) {
        // One observer's failure neither hides the change from the others nor ends
        // the worker: the next change reaches everyone again.
        try {
            observer->OnEntryChanged(*this);
        } catch (const boost::thread_interrupted&) {
            // Interruption is passed on so that stopping the worker still ends it.
            throw;
        } catch (...) {
        }
    }
}

EntryManager::Transaction::Transaction(EntryManager& manager) : manager_(manager), lock_(manager.mutex_)
{
    // The snapshot copies pointers only, which is enough because stored entries are replaced,
    // never changed in place.
    EntryDB copy(manager.db_.GetNextID(), manager.db_.GetEntryList());
    snapshot_.Swap(copy);
}

EntryManager::Transaction::~Transaction()
{
    if (committed_) {
        // The revision grows before the unlock, so a reader under the lock never sees new data
        // with an old revision.
        ++manager_.revision_;
        lock_.unlock();
        manager_.Notify();
    } else {
        // Swapping the snapshot back restores both counter and list, even after several changes.
        manager_.db_.Swap(snapshot_);
        lock_.unlock();
    }
}

void EntryManager::Transaction::SetEntry(const std::shared_ptr<Entry>& entry)
{
    const EntryDB& db = manager_.db_;
    // A status-only change skips the duplicate check, so a clashing entry can still record its
    // status.
    const bool statusOnly = entry && db.Contains(entry->GetID()) && entry->OnlyStatusDiffers(db.GetEntry(entry->GetID()));
    if (entry && !statusOnly && !db.Search(Conditions::Duplicate<Entry>(*entry))->empty())
        OSTREL_THROW(DuplicateEntry());
    manager_.db_.SetEntry(entry);
}

const ID& EntryManager::Transaction::Append(const EntryProperty& property)
{
    const int limit = Limits::Current().entryMax;
    // A negative limit is clamped to zero, which refuses every append.
    if (manager_.db_.Count() >= static_cast<std::size_t>(std::max(limit, 0))) OSTREL_THROW(OverLimitEntryCount());
    if (!manager_.db_.Search(Conditions::Duplicate<EntryProperty>(property))->empty())
        OSTREL_THROW(DuplicateEntry());
    return manager_.db_.Append(property);
}

bool EntryManager::Transaction::Erase(const ID& id) { return manager_.db_.Erase(id); }

}  // namespace MonitoredEntry
