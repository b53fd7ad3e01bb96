/*
 * Test doubles and helpers for the engine tests. The entry helpers go through EntryManager
 * transactions to change data and through the manager's lock to read it, so tests never touch the
 * store unlocked. ScopedLimits installs short, test-friendly limits and restores the saved ones
 * when it goes out of scope. RecordingSound and FakePopups stand in for the window layer: each
 * guards its state with its own mutex, so engine threads can call them while the test thread
 * inspects what was recorded. A FakePopup refers back to its factory by index and shares the
 * factory's mutex and condition variable.
 */
#include "Fakes.hpp"

#include "MonitoredEntry/Password.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <stdexcept>

namespace Fakes {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline is fixed once, so how long each call of the condition takes does not stretch
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One final check after the deadline means a condition that turns true at the last moment
    // still counts. A timeout of zero or less gives exactly this single check.
    return condition();
}

unsigned short FreeUdpPort()
{
    boost::asio::io_context io;
    // Binding to port 0 lets the system pick a free port. The socket closes when the function
    // returns, so the port is known to be free only at that moment.
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), 0));
    return socket.local_endpoint().port();
}

ScopedLimits::ScopedLimits() : saved_(Limits::Current())
{
    values = saved_;
    // A fresh listen port for each test keeps tests that run one after another from receiving each
    // other's datagrams.
    values.listenPort = FreeUdpPort();
    // A minimum of 10 ms lets tests give entries intervals such as 200 ms. The minute-long timers
    // do not fire during a test unless the test shortens them and calls Apply again.
    values.checkIntervalMin = 10;
    values.subscribeIntervalMs = 60000;
    values.retrySubscribeIntervalMs = 60000;
    values.machineMonitorIntervalMs = 60000;
    // A large log maximum keeps tests that log many items, such as a hundred scans, from being
    // trimmed by the limit.
    values.eventLogMax = 10000;
    Apply();
}

ScopedLimits::~ScopedLimits() { Limits::Set(saved_); }

MonitoredEntry::EventProperty Property(const std::string& guid, const std::wstring& categorynotice,
                                       const boost::optional<std::wstring>& notify,
                                       const boost::optional<std::wstring>& status,
                                       const boost::optional<std::wstring>& voiceURL)
{
    const RSS::EventTime time("Thu, 10 Dec 2026 10:00:00 +0900");
    // The GUID is widened one byte at a time, which is correct only for ASCII codes.
    const std::wstring code(guid.begin(), guid.end());
    return MonitoredEntry::EventProperty(L"スキャン", L"1", "0", categorynotice, L"document " + code,
                                         std::wstring(L"/thumb/" + code), voiceURL, boost::none, "0", code, notify,
                                         std::wstring(), status, std::wstring(L"0"), time, time);
}

MonitoredEntry::EntryProperty EntryProperty(const std::wstring& host, int httpPort, const EntrySettings& s,
                                            bool monitoring)
{
    // HTTPS stays at 443 with SSL off, so requests go to the given HTTP port.
    const MonitoredEntry::MFP mfp(boost::none, host, httpPort, 443, false);
    const MonitoredEntry::User user(boost::none, L"alice", MonitoredEntry::Password(L"secret"));
    const MonitoredEntry::Config config(s.logMax, s.interval, s.notice, s.noticeVoice, false, 10000, false, false,
                                        s.notifyDisplay);
    return MonitoredEntry::EntryProperty(monitoring, mfp, user, config);
}

ID AddEntry(MonitoredEntry::EntryManager& manager, const std::wstring& host, int httpPort,
            const EntrySettings& s, bool monitoring)
{
    MonitoredEntry::EntryManager::Transaction transaction(manager);
    const ID id = transaction.Append(EntryProperty(host, httpPort, s, monitoring));
    transaction.Commit();
    return id;
}

void ChangeEntry(MonitoredEntry::EntryManager& manager, const ID& id,
                 const std::function<void(MonitoredEntry::EntryProperty&)>& change)
{
    MonitoredEntry::EntryManager::Transaction transaction(manager);
    // The entry is changed as a copy and then stored back with SetEntry. Only Commit makes the
    // change visible to the manager's observers.
    auto entry = transaction.GetEntryCopy(id);
    auto property = entry->GetProperty();
    change(property);
    entry->SetProperty(property);
    transaction.SetEntry(entry);
    transaction.Commit();
}

MonitoredEntry::EventLog Log(MonitoredEntry::EntryManager& manager, const ID& id)
{
    // The manager's lock is held only for the read, and the caller gets a copy, so the copy can be
    // used after the lock is released.
    std::lock_guard lock(manager);
    return manager.GetDB().GetEntry(id).GetEventLog();
}

