#include "Norvane/UI/Desktop/DesktopNotifications.hpp"
#include "Norvane/UI/Desktop/NotificationStyle.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <utility>

namespace {

using UI::NotificationStyle;
using UI::Reach;

// Which way an event is told, for each style and desktop.
TEST(NotificationStyle, EachDesktopGetsTheWayThatReachesThePerson)
{
    struct Case {
        NotificationStyle style;
        bool trayHost, wayland, server;
        Reach reach;
    };
    const Reach popup{true, false}, desktop{false, true}, both{true, true};
    const Case cases[] = {
        // Chosen by the desktop: the popups beside a tray host on X ...
        {NotificationStyle::ByDesktop, true, false, true, popup},
        // ... the desktop's notifications without a tray host, and on Wayland.
        {NotificationStyle::ByDesktop, false, false, true, desktop},
        {NotificationStyle::ByDesktop, true, true, true, desktop},
        {NotificationStyle::ByDesktop, false, true, true, desktop},
        // The person's choice stands wherever a notification server exists.
        {NotificationStyle::Popups, false, true, true, popup},
        {NotificationStyle::Desktop, true, false, true, desktop},
        {NotificationStyle::Both, true, false, true, both},
        // Without a notification server the popups stand in: never told to nobody.
        {NotificationStyle::ByDesktop, false, true, false, popup},
        {NotificationStyle::Desktop, false, false, false, popup},
        {NotificationStyle::Both, true, false, false, popup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI::ResolveReach(c.style, c.trayHost, c.wayland, c.server), c.reach)
            << int(c.style) << " tray " << c.trayHost << " wayland " << c.wayland << " server " << c.server;
}

TEST(NotificationStyle, StoredValuesOutOfRangeMeanTheDesktopsChoice)
{
    for (const auto& [stored, style] : {std::pair{0, NotificationStyle::ByDesktop}, {3, NotificationStyle::Both},
                                        {4, NotificationStyle::ByDesktop}, {-2, NotificationStyle::ByDesktop}}) {
        UI::NotificationSetting::Load(stored);
        EXPECT_EQ(UI::NotificationSetting::Current(), style) << stored;
    }
    UI::NotificationSetting::Load(0);
}

// The image-data hint is 8-bit RGBA in the byte order the protocol names, and a large
// thumbnail is made small keeping its proportions.
TEST(NotificationStyle, ThumbnailHintIsSmallRgba)
{
    QImage picture(1000, 500, QImage::Format_RGB32);
    picture.fill(QColor(0x12, 0x34, 0x56));
    const QImage hint = UI::DesktopNotifications::HintImage(picture);
    EXPECT_EQ(hint.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(hint.size(), QSize(256, 128));
    const uchar* first = hint.constBits();
    EXPECT_EQ((std::array<int, 4>{first[0], first[1], first[2], first[3]}), (std::array<int, 4>{0x12, 0x34, 0x56, 0xff}));
    EXPECT_EQ(UI::DesktopNotifications::HintImage(QImage(64, 48, QImage::Format_RGB32)).size(), QSize(64, 48));
}

}  // namespace
