/*
 * Connects a MachineEvent::Popup, which is driven from a thread other than the GUI thread, to a
 * PopupEventDlg that lives on the GUI thread. Each PopupWindow shares a State, through a
 * shared_ptr, between its own thread and the tasks it posts to the GUI thread; a mutex and a
 * condition variable guard closeRequested, shown, finished and result. Run posts Show and then
 * blocks until the dialog finishes or a close is requested. Close and the destructor set
 * closeRequested, wake Run, and post the window's close or deletion. The factory's Shared holds
 * the newest shown dialog and the event-log opener for every popup the factory made.
 */
#include "Norvane/UI/EventWindows/PopupWindow.hpp"

#include "Norvane/UI/EventWindows/PopupEventDlg.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"

#include <condition_variable>
#include <optional>
#include <mutex>

#include <QWindow>

namespace UI {

// Every PopupWindow holds this by shared_ptr, so it outlives the factory for as long as any popup
// it made is alive.
struct PopupWindowFactory::Shared {
    // GUI thread only.
    QPointer<PopupEventDlg> current;
    EventLogOpener openEventLog;
};

namespace {

using MachineEvent::PopupResult;

class PopupWindow : public MachineEvent::Popup {
public:
    PopupWindow(std::shared_ptr<PopupWindowFactory::Shared> factory,
                std::shared_ptr<const MachineEvent::Event> snapshot, MonitoredEntry::EntryManager& manager,
                const ID& entryID, const ID& eventID, std::optional<EventDlg::Thumbnail> fetched = std::nullopt)
        : state_(std::make_shared<State>())
    {
        // A thumbnail passed in by the maker is kept, and LoadThumbnail then skips its own fetch.
        if (fetched) {
            state_->thumbnail = std::move(*fetched);
            state_->thumbnailGiven = true;
        }
        state_->factory = std::move(factory);
        state_->snapshot = std::move(snapshot);
        state_->manager = &manager;
        state_->entryID = entryID;
        state_->eventID = eventID;
    }

    ~PopupWindow() override
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->closeRequested = true;
        }
        // Wakes a Run that is waiting, so it returns without waiting for the GUI thread.
        state_->changed.notify_all();
        // The window goes on the GUI thread (it may still have to cancel a download),
        // once no handler of its own is running any more.
        GuiThread::Post([state = state_] {
            if (state->window) state->window->deleteLater();
        });
    }

    void LoadThumbnail() override
    {
        // thumbnailGiven is written only by the constructor, so it is read here without the lock.
        if (state_->thumbnailGiven) return;
        // The fetch runs outside the lock, so a slow download does not hold up Run, Close or Show;
        // only the assignment is locked.
        auto thumbnail = EventDlg::FetchThumbnail(*state_->snapshot);
        std::lock_guard lock(state_->mutex);
        state_->thumbnail = std::move(thumbnail);
    }

    PopupResult Run() override
    {
        auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (state->closeRequested) return PopupResult::Cancel;  // never shown: not seen
            // Cleared so that a repeated Run waits for a fresh finish; Show then reuses the
            // existing window.
            state->finished = false;
        }
        GuiThread::Post([state] { Show(state); });
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->finished || state->closeRequested; });
        // The result is the one Finish recorded first.
        if (state->finished) return state->result;
        // A close request ends a shown popup with OK, as the close box would; its window
        // follows as soon as the GUI thread is free.
        return state->shown ? PopupResult::OK : PopupResult::Cancel;
    }

    void Close() override
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->closeRequested = true;
        }
        state_->changed.notify_all();
        GuiThread::Post([state = state_] {
            // Only a visible window is asked to close; a hidden one goes when the destructor
            // deletes it.
            if (state->window && state->window->isVisible()) state->window->RequestClose();
        });
    }

