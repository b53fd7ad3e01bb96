/*
 * Decides where notifications appear and holds the user's chosen style. ResolveReach turns a style
 * and the desktop's abilities into a Reach pair. The Popups case gives the first flag alone and
 * the Desktop case the second. NotificationSetting keeps the style as an atomic int, clamped to
 * the four values. Load takes a stored value without saving it, while Choose also writes it to the
 * config. NotificationStyleBox shows a label and a combo box whose item index is cast straight to
 * the style.
 */
#include "Norvane/UI/Desktop/NotificationStyle.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Settings/Config.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <atomic>
#include <exception>

namespace UI {

Reach ResolveReach(NotificationStyle style, bool trayHost, bool wayland, bool notificationServer)
{
    // Without a notification server only the first flag is set, whatever the style.
    if (!notificationServer) return {true, false};
    switch (style) {
    case NotificationStyle::Popups:
        return {true, false};
    case NotificationStyle::Desktop:
        return {false, true};
    case NotificationStyle::Both:
        return {true, true};
    case NotificationStyle::ByDesktop:
        break;
    }
    // Left to the desktop, Wayland or a missing tray host gives the second flag; X11 with a tray
    // host gives the first.
    if (wayland || !trayHost) return {false, true};
    return {true, false};
}

namespace NotificationSetting {

namespace {
std::atomic<int> current{0};

NotificationStyle checked(int value)
{
    // Any stored value outside 0–3 reads as ByDesktop.
    return value >= 0 && value <= 3 ? static_cast<NotificationStyle>(value) : NotificationStyle::ByDesktop;
}
}  // namespace

NotificationStyle Current() { return checked(current.load()); }

void Load(int stored) { current = static_cast<int>(checked(stored)); }

void Choose(NotificationStyle style)
{
    // Memory is set before the file is written, so a failed write still leaves the choice in
    // force.
    current = static_cast<int>(style);
    Config::Instance().SetNotificationStyle(static_cast<int>(style));
}

}  // namespace NotificationSetting

NotificationStyleBox::NotificationStyleBox(QWidget* parent) : QWidget(parent)
{
    auto* label = NewControl<QLabel>(this, StringId::NotificationStyleLabel);
    auto* list = Named(new QComboBox(this), ListId);
    // The item order must match the enum numbering, because both the current index and the chosen
    // index are cast directly.
    for (unsigned text : {StringId::StyleByDesktop, StringId::StylePopups, StringId::StyleDesktop, StringId::StyleBoth})
        list->addItem(QString::fromStdWString(LoadString(text)));
    list->setCurrentIndex(static_cast<int>(NotificationSetting::Current()));
    label->setBuddy(list);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(list, 1);
    // `activated` fires only on the user's choice, not on the setCurrentIndex above, so building
    // the box saves nothing.
    connect(list, &QComboBox::activated, this, [list](int index) {
        try {
            NotificationSetting::Choose(static_cast<NotificationStyle>(index));
        } catch (const std::exception&) {
            // In force for this run all the same; the file could not be written.
            Message::Show(StringId::DataNotSaved, Text::Widen(Config::Instance().Path()));
        }
    });
}

}  // namespace UI
