#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session
// bus): GNOME Shell, KDE Plasma, dunst, mako, xfce4-notifyd and the like draw the
// notifications and keep them in their history. Every call is asynchronous, so a
// server that hangs never holds up the GUI thread; the object lives there.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace UI {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString summary;
        QString body;                 // plain text; escaped where the server reads markup
        QString category;             // the "category" hint
        QImage image;                 // the "image-data" hint (none when null)
        QString icon = QStringLiteral("norvane4");
        /// Key and label of each action; left out where the server has no actions.
        std::vector<std::pair<QString, QString>> actions;
        int timeoutMs = -1;           // -1: the server's own, 0: until closed
        unsigned replaces = 0;        // the notification this one replaces
        bool critical = false;
    };

    /// On the session bus (DBUS_SESSION_BUS_ADDRESS: tests give a private bus of their own).
    explicit DesktopNotifications(QObject* parent = nullptr);
    ~DesktopNotifications() override;

    /// Any thread: a notification server runs or can be started by the bus.
    bool Available() const { return available_.load(); }
    /// What the server said it can do ("actions", "body", "body-markup", ...); empty
    /// until it answered.
    QStringList Capabilities() const { return capabilities_; }

    /// Sends the notification; `done` gets its id (0 when the server refused or is gone).
    void Notify(const Notification& notification, std::function<void(unsigned id)> done = {});
    /// Withdraws a notification the server still shows (nothing for 0).
    void Close(unsigned id);

    /// The image as the "image-data" hint carries it: RGBA, 8 bits a sample, no larger
    /// than `limit` on its longer side (servers show thumbnails small; the bus stays light).
    static QImage HintImage(const QImage& image, int limit = 256);

    /// Closed reasons of the protocol.
    enum Reason : unsigned { Expired = 1, Dismissed = 2, Withdrawn = 3, Undefined = 4 };

signals:
    void ActionInvoked(unsigned id, const QString& key);
    void Closed(unsigned id, unsigned reason);
    /// A server came or went (a new one may have other capabilities).
    void ServerChanged();

private slots:
    // The server's signals, as the bus delivers them.
    void OnActionInvoked(uint id, const QString& key);
    void OnClosed(uint id, uint reason);

private:
    void AskCapabilities();
    void Send(const Notification& notification, const std::function<void(unsigned)>& done);
    bool ServerThere() const;

    std::atomic<bool> available_{false};
    bool capabilitiesKnown_ = false;
    QStringList capabilities_;
    // Notifications waiting for the server's capabilities.
    std::vector<std::pair<Notification, std::function<void(unsigned)>>> waiting_;
};

}  // namespace UI
