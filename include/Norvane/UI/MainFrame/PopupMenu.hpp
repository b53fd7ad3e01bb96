#pragma once
// The tray icon's menu: settings, event log, the newest popup, the Login submenu of
// the monitored entries, About and Exit.

#include "MonitoredEntry/BasicID.hpp"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace MonitoredEntry {
class EntryManager;
}

namespace UI {

class PopupMenu : public QObject {
    Q_OBJECT
public:
    PopupMenu(std::shared_ptr<MonitoredEntry::EntryManager> manager, QObject* parent = nullptr);
    ~PopupMenu() override;

    /// Rebuilds the Login submenu: one item per monitored entry in store order, captioned
    /// with the machine's name (else its host), ampersands shown literally.
    void ConstructSubMenu();
    /// Rebuilds the Login submenu and shows the menu with its bottom-right corner at
    /// `position` (the cursor). While a modal window is open, the items that would open
    /// another window are disabled; Login and Exit stay.
    void Popup(const QPoint& position);
    /// Enables or disables the items that open a window of the program.
    void EnableWindowItems(bool enabled);
    /// Tells whether a popup is on screen: the newest popup's item is enabled only then.
    void SetPopupShown(std::function<bool()> popupShown) { popupShown_ = std::move(popupShown); }

    QMenu* Menu() const { return menu_.get(); }
    QMenu* LoginMenu() const { return login_; }
    const std::vector<ID>& LoginEntries() const { return loginEntries_; }

signals:
    void SettingsRequested();
    void EventLogRequested();
    /// The newest popup on screen is to take the keyboard.
    void NewestPopupRequested();
    void AboutRequested();
    void ExitRequested();
    /// The Login item of an entry (the entry may be gone by the time this is handled).
    void LoginRequested(ID entry);

private:
    std::shared_ptr<MonitoredEntry::EntryManager> manager_;
    std::unique_ptr<QMenu> menu_;
    QMenu* login_ = nullptr;
    std::vector<QAction*> windowItems_;  // settings, event log, About
    QAction* newestPopup_ = nullptr;
    std::function<bool()> popupShown_;
    std::vector<ID> loginEntries_;
};

}  // namespace UI
