// Where windows go in the work area, frame included.

#include "Norvane/UI/Window/Placement.hpp"

#include <gtest/gtest.h>

namespace {

using UI::Placement::Corner;
using UI::Placement::Inside;

// A work area that does not start at the origin: a panel on the left and one at the bottom.
const QRect area(40, 0, 1240, 772);

TEST(Placement, CornerPutsTheFramesBottomRightOnTheWorkAreas)
{
    struct Case {
        QSize frame;
        QPoint expected;
    };
    for (const Case& c : {Case{{574, 628}, {706, 144}},     // the popup with its title bar
                          Case{{1240, 772}, {40, 0}},       // exactly as large as the area
                          Case{{1400, 900}, {40, 0}}}) {    // larger: its top-left stays visible
        EXPECT_EQ(Corner(c.frame, area), c.expected) << c.frame.width() << "x" << c.frame.height();
        if (c.frame.width() <= area.width()) {
            const QRect placed(Corner(c.frame, area), c.frame);
            EXPECT_EQ(placed.right(), area.right());
            EXPECT_EQ(placed.bottom(), area.bottom());
        }
    }
}

TEST(Placement, InsideMovesAFrameOnlyAsFarAsNeeded)
{
    struct Case {
        QRect frame;
        QPoint expected;
    };
    for (const Case& c : {Case{{100, 100, 300, 200}, {100, 100}},   // already inside: stays
                          Case{{0, 0, 300, 200}, {40, 0}},         // under the left panel
                          Case{{1100, 700, 300, 200}, {980, 572}},  // past the bottom-right
                          Case{{500, -30, 300, 200}, {500, 0}},     // title bar above the screen
                          Case{{500, 100, 300, 900}, {500, 0}}})    // taller than the area
        EXPECT_EQ(Inside(c.frame, area), c.expected) << c.frame.x() << "," << c.frame.y();
}

}  // namespace