private:
    struct State {
        std::shared_ptr<PopupWindowFactory::Shared> factory;
        std::shared_ptr<const MachineEvent::Event> snapshot;
        MonitoredEntry::EntryManager* manager = nullptr;
        ID entryID;
        ID eventID;
        EventDlg::Thumbnail thumbnail;
        bool thumbnailGiven = false;  // fetched by the maker, for the desktop's notification too

        std::mutex mutex;
        std::condition_variable changed;
        bool closeRequested = false;
        bool shown = false;
        bool finished = false;
        PopupResult result = PopupResult::Cancel;
        QPointer<PopupEventDlg> window;  // GUI thread only
    };

    // Only the first result counts. For example, a dialog that finished as Accepted records OK,
    // and the Cancel sent later by its destroyed signal is ignored.
    static void Finish(State& state, PopupResult result)
    {
        {
            std::lock_guard lock(state.mutex);
            if (state.finished) return;
            state.finished = true;
            state.result = result;
        }
        state.changed.notify_all();
    }

    // On the GUI thread.
    static void Show(const std::shared_ptr<State>& state)
    {
        EventDlg::Thumbnail thumbnail;
        {
            std::lock_guard lock(state->mutex);
            // If a close arrives before the GUI thread gets here, the popup ends as Cancel without
            // ever creating a window.
            if (state->closeRequested) {
                state->finished = true;
                state->result = PopupResult::Cancel;
                state->changed.notify_all();
                return;
            }
            // The thumbnail is copied under the lock because LoadThumbnail may write it from
            // another thread.
            thumbnail = state->thumbnail;
        }
        PopupEventDlg* window = state->window;
        if (!window) {
            window = new PopupEventDlg(state->snapshot);
            window->SetEntryManager(state->manager);
            window->SetEntryID(state->entryID);
            window->SetEventID(state->eventID);
            window->SetThumbnail(thumbnail);
            state->window = window;
            // The finish code maps as follows: Accepted gives OK; otherwise a window left for the
            // log gives EventLog; anything else gives Cancel.
            QObject::connect(window, &QDialog::finished, window, [state, window](int code) {
                Finish(*state, code == QDialog::Accepted ? PopupResult::OK
                               : window->IsLeftForLog()   ? PopupResult::EventLog
                                                          : PopupResult::Cancel);
            });
            // Covers a window that is deleted without emitting finished, so Run still wakes.
            QObject::connect(window, &QObject::destroyed, [state] { Finish(*state, PopupResult::Cancel); });
            // The opener is looked up when the request arrives, so an opener set after the popup
            // was shown still applies.
            QObject::connect(window, &EventDlg::EventLogRequested, window, [factory = state->factory](const ID& entry, const ID& event) {
                if (factory->openEventLog) factory->openEventLog(entry, event);
            });
        }
        // This becomes the one FocusNewest acts on; the QPointer turns null once the window is
        // deleted.
        state->factory->current = window;
        {
            std::lock_guard lock(state->mutex);
            // Set before show(), so a close request from now on makes Run return OK instead of
            // Cancel.
            state->shown = true;
        }
        window->show();
    }

    std::shared_ptr<State> state_;
};

}  // namespace

PopupWindowFactory::PopupWindowFactory() : shared_(std::make_shared<Shared>()) {}

PopupWindowFactory::~PopupWindowFactory() = default;

bool PopupWindowFactory::FocusNewest() const
{
    // Returns false when no popup is current or the current one is hidden.
    PopupEventDlg* popup = shared_->current;
    if (!popup || !popup->isVisible()) return false;
    // A popup never takes the keyboard by itself; asked for, it accepts it from now on.
    if (QWindow* window = popup->windowHandle()) window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    // Its erase timer stops and the keyboard lands on Close, as for the popup's own key.
    return popup->TakeFocus();
}

std::unique_ptr<MachineEvent::Popup> PopupWindowFactory::Make(
    const std::shared_ptr<const MachineEvent::Event>& snapshot, MonitoredEntry::EntryManager& manager,
    const ID& entryID, const ID& eventID)
{
    return std::make_unique<PopupWindow>(shared_, snapshot, manager, entryID, eventID);
}

std::unique_ptr<MachineEvent::Popup> PopupWindowFactory::MakeWithThumbnail(
    const std::shared_ptr<const MachineEvent::Event>& snapshot, MonitoredEntry::EntryManager& manager,
    const ID& entryID, const ID& eventID, EventDlg::Thumbnail thumbnail)
{
    return std::make_unique<PopupWindow>(shared_, snapshot, manager, entryID, eventID, std::move(thumbnail));
}

PopupEventDlg* PopupWindowFactory::Current() const { return shared_->current; }

void PopupWindowFactory::SetEventLogOpener(EventLogOpener opener) { shared_->openEventLog = std::move(opener); }

}  // namespace UI