MonitoredEntry::EntryProperty PropertyOf(MonitoredEntry::EntryManager& manager, const ID& id)
{
    std::lock_guard lock(manager);
    return manager.GetDB().GetEntry(id).GetProperty();
}

bool RecordingSound::Play(const std::shared_ptr<const MachineEvent::WaveBytes>& wav)
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // While the previous sound has not yet run its duration, the call returns false and records
    // nothing.
    if (playing_ && now < endsAt_) return false;
    playing_ = true;
    endsAt_ = now + std::chrono::milliseconds(durationMs_);
    // Only sounds that were accepted are recorded, so Played() shows what was actually heard.
    played_.push_back(*wav);
    return true;
}

bool RecordingSound::IsPlaying()
{
    std::lock_guard lock(mutex_);
    // A sound counts as playing until Stop is called or its duration runs out, whichever comes
    // first.
    return playing_ && std::chrono::steady_clock::now() < endsAt_;
}

void RecordingSound::Stop()
{
    std::lock_guard lock(mutex_);
    playing_ = false;
    // Every call is counted, including calls made while nothing is playing.
    ++stops_;
}

std::vector<MachineEvent::WaveBytes> RecordingSound::Played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

int RecordingSound::Stops() const
{
    std::lock_guard lock(mutex_);
    return stops_;
}

class FakePopup : public MachineEvent::Popup {
public:
    FakePopup(FakePopups& owner, std::size_t index) : owner_(owner), index_(index) {}

    void LoadThumbnail() override
    {
        std::lock_guard lock(owner_.mutex_);
        // The popup reaches its record by index, because made_ can reallocate when later popups
        // are made.
        owner_.made_[index_].thumbnailLoaded = true;
    }

    MachineEvent::PopupResult Run() override
    {
        std::unique_lock lock(owner_.mutex_);
        // As the real popup: a close request before it is shown means it was never seen.
        if (closed_) return MachineEvent::PopupResult::Cancel;
        ++owner_.showing_;
        owner_.changed_.notify_all();
        // While the factory is held, the popup stays shown until Release or Close. This stands in
        // for a person looking at it.
        owner_.changed_.wait(lock, [&] { return closed_ || !owner_.held_; });
        // The showing count falls again before any result is returned, so Showing() is true only
        // while some popup is waiting here.
        --owner_.showing_;
        // A close request ends a shown popup with OK, as its close box does.
        if (closed_) return MachineEvent::PopupResult::OK;
        // Once the script is used up, every popup ends with OK.
        if (owner_.script_.empty()) return MachineEvent::PopupResult::OK;
        const auto result = owner_.script_.front();
        owner_.script_.pop_front();
        return result;
    }

    void Close() override
    {
        std::lock_guard lock(owner_.mutex_);
        closed_ = true;
        owner_.made_[index_].closedByRequest = true;
        // Waking the waiters lets a Run that is blocked in its wait see closed_ and return.
        owner_.changed_.notify_all();
    }

private:
    FakePopups& owner_;
    std::size_t index_;
    bool closed_ = false;  // guarded by the owner's mutex
};

std::unique_ptr<MachineEvent::Popup> FakePopups::Make(const std::shared_ptr<const MachineEvent::Event>& snapshot,
                                                      MonitoredEntry::EntryManager&, const ID& entryID,
                                                      const ID& eventID)
{
    std::lock_guard lock(mutex_);
    // The failure affects one call only: the flag is cleared before the throw, and nothing is
    // recorded.
    if (failNext_) {
        failNext_ = false;
        throw std::runtime_error("the popup could not be made");
    }
    made_.push_back(Made{snapshot, entryID, eventID});
    // The new popup's index is the position of the record just appended.
    return std::make_unique<FakePopup>(*this, made_.size() - 1);
}

void FakePopups::FailNext()
{
    std::lock_guard lock(mutex_);
    failNext_ = true;
}

void FakePopups::Script(std::deque<MachineEvent::PopupResult> results)
{
    std::lock_guard lock(mutex_);
    script_ = std::move(results);
}

void FakePopups::Hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void FakePopups::Release()
{
    std::lock_guard lock(mutex_);
    held_ = false;
    // Without this notification, popups already waiting would stay blocked after the hold ends.
    changed_.notify_all();
}

std::vector<FakePopups::Made> FakePopups::MadeSoFar() const
{
    std::lock_guard lock(mutex_);
    return made_;
}

bool FakePopups::Showing() const
{
    std::lock_guard lock(mutex_);
    return showing_ > 0;
}

}  // namespace Fakes
