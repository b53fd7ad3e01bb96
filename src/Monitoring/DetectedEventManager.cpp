#include "Monitoring/DetectedEventManager.hpp"

#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/Contact.hpp"
#include "Monitoring/EntryState.hpp"
#include "Monitoring/KeepRunning.hpp"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <map>
#include <mutex>

namespace MachineEvent {

namespace {

struct Selector {
    bool bit4Seen = false;

    /// Whether an event of an entry with these settings is announced.
    bool operator()(int bits, const MonitoredEntry::Config& config)
    {
        if ((bits & 1) && (config.GetNotice() || !config.GetNoticeVoice())) return true;
        if (config.GetNotifyDisplay() != 0) return true;
        if (bits & 4) {
            // Of several events asking for the same announcement, one is enough.
            if (bit4Seen) return false;
            bit4Seen = true;
            return true;
        }
        return (bits & 2) != 0;
    }
};

}  // namespace

struct DetectedEventManager::Pimpl {
    Pimpl(MonitoredEntry::EntryManager& manager, DetectedEventQueue& queue) : manager(manager), queue(queue) {}

    MonitoredEntry::EntryManager& manager;
    DetectedEventQueue& queue;
    DetectedEventPointer current;
    Events batch;
    Selection notify;
    // Refused by the store, waiting for another try (the detected manager's thread; the
    // count under heldMutex for Held()).
    Events held;
    int heldTries = 0;
    boost::chrono::steady_clock::time_point heldRetry;
    mutable std::mutex heldMutex;
    std::size_t heldCount = 0;
    std::mutex observerMutex;
    NotifiableEventManager* observer = nullptr;
};

DetectedEventManager::DetectedEventManager(MonitoredEntry::EntryManager& manager, DetectedEventQueue& queue)
    : pimpl(std::make_unique<Pimpl>(manager, queue))
{
}

DetectedEventManager::~DetectedEventManager()
{
    try {
        stop();
    } catch (...) {
    }
}

void DetectedEventManager::SetObserver(NotifiableEventManager* observer)
{
    std::lock_guard lock(pimpl->observerMutex);
    pimpl->observer = observer;
}

std::size_t DetectedEventManager::Held() const
{
    std::lock_guard lock(pimpl->heldMutex);
    return pimpl->heldCount;
}

DetectedEventManager::Selection DetectedEventManager::LogBatch(MonitoredEntry::EntryManager& manager,
                                                               const Events& batch, Events* refused)
{
    using Property = MonitoredEntry::EntryProperty;
    Selection selected;
    Selector select;
    MonitoredEntry::EntryManager::Transaction transaction(manager);

    // One private copy of each touched entry and its log, installed once at the end:
    // a large batch does not copy a log per event.
    struct Touched {
        std::shared_ptr<MonitoredEntry::Entry> entry;
        MonitoredEntry::EventLog log;
        Events appended;
    };
    std::map<ID, Touched> touched;

    for (const DetectedEventPointer& detected : batch) {
        const ID& entryID = detected->GetEntryID();
        auto found = touched.find(entryID);
        if (found == touched.end()) {
            if (!transaction.Contains(entryID)) continue;
            auto entry = transaction.GetEntryCopy(entryID);
            auto log = entry->GetEventLog();
            found = touched.emplace(entryID, Touched{entry, std::move(log), {}}).first;
        }
        Touched& t = found->second;
        ID eventID;
        try {
            eventID = t.log.Append(detected->GetProperty());
        } catch (const MonitoredEntry::DuplicateEvent&) {
            continue;  // already logged, or twice in this batch
        }
        t.appended.push_back(detected);
        if (detected->MayAnnounce() &&
            select(NoticeBits(detected->GetProperty().GetCategorynotice()), t.entry->GetProperty().GetConfig()))
            selected.emplace_back(entryID, eventID);
    }

    std::map<ID, bool> installed;
    for (auto& [id, t] : touched) {
        t.entry->SetEventLog(t.log);
        auto property = t.entry->GetProperty();
        if (Monitor::ChangeProblems(property, 0, Property::EventsNotLogged)) t.entry->SetProperty(property);
        try {
            transaction.SetEntry(t.entry);
            installed[id] = true;
        } catch (const MonitoredEntry::DBException&) {
            // The store refuses the entry (a data file from another version, a clash of
            // hosts): its events wait for another try, and the entry says so. A change of
            // the status alone is always taken. The other entries are logged all the same.
            installed[id] = false;
            if (refused) refused->insert(refused->end(), t.appended.begin(), t.appended.end());
            auto stored = transaction.GetEntryCopy(id);
            auto shown = stored->GetProperty();
            if (Monitor::ChangeProblems(shown, Property::EventsNotLogged, 0)) {
                stored->SetProperty(shown);
                transaction.SetEntry(stored);
            }
        }
    }
    transaction.Commit();
    // Only events that are in a log now can be announced (a large batch may have
    // trimmed its own first events away).
    Selection kept;
    for (const auto& pair : selected) {
        if (!installed[pair.first]) continue;
        const auto& events = touched.at(pair.first).log.GetEventList();
        const bool present = std::any_of(events.begin(), events.end(),
                                         [&](const auto& event) { return event.GetID() == pair.second; });
        if (present) kept.push_back(pair);
    }
    return kept;
}

int DetectedEventManager::run()
{
    Pimpl& p = *pimpl;
    Monitor::Recovery recovery;
    recovery.limit = boost::chrono::milliseconds(restartLimitMs);
    // The batch is kept and logged again after a pause; its entries show the error
    // meanwhile.
    recovery.show = [&] {
        for (const auto& detected : p.batch) Monitor::ShowFailure(p.manager, detected->GetEntryID());
    };
    return Monitor::KeepRunning(
        [this](int failures) {
            Round(failures);
            return true;
        },
        recovery);
}

void DetectedEventManager::Round(int failures)
{
    Pimpl& p = *pimpl;
    {
        // A stop lets the batch run to its quiet end: events the monitors queued before
        // they stopped are logged before the program saves.
        boost::this_thread::disable_interruption busy;
        for (;;) {
            if (!p.current && !p.queue.pop(p.current, quietWindowMs)) break;
            p.batch.push_back(std::move(p.current));
            p.current.reset();
        }
    }
    // Held events go first with the next batch, or on their own once their pause is over.
    if (!p.held.empty() && (!p.batch.empty() || boost::chrono::steady_clock::now() >= p.heldRetry)) {
        p.batch.insert(p.batch.begin(), p.held.begin(), p.held.end());
        p.held.clear();
    }
    // A stop ends the thread only after a round that found nothing queued.
    if (p.batch.empty()) {
        boost::this_thread::interruption_point();
        return;
    }
    boost::this_thread::disable_interruption busy;
    Events refused;
    // After repeated failures the events go one by one, so that one event that cannot
    // be logged does not hold back the others.
    p.notify = failures < 3 ? LogBatch(p.manager, p.batch, &refused) : LogOneByOne(p.manager, p.batch, &refused);
    p.batch.clear();
    Hold(std::move(refused));
    std::lock_guard lock(p.observerMutex);
    if (p.observer)
        for (const auto& [entryID, eventID] : p.notify) p.observer->Notify(entryID, eventID);
}

void DetectedEventManager::Hold(Events refused)
{
    Pimpl& p = *pimpl;
    if (refused.empty()) {
        p.heldTries = 0;
    } else {
        // More than a log holds would be trimmed away as it is logged: the newest stay.
        std::map<ID, int> room;
        {
            std::lock_guard lock(p.manager);
            for (const auto& detected : refused) {
                const ID& id = detected->GetEntryID();
                if (!room.count(id) && p.manager.GetDB().Contains(id))
                    room[id] = std::max(p.manager.GetDB().GetEntry(id).ReadEventLog().GetMax(), 1);
            }
        }
        for (auto it = refused.rbegin(); it != refused.rend(); ++it)
            if (room[(*it)->GetEntryID()]-- > 0) p.held.insert(p.held.begin(), *it);
        p.heldRetry = boost::chrono::steady_clock::now() +
                      Monitor::BackOff(++p.heldTries, boost::chrono::milliseconds(restartLimitMs));
    }
    std::lock_guard lock(p.heldMutex);
    p.heldCount = p.held.size();
}

DetectedEventManager::Selection DetectedEventManager::LogOneByOne(MonitoredEntry::EntryManager& manager,
                                                                  const Events& batch, Events* refused)
{
    Selection selected;
    for (const DetectedEventPointer& detected : batch) {
        try {
            const Selection one = LogBatch(manager, {detected}, refused);
            selected.insert(selected.end(), one.begin(), one.end());
        } catch (const boost::thread_interrupted&) {
            throw;
        } catch (...) {
            // This event cannot be logged (it failed alone, after its batch failed three
            // times); the others are. Its entry shows the failure.
            Monitor::ShowFailure(manager, detected->GetEntryID());
        }
    }
    return selected;
}

}  // namespace MachineEvent
