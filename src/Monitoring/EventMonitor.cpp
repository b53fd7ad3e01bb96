#include "Monitoring/EventMonitor.hpp"

#include "HTTP/Error.hpp"
#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/Contact.hpp"
#include "Monitoring/EntryState.hpp"
#include "Monitoring/KeepRunning.hpp"
#include "Monitoring/Signal.hpp"
#include "Monitoring/Subscriber.hpp"
#include "QH/Error.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/ItemReport.hpp"
#include "QH/RSSAnalysis.hpp"
#include "RSS/RSSFeed.hpp"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Monitor {

namespace {
// Distinct senders kept for matching; beyond that a reading is simply made.
constexpr std::size_t candidateLimit = 16;
// Readings on signals: a burst of a few at once, then one per refill period. A flood of
// datagrams thus costs a handful of readings, while a lone signal is always read at once.
constexpr double readingBurst = 3;
constexpr auto readingRefill = boost::chrono::milliseconds(250);
}  // namespace

struct EventMonitor::Pimpl {
    Pimpl(const ID& id, MonitoredEntry::EntryManager& manager, MachineEvent::DetectedEventQueue& queue)
        : manager(manager), queue(queue), id(id), subscriber(id, manager, [this] { Wake(); })
    {
    }

    /// A read follows at once (if the monitor is enabled).
    void Wake()
    {
        boost::lock_guard lock(mutex);
        if (running && !disabled) signalled = true;
        wakeUp.notify_all();
    }

    MonitoredEntry::EntryManager& manager;
    MachineEvent::DetectedEventQueue& queue;
    const ID id;

    // Monitor thread only.
    std::unique_ptr<RSS::RSSFeed> fetched;
    std::deque<MachineEvent::DetectedEventPointer> pending;
    std::unique_ptr<RSS::RSSFeed> latest;
    bool detectedBefore = false;  // a feed was examined since the monitor started
    bool newItems = false;        // the fetched feed has news: items after the latest's last, or
    int leftOut = 0;              // items that cannot become events, not seen in the reading before
    QH::LeftOutItems fetchedLeftOut;       // of the fetched feed
    std::vector<std::string> leftOutSeen;  // of the reading before, already shown

    mutable boost::mutex mutex;  // the monitor lock
    boost::condition_variable wakeUp;
    MonitoredEntry::Distinction distinction;
    int interval = 0;
    bool running = false;
    bool disabled = false;
    bool signalled = false;
    // The keeper is wanted (the Monitoring switch) / running; only the monitor's own
    // thread starts and stops it, since stopping waits for the unsubscription.
    bool subscriberWanted = false;
    bool subscriberOn = false;
    std::vector<std::unique_ptr<Signal>> candidates;  // signals not yet matched
    unsigned long readings = 0;

    // Last: its thread may call Wake until it is stopped.
    Subscriber subscriber;

    // Monitor thread only: the allowance of readings on signals.
    double tokens = readingBurst;
    boost::chrono::steady_clock::time_point refilled = boost::chrono::steady_clock::now();

    /// Waits, if the allowance is used up, until the next reading on a signal may start.
    void Throttle()
    {
        using namespace boost::chrono;
        const auto now = steady_clock::now();
        tokens = std::min(readingBurst, tokens + duration<double>(now - refilled) / readingRefill);
        refilled = now;
        if (tokens < 1) {
            const auto wait = duration_cast<milliseconds>((1 - tokens) * duration<double, boost::milli>(readingRefill));
            boost::this_thread::sleep_for(wait + milliseconds(1));
            const auto later = steady_clock::now();
            tokens = std::min(readingBurst, tokens + duration<double>(later - refilled) / readingRefill);
            refilled = later;
        }
        tokens -= 1;
    }
};

EventMonitor::EventMonitor(const ID& id, MonitoredEntry::EntryManager& manager,
                           MachineEvent::DetectedEventQueue& queue)
    : pimpl(std::make_unique<Pimpl>(id, manager, queue))
{
}

EventMonitor::~EventMonitor()
{
    try {
        stop();
    } catch (...) {
    }
}

