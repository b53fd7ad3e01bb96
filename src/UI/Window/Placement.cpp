#include "Norvane/UI/Window/Placement.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace UI::Placement {

namespace {

// Window properties the keeper reads: a corner window, and until when (ms since the
// epoch) a shown window is still settling, with the corrections left for it.
constexpr const char* cornerProperty = "norvanePlacedAtCorner";
constexpr const char* settleUntilProperty = "norvanePlacementSettleUntil";
constexpr const char* correctionsProperty = "norvanePlacementCorrections";

// The frame usually arrives within a few event-loop turns of the map; a slow window
// manager gets a second and a half. Afterwards the person's own moves stand.
constexpr int settleMs = 1500;
constexpr int correctionsPerShow = 8;
constexpr int recheckMs[] = {0, 50, 200, 600, 1400};

std::function<QRect()>& trayLocator()
{
    static std::function<QRect()> locator;
    return locator;
}

QMargins& lastFrame()
{
    static QMargins margins;
    return margins;
}

bool Managed(const QWidget* window)
{
    if (!window->isWindow()) return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        return false;
    default:
        break;
    }
    // The tray icon's own window belongs to the tray host that embeds it.
    if (window->windowFlags() & Qt::BypassWindowManagerHint) return false;
    if (window->inherits("QSystemTrayIconSys")) return false;
    return !window->testAttribute(Qt::WA_DontShowOnScreen);
}

// The window's frame: the real one once the window manager has told it, else the
// window with the frame the last decorated window got.
QRect FrameOf(QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect frame = window->frameGeometry();
    if (frame != inner) {
        lastFrame() = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
        return frame;
    }
    if (window->windowFlags() & Qt::FramelessWindowHint) return frame;
    return inner.marginsAdded(lastFrame());
}

void Place(QWidget* window)
{
    const QRect area = WorkArea();
    if (area.isEmpty()) return;
    const QRect frame = FrameOf(window);
    const QPoint target =
        window->property(cornerProperty).toBool() ? Corner(frame.size(), area) : Inside(frame, area);
    if (target != frame.topLeft()) window->move(target);
}

bool Settling(QWidget* window)
{
    const QVariant until = window->property(settleUntilProperty);
    return until.isValid() && QDeadlineTimer::current().deadline() < until.toLongLong();
}

void Correct(QWidget* window)
{
    if (!window->isVisible() || !Settling(window)) return;
    const int left = window->property(correctionsProperty).toInt();
    if (left <= 0) return;
    window->setProperty(correctionsProperty, left - 1);
    Place(window);
}

class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
        if (!watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!Managed(window)) return false;
        if (type == QEvent::Show) {
            // Shown but not mapped yet: placed with the best frame known so far, then
            // again as the window manager's frame and moves come in.
            window->setProperty(settleUntilProperty, QDeadlineTimer::current().deadline() + settleMs);
            window->setProperty(correctionsProperty, correctionsPerShow);
            // A corner window has its place already. Any other is left to its own show
            // handling first (a dialog centres itself over its parent there, unless it
            // was moved before), and brought inside right after.
            if (window->property(cornerProperty).toBool()) Place(window);
            QPointer<QWidget> guarded(window);
            for (int delay : recheckMs)
                QTimer::singleShot(delay, window, [guarded] {
                    if (guarded) Correct(guarded);
                });
        } else {
            Correct(window);
        }
        return false;
    }
};

}  // namespace

void SetTrayLocator(std::function<QRect()> locator) { trayLocator() = std::move(locator); }

QRect WorkArea()
{
    QScreen* screen = nullptr;
    if (trayLocator()) {
        const QRect tray = trayLocator()();
        if (!tray.isEmpty()) screen = QGuiApplication::screenAt(tray.center());
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void AtCorner(QWidget* window)
{
    KeepInsideWorkArea();
    window->setProperty(cornerProperty, true);
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    Place(window);
}

void KeepInsideWorkArea()
{
    static QPointer<Keeper> keeper;
    if (keeper || !qApp) return;
    keeper = new Keeper(qApp);
    qApp->installEventFilter(keeper);
}

QPoint Corner(const QSize& frame, const QRect& area)
{
    return {std::max(area.left(), area.left() + area.width() - frame.width()),
            std::max(area.top(), area.top() + area.height() - frame.height())};
}

QPoint Inside(const QRect& frame, const QRect& area)
{
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
    return {x, y};
}

}  // namespace UI::Placement
