/*
 * Announces queued (entry, event) pairs one at a time on the actor's own thread. Notify appends
 * pairs to a bounded deque under the Pimpl mutex and wakes run, which pops the oldest and passes
 * it to Handle. Handle takes a snapshot through LookUp, re-reads the entry's config, then either
 * arms the notice flags, or shows a popup and plays a downloaded voice as the config and notice
 * bits allow. on_interrupt wakes every wait on the shared condition variable and closes the
 * current popup, so the queue wait, the recovery pause and the pause after each event all end
 * early. MarkRead writes the read flag back through a transaction.
 */
#include "Monitoring/PopupEventManager.hpp"

#include "Utility/Limits.hpp"
#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Monitoring/EntryState.hpp"
#include "Monitoring/KeepRunning.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "Monitoring/VoicePlayer.hpp"
#include "QH/QuillhavenServer.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>

#include <boost/optional.hpp>
#include <mutex>
#include <thread>

namespace MachineEvent {

// State shared by the notifying threads and the run thread; `pending` and `current` are touched
// only under `mutex`, and `wakeUp` signals both new pairs and a stop.
struct PopupEventManager::Pimpl {
    Pimpl(MonitoredEntry::EntryManager& manager, PopupFactory& popups, SoundOutput& sound, const Timing& timing)
        : manager(manager), popups(popups), sound(sound), timing(timing)
    {
    }

    MonitoredEntry::EntryManager& manager;
    PopupFactory& popups;
    SoundOutput& sound;
    const Timing timing;

