#pragma once
// How events reach the person: the program's own popups, the desktop's notifications,
// or both. The setting (UI_NOTIFICATION_STYLE) is read at start, changed by the person
// in the entry manager, and read by the popup manager's thread for every event.

#include <QWidget>

namespace UI {

enum class NotificationStyle { ByDesktop = 0, Popups = 1, Desktop = 2, Both = 3 };

/// What tells one event.
struct Reach {
    bool popup = true;
    bool notification = false;
    bool operator==(const Reach&) const = default;
};

/// The style in force for a desktop: chosen by the desktop, the desktop's notifications
/// where no tray host shows the program or on Wayland (where the compositor places the
/// popup wherever it likes), the popups elsewhere. Without a notification server the
/// popups stand in, whatever the style: an event is never told to nobody.
Reach ResolveReach(NotificationStyle style, bool trayHost, bool wayland, bool notificationServer);

namespace NotificationSetting {
/// Any thread: the style in force (taken from the settings file at start).
NotificationStyle Current();
/// GUI thread, at start: the value read from the settings file.
void Load(int stored);
/// GUI thread: the person's choice; written to the settings file at once.
void Choose(NotificationStyle style);
}  // namespace NotificationSetting

/// The setting as the person sees it: a label and a list of the four styles.
class NotificationStyleBox : public QWidget {
    Q_OBJECT
public:
    /// Control number of the list (its objectName).
    static constexpr int ListId = 3100;
    explicit NotificationStyleBox(QWidget* parent = nullptr);
};

}  // namespace UI
