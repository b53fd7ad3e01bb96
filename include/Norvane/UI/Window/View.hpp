#pragma once
// A window that observes the entry manager. The change notice arrives on the
// manager's notification thread; the window only queues a call to itself and
// refreshes on the GUI thread.

#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"

#include <memory>

namespace UI {

template <class Base>
class View : public Base, public MonitoredEntry::EntryManager::Observer {
public:
    using Base::Base;
    ~View() override { DetachView(); }

    /// Starts observing `manager` (one manager at a time).
    void AttachView(const std::shared_ptr<MonitoredEntry::EntryManager>& manager)
    {
        DetachView();
        observed_ = manager;
        if (observed_) observed_->AddObserver(this);
    }

    /// Stops observing; no notice arrives after this returns. Never call it while
    /// holding the entry manager's lock.
    void DetachView()
    {
        if (observed_) observed_->RemoveObserver(this);
        observed_.reset();
    }

    void OnEntryChanged(const MonitoredEntry::EntryManager&) override
    {
        // The hand-over tells the person of a failure; none crosses the event loop.
        GuiThread::Post(this, [this] { OnUpdate(); });
    }

protected:
    /// Runs on the GUI thread after entries changed.
    virtual void OnUpdate() = 0;

private:
    std::shared_ptr<MonitoredEntry::EntryManager> observed_;
};

}  // namespace UI
