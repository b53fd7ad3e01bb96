#pragma once
// The notification-area icon. It keeps its own state (shown, which image, the error
// mark, the tip) so that the program behaves the same where no tray host exists, and
// tests can read it.

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace UI {

/// Which image the icon shows: no unread events, or unread events.
enum class StatusTag { Normal = 0, Unread = 1 };

class SystemTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    /// The first tip: the application title.
    void Initialize(const QString& tip);
    /// Adds the icon with the tagged image.
    void Show(StatusTag tag);
    /// Changes the image of a shown icon.
    void Change(StatusTag tag);
    /// Marks the image as showing an entry in error: a warning triangle, beside the round
    /// dot of unread events (both images have such a variant).
    void SetError(bool error);
    /// Replaces the tip (the entries and their states).
    void SetTip(const QString& tip);
    /// Removes the icon if it is shown.
    void Hide();

    bool Shown() const { return shown_; }
    StatusTag Status() const { return status_; }
    bool Error() const { return error_; }
    QString Tip() const { return tip_; }
    /// The image the icon shows now.
    QIcon CurrentIcon() const;
    /// Where the icon lies on the desktop; empty while unknown or without a tray host.
    QRect Geometry() const;

    /// Where the desktop's tray host draws menus itself (a StatusNotifierItem host), the
    /// icon carries `menu` for it to draw, and `beforeShow` runs as the host opens it.
    /// Elsewhere nothing changes: the context click asks for the menu (MenuRequested).
    void ExportMenu(QMenu* menu, std::function<void()> beforeShow);
    bool MenuExported() const { return exported_; }
    /// A StatusNotifierItem host is registered on the session bus.
    static bool StatusNotifierHost();

    /// Reacts as to a click from the tray host (tests drive the icon through it).
    void Activate(int reason);

signals:
    /// A click or double-click on the icon: the event log viewer is wanted.
    void OpenRequested();
    /// The context-menu click, with the cursor position.
    void MenuRequested(const QPoint& position);

private:
    QSystemTrayIcon* tray_;
    QIcon normal_, unread_, normalError_, unreadError_;
    QString tip_;
    StatusTag status_ = StatusTag::Normal;
    bool error_ = false;
    bool shown_ = false;
    bool exported_ = false;
};

}  // namespace UI