const ID& EventMonitor::GetID() const { return pimpl->id; }

unsigned long EventMonitor::Readings() const
{
    boost::lock_guard lock(pimpl->mutex);
    return pimpl->readings;
}

void EventMonitor::OnSignal(const Signal& signal)
{
    Pimpl& p = *pimpl;
    boost::lock_guard lock(p.mutex);
    if (!p.running || p.disabled || p.signalled) return;
    if (signal.IsImmediate()) {
        if (signal.Match(p.distinction)) p.signalled = true;
    } else {
        const auto* event = dynamic_cast<const EventSignal*>(&signal);
        const bool known = event && std::any_of(p.candidates.begin(), p.candidates.end(), [&](const auto& c) {
                               const auto* other = dynamic_cast<const EventSignal*>(c.get());
                               return other && other->GetSender() == event->GetSender();
                           });
        if (!known) {
            if (p.candidates.size() < candidateLimit)
                p.candidates.push_back(signal.Clone());
            else
                p.signalled = true;
        }
    }
    p.wakeUp.notify_all();
}

void EventMonitor::Update()
{
    Pimpl& p = *pimpl;
    const auto view = ReadEntry(p.manager, p.id);
    if (!view) return;
    bool halt = false;
    {
        boost::lock_guard lock(p.mutex);
        if (!p.running) return;
        const bool hostChanged = p.distinction.GetMFP().GetHost() != view->distinction.GetMFP().GetHost();
        p.distinction = view->distinction;
        p.interval = view->interval;
        if (view->monitoring && (hostChanged || p.disabled)) {
            p.subscriberWanted = true;
            p.disabled = false;
            // The reading waits for the keeper's first attempt.
            p.signalled = true;
        } else if (!view->monitoring && !p.disabled) {
            p.subscriberWanted = false;
            p.disabled = true;
            p.signalled = false;
            p.candidates.clear();
            halt = true;
        }
    }
    // At once, whatever the keeper is doing: no further request with the password.
    if (halt) p.subscriber.Halt();
    boost::this_thread::yield();
    p.subscriber.Refresh();
    boost::lock_guard lock(p.mutex);
    p.wakeUp.notify_all();
}

void EventMonitor::NoteContact(bool answered) { pimpl->subscriber.NoteContact(answered); }

void EventMonitor::ConfirmSubscription() { pimpl->Wake(); }

bool EventMonitor::Disabled() const
{
    boost::lock_guard lock(pimpl->mutex);
    return pimpl->disabled;
}

void EventMonitor::Discard()
{
    Pimpl& p = *pimpl;
    p.fetched.reset();
    p.pending.clear();
    p.newItems = false;
}

void EventMonitor::on_interrupt() { pimpl->subscriber.interrupt(); }

void EventMonitor::Reconcile()
{
    Pimpl& p = *pimpl;
    bool wanted, on;
    {
        boost::lock_guard lock(p.mutex);
        wanted = p.subscriberWanted;
        on = p.subscriberOn;
        // A keeper halted by a switch-off that was undone before this pass starts anew.
        if (wanted == on && !(on && p.subscriber.Halted())) return;
    }
    if (on) {
        // A halted keeper ends by itself, unsubscribing on its way out; interrupting it
        // would cut that request short.
        if (p.subscriber.Halted())
            p.subscriber.wait_for_end();
        else
            p.subscriber.stop();
    }
    if (wanted) {
        p.subscriber.Resume();
        p.subscriber.start();
    }
    boost::lock_guard lock(p.mutex);
    p.subscriberOn = wanted;
}