    mutable std::mutex mutex;
    std::condition_variable wakeUp;
    // Pairs in arrival order, entry ID first; the front is handled next.
    std::deque<std::pair<ID, ID>> pending;
    std::unique_ptr<Popup> current;  // kept after it closed, until the next one replaces it
};

namespace {

// Dereferences the voice URL, so the caller checks GetVoiceURL first, as Handle does. Missing or
// empty bytes and any exception all give nullptr, and then no voice is played.
std::shared_ptr<const WaveBytes> DownloadVoice(const Event& snapshot)
{
    try {
        QuillhavenServer server(snapshot.GetMFP());
        auto bytes = server.GetImage(*snapshot.GetProperty().GetVoiceURL(), snapshot.GetUser());
        if (!bytes || bytes->empty()) return nullptr;
        return std::make_shared<const WaveBytes>(std::move(*bytes));
    } catch (...) {
        return nullptr;  // no voice for this event
    }
}

}  // namespace

PopupEventManager::PopupEventManager(MonitoredEntry::EntryManager& manager, PopupFactory& popups, SoundOutput& sound)
    : PopupEventManager(manager, popups, sound, Timing())
{
}

PopupEventManager::PopupEventManager(MonitoredEntry::EntryManager& manager, PopupFactory& popups, SoundOutput& sound,
                                     const Timing& timing)
    : pimpl(std::make_unique<Pimpl>(manager, popups, sound, timing))
{
}

PopupEventManager::~PopupEventManager()
{
    try {
        stop();
    } catch (...) {
    }
}

void PopupEventManager::Notify(const ID& entryID, const ID& eventID)
{
    // Once a stop is requested, new pairs are dropped instead of queued.
    if (interruption_requested()) return;
    std::lock_guard lock(pimpl->mutex);
    pimpl->pending.emplace_back(entryID, eventID);
    // The limit is at least 1 even if the setting is zero or negative. With a limit of 3 and three
    // pairs waiting, a fourth makes the size 4, so the oldest is popped and the newest three
    // remain.
    const std::size_t limit = std::max(Limits::Current().detectedEventQueueSize, 1);
    while (pimpl->pending.size() > limit) pimpl->pending.pop_front();
    pimpl->wakeUp.notify_all();
}

std::size_t PopupEventManager::Pending() const
{
    std::lock_guard lock(pimpl->mutex);
    return pimpl->pending.size();
}

void PopupEventManager::on_interrupt()
{
    std::lock_guard lock(pimpl->mutex);
    pimpl->wakeUp.notify_all();
    // Closing the popup makes its Run in Handle return, so the run thread can notice the stop.
    if (pimpl->current) pimpl->current->Close();
}

int PopupEventManager::run()
{
    Pimpl& p = *pimpl;
    // If Handle throws, the reset below is skipped, so recovery.show still names the entry whose
    // event failed.
    boost::optional<ID> handling;  // the entry of the event being announced
    Monitor::Recovery recovery;
    // The event stays unread in its entry's log; the entry shows the failure, and the
    // next event is announced after a pause.
    recovery.show = [&] {
        if (handling) Monitor::ShowFailure(p.manager, *handling);
    };
    // This thread is not a library thread: the pause ends early when a stop comes.
    recovery.pause = [&](boost::chrono::milliseconds wait) {
        std::unique_lock lock(p.mutex);
        // Returns true only if the whole pause passed without a stop.
        p.wakeUp.wait_for(lock, std::chrono::milliseconds(wait.count()), [&] { return interruption_requested(); });
        return !interruption_requested();
    };
    return Monitor::KeepRunning(
        [&](int) {
            std::pair<ID, ID> next;
            {
                std::unique_lock lock(p.mutex);
                // A stop wins even when pairs are waiting; those pairs stay queued.
                p.wakeUp.wait(lock, [&] { return interruption_requested() || !p.pending.empty(); });
                if (interruption_requested()) return false;
                next = p.pending.front();
                p.pending.pop_front();
            }
            handling = next.first;
            Handle(next.first, next.second);
            handling.reset();
            return !interruption_requested();
        },
        recovery);
}

void PopupEventManager::Handle(const ID& entryID, const ID& eventID)
{
    Pimpl& p = *pimpl;
    const auto snapshot = LookUp(p.manager, entryID, eventID);
    if (!snapshot) return;

    // Bit 1 selects the popup and bits 2 or 4 the voice. Bits of 4 with NoticeVoice on give a
    // voice and no popup.
    const int bits = NoticeBits(snapshot->GetProperty().GetCategorynotice());
    MonitoredEntry::Config config;
    {
        // The entry may have been removed since LookUp, so it is checked again under the manager
        // lock.
        std::lock_guard lock(p.manager);
        if (!p.manager.GetDB().Contains(entryID)) return;
        config = p.manager.GetDB().GetEntry(entryID).GetProperty().GetConfig();
    }

    const auto& property = snapshot->GetProperty();
    // Any event with Notify "1" is marked read here, with no popup or voice.
    if (property.GetNotify() && *property.GetNotify() == L"1") {
        if (config.GetNotifyDisplay() == 2 && property.GetStatus() && *property.GetStatus() == L"2") {
            auto& flags = GetNoticeFlags();
            flags.noticeRequested = true;
            flags.overduePending = true;
        }
        MarkRead(p.manager, entryID, eventID);
        return;
    }

    const bool popup = (bits & 1) && config.GetNotice();
    const bool voice = (bits & 6) && config.GetNoticeVoice();

    Popup* shown = nullptr;
    if (popup) {
        // Make runs outside the mutex. Only the swap into `current` is locked, so on_interrupt
        // closes either the old popup or the new one.
        auto made = p.popups.Make(snapshot, p.manager, entryID, eventID);
        std::lock_guard lock(p.mutex);
        p.current = std::move(made);
        shown = p.current.get();
        // A stop that came while the popup was made finds it now.
        if (interruption_requested()) shown->Close();
    }
    if (shown) shown->LoadThumbnail();

    std::unique_ptr<VoicePlayer> player;
    if (voice && property.GetVoiceURL()) {
        if (auto wav = DownloadVoice(*snapshot)) {
            player = std::make_unique<VoicePlayer>(p.sound, std::move(wav));
            player->Start();
        }
    }

    bool confirmed = false;
    if (shown) {
        // Blocks until the popup closes. OK marks the event read; EventLog drops every waiting
        // pair; any other result leaves the event unread.
        const PopupResult result = shown->Run();
        if (result == PopupResult::OK) {
            MarkRead(p.manager, entryID, eventID);
            confirmed = true;
        } else if (result == PopupResult::EventLog) {
            std::lock_guard lock(p.mutex);
            p.pending.clear();
        }
    }

    if (player) {
        bool stopAsked = false;
        // Polls at most voiceRounds times. The defaults give 601 × 100 ms, about 60 s. The loop
        // ends sooner once the player leaves Playing, and it keeps polling after a stop request
        // until the state changes.
        for (int round = 0; round < p.timing.voiceRounds && player->GetState() == VoicePlayer::State::Playing; ++round) {
            // A confirmed popup, or the end of the program, silences its voice.
            if ((confirmed || interruption_requested()) && !stopAsked) {
                player->RequestStop();
                stopAsked = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(p.timing.voicePollMs));
        }
    }
    if (interruption_requested()) return;  // the player's destructor stops a voice still playing

    std::unique_lock lock(p.mutex);
    // The pause after each event ends early on a stop.
    p.wakeUp.wait_for(lock, std::chrono::milliseconds(p.timing.pauseMs), [&] { return interruption_requested(); });
}

std::shared_ptr<const Event> PopupEventManager::LookUp(const MonitoredEntry::EntryManager& manager, const ID& entryID,
                                                       const ID& eventID)
{
    // Holds the manager lock while filtering. The event, machine and user are copied into the
    // snapshot so Handle can use them after the lock is released.
    std::lock_guard lock(manager);
    const auto& db = manager.GetDB();
    if (!db.Contains(entryID)) return nullptr;
    const auto& entry = db.GetEntry(entryID);
    // The person switched the entry off: nothing more is announced for it.
    if (!entry.IsMonitoring()) return nullptr;
    const auto& config = entry.GetProperty().GetConfig();
    if (!config.GetNotice() && !config.GetNoticeVoice() && config.GetNotifyDisplay() == 0) return nullptr;
    const auto& log = entry.ReadEventLog();
    if (log.CountUnread() == 0) return nullptr;
    for (const auto& event : log.GetEventList())
        if (event.GetID() == eventID)
            return std::make_shared<const Event>(event, entry.GetProperty().GetMFP(), entry.GetProperty().GetUser());
    return nullptr;
}

void PopupEventManager::MarkRead(MonitoredEntry::EntryManager& manager, const ID& entryID, const ID& eventID)
{
    try {
        // Changes are made on a copy of the entry and written only when Commit is reached; any
        // earlier return or throw leaves the database unchanged.
        MonitoredEntry::EntryManager::Transaction transaction(manager);
        if (!transaction.Contains(entryID)) return;
        auto entry = transaction.GetEntryCopy(entryID);
        auto log = entry->GetEventLog();
        auto event = log.GetEvent(eventID);
        event.SetRead(true);
        log.SetEvent(event);
        entry->SetEventLog(log);
        transaction.SetEntry(entry);
        transaction.Commit();
    } catch (const MonitoredEntry::DBException&) {
        // The event went meanwhile (trimmed or deleted): nothing to mark.
    }
}

}  // namespace MachineEvent
