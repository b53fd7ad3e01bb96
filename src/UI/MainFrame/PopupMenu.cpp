/*
 * Builds the tray icon's context menu and keeps it current. The constructor adds the fixed items,
 * each wired to one of the class's signals, and fills the login submenu once. ConstructSubMenu
 * rebuilds that submenu from the entries the manager reports as monitored. Popup refreshes the
 * submenu and which items are enabled, then shows the menu.
 */
#include "Norvane/UI/MainFrame/PopupMenu.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <mutex>

namespace UI {

namespace {
QString text(unsigned int id) { return QString::fromStdWString(LoadString(id)); }
}  // namespace

PopupMenu::PopupMenu(std::shared_ptr<MonitoredEntry::EntryManager> manager, QObject* parent)
    : QObject(parent), manager_(std::move(manager)), menu_(std::make_unique<QMenu>())
{
    // windowItems_ gathers the items that open windows so EnableWindowItems can switch them
    // together; the newest-popup item, the login submenu and the exit item are not in it.
    windowItems_.push_back(menu_->addAction(text(185), this, &PopupMenu::SettingsRequested));
    windowItems_.push_back(menu_->addAction(text(183), this, &PopupMenu::EventLogRequested));
    newestPopup_ = menu_->addAction(text(StringId::NewestPopupItem), this, &PopupMenu::NewestPopupRequested);
    login_ = menu_->addMenu(text(128));
    menu_->addSeparator();
    windowItems_.push_back(menu_->addAction(text(181), this, &PopupMenu::AboutRequested));
    menu_->addAction(text(162), this, &PopupMenu::ExitRequested);
    // The submenu is filled here as well, so the menu has entries before the first Popup.
    ConstructSubMenu();
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::ConstructSubMenu()
{
    // The manager stays locked for the whole rebuild, so the list it returns cannot change while
    // it is read.
    std::lock_guard lock(*manager_);
    login_->clear();
    loginEntries_.clear();
    const auto monitored = manager_->SearchMonitoring();
    for (const auto& entry : *monitored) {
        const auto& mfp = entry.GetProperty().GetMFP();
        QString caption = QString::fromStdWString(mfp.GetName() ? *mfp.GetName() : mfp.GetHost());
        // A single ampersand would mark a mnemonic: "A&B" would show as "AB" with B underlined;
        // doubled, it shows as written.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        const auto id = entry.GetID();
        // The entry's id is captured by value, so the action still emits that id after the list is
        // rebuilt.
        login_->addAction(caption, this, [this, id] { emit LoginRequested(id); });
        loginEntries_.push_back(id);
    }
}

void PopupMenu::EnableWindowItems(bool enabled)
{
    for (QAction* item : windowItems_) item->setEnabled(enabled);
}

void PopupMenu::Popup(const QPoint& position)
{
    ConstructSubMenu();
    EnableWindowItems(QApplication::activeModalWidget() == nullptr);
    // With no popupShown_ callback set, the item stays disabled.
    newestPopup_->setEnabled(popupShown_ && popupShown_());
    // Aligned right and bottom at the cursor, as a tray menu opens above a bottom
    // panel; Qt moves it back onto the screen where that does not fit.
    const QSize size = menu_->sizeHint();
    // For example, a size hint of 200×150 at cursor (1000, 900) puts the top-left corner at (800,
    // 750).
    menu_->popup(position - QPoint(size.width(), size.height()));
}

}  // namespace UI