int EventMonitor::run()
{
    struct Ending {
        EventMonitor& monitor;
        ~Ending() { monitor.End(); }
    } ending{*this};

    Pimpl& p = *pimpl;
    EntryView view;
    {
        std::lock_guard lock(p.manager);
        const auto found = ReadEntry(p.manager, p.id);
        if (!found) return 0;
        view = *found;
        const auto& feed = p.manager.GetDB().GetEntry(p.id).GetLatestRSSFeed();
        if (feed) p.latest = std::make_unique<RSS::RSSFeed>(*feed);
    }
    {
        boost::lock_guard lock(p.mutex);
        p.distinction = view.distinction;
        p.interval = view.interval;
        p.running = true;
        p.disabled = !view.monitoring;
        p.subscriberWanted = view.monitoring;
        p.signalled = false;
    }

    Recovery recovery;
    // What was read and not yet delivered stays; the entry shows the error until a
    // later reading succeeds.
    recovery.show = [&] { ShowFailure(p.manager, p.id); };
    return KeepRunning(
        [this](int) {
            Round();
            return true;
        },
        recovery);
}

void EventMonitor::Round()
{
    Pimpl& p = *pimpl;
    Reconcile();
    bool subscribed;
    {
        boost::lock_guard lock(p.mutex);
        subscribed = p.subscriberOn;
    }
    if (!p.fetched && subscribed && !Disabled()) {
        {
            boost::lock_guard lock(p.mutex);
            p.signalled = false;
        }
        ReadFeed();
    }
    // Switched off meanwhile: nothing of the reading is logged or announced.
    if (p.fetched && Disabled()) Discard();
    if (p.fetched) {
        if (p.pending.empty() && !p.newItems) Detect();
        // A reading whose only news are items that cannot become events is still taken,
        // so that the entry names them.
        if (p.newItems)
            Deliver();
        else
            p.fetched.reset();
    }
    if (Wait()) p.Throttle();
}

void EventMonitor::End()
{
    boost::this_thread::disable_interruption quiet;
    Pimpl& p = *pimpl;
    try {
        p.subscriber.stop();
    } catch (...) {
    }
    boost::lock_guard lock(p.mutex);
    p.running = false;
    p.subscriberOn = false;
    p.candidates.clear();
}

void EventMonitor::ReadFeed()
{
    Pimpl& p = *pimpl;
    enum class Outcome { Read, Answered, Silent, Forgotten } outcome = Outcome::Read;
    {
        // The machine and account are taken while the location is held, so that both
        // belong together; nobody holding the monitor lock ever waits for the location.
        MonitoredEntry::Distinction distinction;
        Subscriber::ScopedRSSFeedURLLock urlLock(p.subscriber);
        const auto url = urlLock.GetURL(
            [&] {
                boost::lock_guard lock(p.mutex);
                return p.distinction;
            },
            distinction);
        if (!url) return;
        {
            boost::lock_guard lock(p.mutex);
            ++p.readings;
        }
        try {
            QuillhavenServer server(distinction.GetMFP());
            p.fetchedLeftOut.clear();
            p.fetched = server.GetRSSFeed(distinction.GetUser(), *url, &p.fetchedLeftOut);
        } catch (const HTTP::Error& error) {
            outcome = SubscriptionGone(error)    ? Outcome::Forgotten
                      : MachineAnswered(error) ? Outcome::Answered
                                               : Outcome::Silent;
        }
    }
    using Property = MonitoredEntry::EntryProperty;
    switch (outcome) {
    case Outcome::Read:
        p.subscriber.NoteFeedRead();
        SetProblems(p.manager, p.id, 0, Property::ReadFailed | Property::FeedRefused | Property::WorkerFailed);
        break;
    case Outcome::Forgotten:
        SetProblems(p.manager, p.id, Property::FeedRefused, Property::ReadFailed);
        break;
    default: SetProblems(p.manager, p.id, Property::ReadFailed, Property::FeedRefused); break;
    }
    // The keeper is told once the location is free again.
    p.subscriber.NoteContact(outcome != Outcome::Silent);
    // The machine refuses a feed it no longer serves us (it restarted and forgot the
    // subscription): subscribe again instead of waiting for the renewal.
    if (outcome == Outcome::Forgotten) p.subscriber.RenewNow();
}

