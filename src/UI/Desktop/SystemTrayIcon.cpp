#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"

#include "Norvane/UI/Window/Icons.hpp"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace UI {

SystemTrayIcon::SystemTrayIcon(QObject* parent)
    : QObject(parent),
      tray_(new QSystemTrayIcon(this)),
      normal_(Icon(IconId::Application)),
      unread_(Icon(IconId::TrayUnread)),
      normalError_(Icon(IconId::TrayError)),
      unreadError_(Icon(IconId::TrayUnreadError))
{
    // A desktop whose tray host restarts gets the icon back from Qt itself, with the
    // image last set here.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { Activate(reason); });
}

SystemTrayIcon::~SystemTrayIcon() { Hide(); }

void SystemTrayIcon::Activate(int reason)
{
    switch (reason) {
    // A StatusNotifierItem host (and a single click on an XEmbed tray) reports Trigger.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        emit OpenRequested();
        break;
    case QSystemTrayIcon::Context:
        // A host that draws the exported menu has shown it already.
        if (!exported_) emit MenuRequested(QCursor::pos());
        break;
    default:
        break;
    }
}

void SystemTrayIcon::Initialize(const QString& tip) { SetTip(tip); }

bool SystemTrayIcon::StatusNotifierHost()
{
    // Qt draws the icon as a StatusNotifierItem when, as it starts its tray, a host is
    // registered with the watcher; otherwise it embeds it in an XEmbed tray.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    // Without a watcher the bus answers at once; a watcher that hangs is no host.
    const QDBusMessage answer = bus.call(get, QDBus::Block, 2000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return false;
    return answer.arguments().first().value<QDBusVariant>().variant().toBool();
}

void SystemTrayIcon::ExportMenu(QMenu* menu, std::function<void()> beforeShow)
{
    // A StatusNotifierItem host draws the menu the item exports (DBusMenu); without one
    // given, Qt exports none ("/NO_DBUSMENU") and such hosts show no menu at all. An
    // XEmbed tray keeps the program's own menu at the cursor (MenuRequested).
    if (!StatusNotifierHost()) return;
    tray_->setContextMenu(menu);
    if (beforeShow) connect(menu, &QMenu::aboutToShow, this, std::move(beforeShow));
    exported_ = true;
}

void SystemTrayIcon::SetTip(const QString& tip)
{
    if (tip == tip_) return;
    tip_ = tip;
    tray_->setToolTip(tip);
}

QIcon SystemTrayIcon::CurrentIcon() const
{
    if (status_ == StatusTag::Unread) return error_ ? unreadError_ : unread_;
    return error_ ? normalError_ : normal_;
}

QRect SystemTrayIcon::Geometry() const { return shown_ ? tray_->geometry() : QRect(); }

void SystemTrayIcon::Show(StatusTag tag)
{
    status_ = tag;
    tray_->setIcon(CurrentIcon());
    tray_->show();
    shown_ = true;
}

void SystemTrayIcon::Change(StatusTag tag)
{
    if (!shown_) return;
    status_ = tag;
    tray_->setIcon(CurrentIcon());
}

void SystemTrayIcon::SetError(bool error)
{
    if (error == error_) return;
    error_ = error;
    if (shown_) tray_->setIcon(CurrentIcon());
}

void SystemTrayIcon::Hide()
{
    if (!shown_) return;
    tray_->hide();
    shown_ = false;
}

}  // namespace UI
