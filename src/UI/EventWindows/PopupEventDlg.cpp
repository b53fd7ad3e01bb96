#include "Norvane/UI/EventWindows/PopupEventDlg.hpp"

#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/Placement.hpp"
#include "System/SystemError.hpp"
#include "Utility/StringIds.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

#include <atomic>
#include <cerrno>

namespace UI {

namespace C = EventControl;

namespace {
// The erase time of the popup being shown; only one exists at a time.
std::atomic<int> currentEraseTime{0};

// To a screen reader a popup is a notification: it is announced when it appears.
QAccessibleInterface* NotificationRole(const QString&, QObject* object)
{
    if (auto* popup = qobject_cast<PopupEventDlg*>(object)) return new QAccessibleWidget(popup, QAccessible::Notification);
    return nullptr;
}

// Tells the popup when a window of the program appears, goes or becomes blocked: a
// modal window may have come or gone.
class ModalWatch : public QObject {
public:
    ModalWatch(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                QMetaObject::invokeMethod(this, [this] { changed_(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> changed_;
};

bool OwnedBy(const QWidget* window, const QWidget* owner)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == owner) return true;
    return false;
}

}  // namespace

PopupEventDlg::PopupEventDlg(std::shared_ptr<const MachineEvent::Event> snapshot, QWidget* parent)
    : EventDlg(std::move(snapshot), parent)
{
    static const bool roleInstalled = [] {
        QAccessible::installFactory(&NotificationRole);
        return true;
    }();
    (void)roleInstalled;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A popup appears while the person types elsewhere: it never takes the keyboard when
    // it shows. A click or the person's request gives it the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setMouseTracking(true);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
    modalWatch_ = new ModalWatch(this, [this] { UpdateEventLogButton(); });
}

PopupEventDlg::~PopupEventDlg() = default;

int PopupEventDlg::CurrentEraseTime() { return currentEraseTime; }

bool PopupEventDlg::TimerActive() const { return eraseTimer_ && eraseTimer_->isActive(); }

bool PopupEventDlg::EventLogBlocked() const
{
    const QWidget* button = Control(C::EventLog);
    return button && !button->isEnabled();
}

void PopupEventDlg::OnInitDialog()
{
    EventDlg::OnInitDialog();
    const auto& snapshot = GetSnapshot();
    const auto& name = snapshot.GetMFP().GetName();
    setAccessibleDescription(TableText(StringId::PopupAnnouncement)
                                 .arg(QString::fromStdWString(snapshot.GetProperty().GetCategory()),
                                      QString::fromStdWString(name ? *name : snapshot.GetMFP().GetHost())));
    Placement::AtCorner(this);
    currentEraseTime = EraseTime();
    pointer_ = QCursor::pos();
    UpdateEventLogButton();
    StartTimer();
}

bool PopupEventDlg::TakeFocus()
{
    if (!isVisible()) return false;
    StopTimer();
    raise();
    // The focus goes to Close once the window manager has made the popup active.
    focusOnActivation_ = true;
    if (isActiveWindow()) FocusClose();
    activateWindow();
    return true;
}

void PopupEventDlg::FocusClose()
{
    focusOnActivation_ = false;
    // Asked for from the keyboard: the focus shows where the keys go.
    if (QWidget* close = Control(C::Close)) close->setFocus(Qt::ShortcutFocusReason);
}

void PopupEventDlg::StartTimer()
{
    if (EraseTime() == 0) return;
    if (!eraseTimer_) {
        eraseTimer_ = new QTimer(this);
        eraseTimer_->setObjectName(QStringLiteral("eraseTimer"));
        eraseTimer_->setSingleShot(true);
        connect(eraseTimer_, &QTimer::timeout, this, &PopupEventDlg::OnEraseTimer);
    }
    eraseTimer_->start(EraseTime());
    if (!eraseTimer_->isActive()) OSTREL_THROW(SystemError(EAGAIN));
}

void PopupEventDlg::StopTimer()
{
    if (eraseTimer_) eraseTimer_->stop();
}

void PopupEventDlg::OnEraseTimer()
{
    SetClosedByTimer();
    OnOK();
}

void PopupEventDlg::PointerAt(const QPointF& global)
{
    // A popup that appears under a resting pointer is not being looked at for that; a
    // pointer that moves over it is.
    if (pointer_ && *pointer_ == global) return;
    pointer_ = global;
    StopTimer();
}

void PopupEventDlg::UpdateEventLogButton()
{
    QWidget* button = Control(C::EventLog);
    if (!button) return;
    const QWidget* modal = QApplication::activeModalWidget();
    const bool blocked = modal && modal->isVisible() && !OwnedBy(modal, this);
    if (button->isEnabled() == !blocked) return;
    button->setEnabled(!blocked);
    const QString why = blocked ? TableText(StringId::EventLogBlocked) : QString();
    button->setToolTip(why);
    button->setAccessibleDescription(why);
}

void PopupEventDlg::Touched(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
        PointerAt(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
        // The person uses it (a click, the keys once it was given the keyboard).
        StopTimer();
        break;
    default:
        break;
    }
}

bool PopupEventDlg::eventFilter(QObject* watched, QEvent* event)
{
    Touched(event);
    return EventDlg::eventFilter(watched, event);
}

bool PopupEventDlg::event(QEvent* event)
{
    Touched(event);
    const bool handled = EventDlg::event(event);
    if (event->type() == QEvent::WindowActivate && focusOnActivation_) FocusClose();
    return handled;
}

}  // namespace UI
