// The choice of Qt's platform before the application object exists.

#include "Application/Platform.hpp"
#include "Utility/StringIds.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One row holds the environment given to Choose, what each probe answers, the installed plugins
// and the expected choice. Rows whose first environment field already names a platform expect an
// empty platform, meaning that choice stands.
struct Case {
    const char* name;
    Platform::Environment environment;
    bool xAnswers;
    bool compositorListens;
    std::set<std::string> plugins;
    std::string platform;
    bool noScreen;
    unsigned notice;
};

class PlatformChoice : public ::testing::TestWithParam<Case> {};

TEST_P(PlatformChoice, FollowsTheDesktopThatCanBeReached)
{
    const Case& c = GetParam();
    bool askedX = false;
    // Three probes answer whether X is reachable, whether the compositor listens and whether a
    // plugin exists; the X probe also records that it was asked.
    const Platform::Probes probes{[&] {
                                      askedX = true;
                                      return c.xAnswers;
                                  },
                                  [&] { return c.compositorListens; },
                                  [&](const std::string& plugin) { return c.plugins.count(plugin) > 0; }};
    const Platform::Choice choice = Platform::Choose(c.environment, probes);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.noScreen, c.noScreen);
    EXPECT_EQ(choice.notice, c.notice);
    // With an empty DISPLAY, Choose must decide without calling the X probe.
    if (c.environment.display.empty()) EXPECT_FALSE(askedX) << "no X server is asked for without DISPLAY";
}

// Both plugins present, as in most rows.
const std::set<std::string> both{"xcb", "wayland"};

// Each row's name becomes its test name suffix, for example
// Cases/PlatformChoice.FollowsTheDesktopThatCanBeReached/X11.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformChoice,
    ::testing::Values(
        Case{"X11", {"", ":0", "", "x11"}, true, false, both, "xcb", false, 0},
        Case{"DisplayGone", {"", ":99", "", ""}, false, false, both, "offscreen", true, 0},
        Case{"NoDisplayAtAll", {"", "", "", ""}, false, false, both, "offscreen", true, 0},
        Case{"XWanted", {"xcb", ":99", "", ""}, false, false, both, "offscreen", true, 0},
        Case{"OwnChoiceStands", {"offscreen", "", "", ""}, false, false, both, "", false, 0},
        Case{"OwnWaylandStands", {"wayland", ":0", "wayland-0", "wayland"}, true, true, both, "", false, 0},
        Case{"WaylandWithXWayland", {"", ":0", "wayland-0", "wayland"}, true, true, both, "xcb", false, 0},
        // Qt's Wayland platform is a full home: nothing to warn about.
        Case{"WaylandWithoutXWayland", {"", "", "wayland-0", "wayland"}, false, true, both, "wayland", false, 0},
        Case{"WaylandWithoutTheXcbPlugin", {"", ":0", "wayland-0", "wayland"}, true, true, {"wayland"}, "wayland",
             false, 0},
        Case{"WaylandWithoutItsPlugin", {"", "", "wayland-0", "wayland"}, false, true, {"xcb"}, "offscreen", true, 0},
        Case{"WaylandGoneToo", {"", ":0", "wayland-0", "wayland"}, false, false, both, "offscreen", true, 0},
        Case{"XWithoutTheXcbPlugin", {"", ":0", "", "x11"}, true, false, {"wayland"}, "offscreen", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
