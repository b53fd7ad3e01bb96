#pragma once
// A key that reaches the program whichever window has the keyboard: a passive grab of
// the key on the X root window. Where the platform is not X11, or another program holds
// the key already, there is none (Grabbed() is false) and the program's other routes
// remain (the tray menu, "norvane4 --popup" bound to a key by the desktop).

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace UI {

class GlobalShortcut : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// Super+N: the key desktops use to focus the newest notification.
    static constexpr std::uint32_t SuperN = 0x006e;  // the keysym "n", with the Super modifier

    /// Grabs Super with the key whose keysym is `keysym` (Caps Lock and Num Lock ignored).
    explicit GlobalShortcut(std::uint32_t keysym = SuperN, QObject* parent = nullptr);
    ~GlobalShortcut() override;

    bool Grabbed() const { return keycode_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Activated();

private:
    void* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t keycode_ = 0;
};

}  // namespace UI
