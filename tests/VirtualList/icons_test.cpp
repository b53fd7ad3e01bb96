// Every icon the program names exists and draws something.

#include "QtApplication.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "System/SystemError.hpp"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

int paintedPixels(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++painted;
    return painted;
}

TEST(Icons, EveryNamedIconDraws)
{
    EnsureApplication();
    for (int id : {128, 139, 140, 141, 142, 208, 209, 3290, 3291}) {
        const QIcon icon = UI::Icon(id);
        EXPECT_FALSE(icon.isNull()) << id;
        for (int size : {16, 32}) EXPECT_GT(paintedPixels(icon, size), size * size / 8) << id << " at " << size;
    }
    // The tray's two states must look different.
    EXPECT_NE(UI::Icon(128).pixmap(32).toImage(), UI::Icon(141).pixmap(32).toImage());
    EXPECT_THROW(UI::Icon(999), SystemError);
}

// Where `marked` differs from `plain`, at `size`.
std::vector<bool> markOf(int marked, int plain, int size)
{
    const QImage a = UI::Icon(marked).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = UI::Icon(plain).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<bool> mark;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) mark.push_back(a.pixel(x, y) != b.pixel(x, y));
    return mark;
}

TEST(Icons, TrayMarksForUnreadAndErrorAreTwoShapesThatShowTogether)
{
    EnsureApplication();
    for (int size : {16, 22, 32}) {
        const auto unread = markOf(UI::IconId::TrayUnread, UI::IconId::Application, size);
        const auto error = markOf(UI::IconId::TrayError, UI::IconId::Application, size);
        const auto both = markOf(UI::IconId::TrayUnreadError, UI::IconId::Application, size);
        int unreadPixels = 0, errorPixels = 0, shared = 0, bothMissing = 0;
        for (std::size_t i = 0; i < unread.size(); ++i) {
            unreadPixels += unread[i];
            errorPixels += error[i];
            shared += unread[i] && error[i];
            bothMissing += (unread[i] || error[i]) && !both[i];
        }
        // Each mark is visible on its own, they lie apart (two marks, not one mark in two
        // colours), and the icon for both states carries both.
        EXPECT_GT(unreadPixels, size * size / 20) << size;
        EXPECT_GT(errorPixels, size * size / 20) << size;
        EXPECT_LT(shared, std::min(unreadPixels, errorPixels) / 10) << size;
        EXPECT_LT(bothMissing, (unreadPixels + errorPixels) / 20) << size;
    }
}

}  // namespace
