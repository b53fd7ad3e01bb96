#pragma once
// A dialog of which at most one exists: made when first asked for, brought to the
// front when asked again, never made again once the program is shutting down.

#include <QDialog>
#include <QPointer>

#include <functional>

namespace UI {

/// Brings `window` forward because the person asked for it (the tray, a second start,
/// the menu): shown, restored if it was minimised, raised and given the keyboard.
inline void BringToFront(QWidget* window)
{
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window->show();
    window->raise();
    window->activateWindow();
}

class SingleWindow {
public:
    using Factory = std::function<QDialog*()>;
    explicit SingleWindow(Factory factory) : factory_(std::move(factory)) {}
    ~SingleWindow() { Close(); }

    /// Forced (the person asked): made if needed, restored if minimised, shown, brought
    /// to the front with the keyboard. Not forced (on notice): an existing visible window
    /// is raised but the keyboard stays where the person types; a hidden or new one stays
    /// hidden, and if it shows itself later it does not take the keyboard either.
    QDialog* Show(bool forced = true)
    {
        if (closing_) return nullptr;
        const bool made = !window_;
        if (made) {
            window_ = factory_();
            window_->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (forced) {
            BringToFront(window_);
        } else if (!made && window_->isVisible()) {
            window_->raise();
        } else {
            window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        }
        return window_;
    }

    /// Destroys an open window and refuses every later Show.
    void Close()
    {
        closing_ = true;
        delete window_.data();
    }

    QDialog* Window() const { return window_; }

private:
    Factory factory_;
    QPointer<QDialog> window_;
    bool closing_ = false;
};

}  // namespace UI