void EventMonitor::Detect()
{
    Pimpl& p = *pimpl;
    const auto& items = p.fetched->GetItemList();
    auto first = items.begin();
    if (p.latest) first = QH::ItemsAfter(*p.latest, *p.fetched);
    // The first read of an entry finds the account's history: all of it is logged, but
    // only the newest item (the feed's last) is announced, not a quarter of an hour of popups.
    // A first feed without items leaves nothing stored; what comes after it is news.
    const bool firstRead = !p.latest && !p.detectedBefore;
    p.detectedBefore = true;
    // Items that cannot become events are shown once: those the reading before had as
    // well are not counted (nor reported) again.
    p.leftOut = 0;
    std::vector<std::string> seen;
    for (const QH::LeftOutItem& left : p.fetchedLeftOut) {
        seen.push_back(left.readable);
        if (std::find(p.leftOutSeen.begin(), p.leftOutSeen.end(), left.readable) != p.leftOutSeen.end()) continue;
        ++p.leftOut;
        QH::ReportLeftOutItem(left);
    }
    p.leftOutSeen = std::move(seen);
    for (auto item = first; item != items.end(); ++item) {
        const bool announce = !firstRead || std::next(item) == items.end();
        try {
            p.pending.push_back(
                std::make_shared<const MachineEvent::DetectedEvent>(p.id, QH::ToEventProperty(*item), announce));
        } catch (const std::exception&) {
            // An item that cannot become an event stands for none; the items around it
            // are still logged, and the entry shows how many were left out.
            ++p.leftOut;
        }
    }
    p.newItems = first != items.end() || p.leftOut > 0;
}

void EventMonitor::Deliver()
{
    Pimpl& p = *pimpl;
    while (!p.pending.empty()) {
        if (Disabled()) return Discard();
        // Waits while the pipeline is full; stopping the monitor ends the wait.
        p.queue.push(p.pending.front());
        p.pending.pop_front();
    }
    p.latest = std::move(p.fetched);
    p.newItems = false;
    const int leftOut = p.leftOut;

    bool refused = false;
    {
        MonitoredEntry::EntryManager::Transaction transaction(p.manager);
        if (!transaction.Contains(p.id)) return;
        auto entry = transaction.GetEntryCopy(p.id);
        entry->SetLatestRSSFeed(*p.latest);
        auto property = entry->GetProperty();
        property.SetLeftOutItems(leftOut);
        entry->SetProperty(property);
        try {
            transaction.SetEntry(entry);
            transaction.Commit();
        } catch (const MonitoredEntry::DBException&) {
            // The events are in the pipeline, which keeps them while the store refuses
            // the entry; the stored feed stays behind them, so that the next start reads
            // them again.
            refused = true;
        }
    }
    if (refused)
        ChangeProperty(p.manager, p.id, [&](MonitoredEntry::EntryProperty& property) {
            if (property.GetLeftOutItems() == leftOut) return false;
            property.SetLeftOutItems(leftOut);
            return true;
        });
}

bool EventMonitor::Wait()
{
    Pimpl& p = *pimpl;
    int interval;
    {
        boost::lock_guard lock(p.mutex);
        interval = std::max(p.interval, 1);
    }
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(interval);
    for (;;) {
        std::vector<std::unique_ptr<Signal>> candidates;
        MonitoredEntry::Distinction distinction;
        {
            boost::unique_lock lock(p.mutex);
            const bool woken = p.wakeUp.wait_until(lock, deadline, [&] {
                return (p.running && !p.disabled && (p.signalled || !p.candidates.empty())) ||
                       p.subscriberWanted != p.subscriberOn;
            });
            if (p.subscriberWanted != p.subscriberOn) return p.signalled;
            if (!woken || p.signalled) {
                p.candidates.clear();
                return woken;
            }
            candidates.swap(p.candidates);
            distinction = p.distinction;
        }
        // Name lookups run here, on the monitor's own thread and without its lock.
        const bool matched = std::any_of(candidates.begin(), candidates.end(),
                                         [&](const auto& signal) { return signal->Match(distinction); });
        if (matched) {
            boost::lock_guard lock(p.mutex);
            p.signalled = true;
            return true;
        }
    }
}

}  // namespace Monitor
