#include "Norvane/UI/Desktop/GlobalShortcut.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace UI {

namespace {

// Super, and the locks whose state must not matter.
constexpr std::uint16_t superMask = XCB_MOD_MASK_4;
constexpr std::uint16_t lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The first key code whose keys include `keysym`; 0 when none does.
std::uint8_t KeycodeOf(xcb_connection_t* connection, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Owned<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr),
        &std::free);
    if (!mapping) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    for (int key = 0; key < count; ++key)
        for (int column = 0; column < perKey; ++column)
            if (keysyms[key * perKey + column] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + key);
    return 0;
}

}  // namespace

GlobalShortcut::GlobalShortcut(std::uint32_t keysym, QObject* parent) : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    auto* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const std::uint8_t keycode = KeycodeOf(connection, keysym);
    if (keycode == 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Another program that holds the key already keeps it: the grab is then refused.
    bool refused = false;
    for (std::uint16_t locks : lockMasks) {
        const auto cookie = xcb_grab_key_checked(connection, 1, root, superMask | locks, keycode,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (Owned<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free); error) refused = true;
    }
    if (refused) {
        for (std::uint16_t locks : lockMasks) xcb_ungrab_key(connection, keycode, root, superMask | locks);
        xcb_flush(connection);
        return;
    }
    connection_ = connection;
    root_ = root;
    keycode_ = keycode;
    qApp->installNativeEventFilter(this);
}

GlobalShortcut::~GlobalShortcut()
{
    if (!Grabbed()) return;
    if (qApp) qApp->removeNativeEventFilter(this);
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    for (std::uint16_t locks : lockMasks) xcb_ungrab_key(connection, keycode_, root_, superMask | locks);
    xcb_flush(connection);
}

bool GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->detail != keycode_ || key->event != root_) return false;
    if ((key->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)) != superMask) return false;
    // Qt still sees the press (for its clock of the person's last action, which the
    // window manager asks for when a window is to be activated; it has no window of its
    // own at the root and does nothing more with it), and the handler runs after that.
    QMetaObject::invokeMethod(this, &GlobalShortcut::Activated, Qt::QueuedConnection);
    return false;
}

}  // namespace UI
