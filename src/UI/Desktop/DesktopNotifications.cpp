/*
 * Talks to the freedesktop notification server over the session D-Bus. The constructor checks
 * whether the server is registered or can be started, watches for its owner changing (which
 * recomputes availability and forgets the capabilities), and passes the server's ActionInvoked and
 * NotificationClosed signals on. Notify holds notifications back until the GetCapabilities answer
 * has come, then Send builds the Notify call, adding actions and markup escaping only where the
 * server advertises them. Every call is asynchronous, and the caller's callback receives the
 * server's notification id, or 0 when there is no server or the call failed.
 */
#include "Norvane/UI/Desktop/DesktopNotifications.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace UI {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// A server that does not answer within this time is taken as gone for that call.
constexpr int callTimeoutMs = 10000;

// Every call goes to the same service, object path and interface; only the method name varies.
QDBusMessage method(const QString& name) { return QDBusMessage::createMethodCall(service, path, interface, name); }

// The "image-data" hint: (iiibiiay) width, height, row stride, alpha, bits per sample,
// channels, bytes.
QVariant imageHint(const QImage& rgba)
{
    // The bytes are copied as they are: alpha true, 8 bits and 4 channels describe RGBA8888 only,
    // so the image must already be in that format (HintImage makes it so); the stride comes from
    // bytesPerLine, e.g. 256 for a 64-pixel-wide row, 16384 bytes in all for 64 by 64.
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), static_cast<int>(rgba.sizeInBytes()));
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// Used only when the server takes body markup, so a "<" in the text shows as itself rather than
// starting a tag.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus no watcher or signal connection is made either, so ServerChanged is never
    // emitted.
    if (!bus.isConnected()) return;  // no session bus: nothing is ever available
    available_ = ServerThere();
    auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Any change of owner (server started, replaced or gone) can bring different capabilities, so
    // they are asked for again by the next Notify.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString&, const QString&) {
        available_ = ServerThere();
        capabilitiesKnown_ = false;
        capabilities_.clear();
        emit ServerChanged();
    });
    // The slots are named by signature string; these must match the slots' declared parameter
    // types, or the connection silently does not happen.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(OnActionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
    // Asked at once so the first notification seldom has to wait for the answer.
    if (available_) AskCapabilities();
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::ServerThere() const
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    // Asked of the bus itself, which answers at once; the server may also be one the
    // bus starts on the first notification (dunst, mako).
    if (bus->isServiceRegistered(service).value()) return true;
    // A server that only the bus can start counts as available too; the first Notify starts it.
    return bus->activatableServiceNames().value().contains(service);
}

void DesktopNotifications::AskCapabilities()
{
    auto* call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(method(QStringLiteral("GetCapabilities")), callTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        QDBusPendingReply<QStringList> reply = *answered;
        // A failed or timed-out answer leaves the capabilities empty but known: notifications
        // still go out, without actions and without escaping.
        capabilities_ = reply.isValid() ? reply.value() : QStringList();
        capabilitiesKnown_ = true;
        auto waiting = std::move(waiting_);
        // The moved-from list is cleared so its state is defined before new notifications can be
        // queued.
        waiting_.clear();
        for (const auto& [notification, done] : waiting) Send(notification, done);
    });
}

void DesktopNotifications::Notify(const Notification& notification, std::function<void(unsigned)> done)
{
    // No server: the callback runs at once with 0 and nothing is sent.
    if (!available_) {
        if (done) done(0);
        return;
    }
    if (!capabilitiesKnown_) {
        // Only the first queued notification starts a capabilities call; e.g. three Notify calls
        // before the answer make one GetCapabilities, then three sends in their order.
        const bool asked = !waiting_.empty();
        waiting_.emplace_back(notification, std::move(done));
        if (!asked) AskCapabilities();
        return;
    }
    Send(notification, done);
}

void DesktopNotifications::Send(const Notification& n, const std::function<void(unsigned)>& done)
{
    QStringList actions;
    // The actions go as a flat list of alternating key and label, and only when the server
    // supports actions.
    if (capabilities_.contains(QStringLiteral("actions")))
        for (const auto& [key, label] : n.actions) actions << key << label;
    QVariantMap hints;
    if (!n.category.isEmpty()) hints.insert(QStringLiteral("category"), n.category);
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("norvane4"));
    // Urgency is a byte: 2 for critical, 1 (normal) otherwise.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(n.critical ? 2 : 1));
    if (!n.image.isNull()) hints.insert(QStringLiteral("image-data"), imageHint(HintImage(n.image)));
    const bool markup = capabilities_.contains(QStringLiteral("body-markup"));

    QDBusMessage message = method(QStringLiteral("Notify"));
    // The arguments follow the Notify signature in order: application name, id to replace, icon,
    // summary, body, actions, hints, timeout.
    message << QCoreApplication::applicationName() << static_cast<uint>(n.replaces) << n.icon << n.summary
            << (markup ? escaped(n.body) : n.body) << actions << hints << static_cast<int>(n.timeoutMs);
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs), this);
    // The callback is copied into the handler and gets the id the server returned, or 0 when the
    // call failed or timed out.
    connect(call, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        QDBusPendingReply<uint> reply = *answered;
        if (done) done(reply.isValid() ? reply.value() : 0);
    });
}

void DesktopNotifications::Close(unsigned id)
{
    // Id 0 is what a notification that was never shown reports, so there is nothing to close.
    if (id == 0) return;
    QDBusMessage message = method(QStringLiteral("CloseNotification"));
    message << static_cast<uint>(id);
    // Nothing waits for the answer: a notification the server already closed is gone either way.
    QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs);
}

QImage DesktopNotifications::HintImage(const QImage& image, int limit)
{
    // Larger images shrink to fit the limit with their aspect kept, e.g. a limit of 128 turns 512
    // by 256 into 128 by 64; the result is converted again so the bytes stay RGBA8888.
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.width() > limit || rgba.height() > limit)
        rgba = rgba.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGBA8888);
    return rgba;
}

// The ids are passed on unfiltered; the receiver matches them against the ids it got from Notify.
void DesktopNotifications::OnActionInvoked(uint id, const QString& key) { emit ActionInvoked(id, key); }

void DesktopNotifications::OnClosed(uint id, uint reason) { emit Closed(id, reason); }

}  // namespace UI
