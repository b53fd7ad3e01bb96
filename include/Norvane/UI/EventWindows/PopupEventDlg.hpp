#pragma once
// The popup of a new event: the event details window in the bottom-right corner of
// the work area, on top of other windows, closing itself after the entry's erase
// time unless the pointer moves over it.
//
// A popup never takes the keyboard by itself: it appears while the person types
// elsewhere. It takes it when clicked, or when the person asks for it (TakeFocus: the
// tray menu's "newest popup" and the program's keyboard route); then Escape closes it and
// its buttons' mnemonics work. To a screen reader it is a notification that announces
// itself when it appears.

#include "Norvane/UI/EventWindows/EventDlg.hpp"

#include <QPointF>
#include <QTimer>

#include <optional>

namespace UI {

class PopupEventDlg : public EventDlg {
    Q_OBJECT
public:
    explicit PopupEventDlg(std::shared_ptr<const MachineEvent::Event> snapshot, QWidget* parent = nullptr);
    ~PopupEventDlg() override;

    /// Brings the popup forward with the keyboard focus on its Close button, for a
    /// person who asked for it; it then stays until closed. False when it is not shown.
    bool TakeFocus();

    /// The erase timer is running.
    bool TimerActive() const;
    /// The erase time of the popup being shown (one popup exists at a time).
    static int CurrentEraseTime();

    /// The event-log button is off while another window of the program is modal: the
    /// viewer could not come up at the event until it closes.
    bool EventLogBlocked() const;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void StartTimer();
    void StopTimer();
    void OnEraseTimer();
    /// A pointer event over the popup: only one that moved the pointer holds it.
    void PointerAt(const QPointF& global);
    /// What the person does to the popup that holds it.
    void Touched(QEvent* event);
    void UpdateEventLogButton();
    void FocusClose();

    QTimer* eraseTimer_ = nullptr;
    std::optional<QPointF> pointer_;  // where the pointer was when the popup appeared
    QObject* modalWatch_ = nullptr;
    bool focusOnActivation_ = false;
};

}  // namespace UI
