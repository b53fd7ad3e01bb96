#pragma once
// Which of Qt's platforms the program runs on, chosen before the application object
// exists: Qt's own choice aborts the process when the display it finds cannot be reached.

#include <functional>
#include <string>

namespace Platform {

/// What the process was given.
struct Environment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM (the person's own choice)
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
};

/// What can be found out about the desktop, asked only when needed.
struct Probes {
    std::function<bool()> xReachable;                           // an X server answers at DISPLAY
    std::function<bool()> waylandReachable;                     // a compositor listens at WAYLAND_DISPLAY
    std::function<bool(const std::string& plugin)> hasPlugin;   // Qt's platform plugin "xcb", "wayland"
};

struct Choice {
    /// The platform to hand to Qt; empty: the person's QT_QPA_PLATFORM stands.
    std::string platform;
    /// No screen could be reached: windows stay offscreen, and the resident mode cannot run.
    bool noScreen = false;
    /// A string number to tell the person on standard error (0: nothing to tell).
    unsigned notice = 0;
};

Choice Choose(const Environment& environment, const Probes& probes);

/// The choice for this process, from its environment and the real desktop; `asked` is a
/// platform named on the command line ("-platform"), which counts as QT_QPA_PLATFORM. A
/// connection made to ask the X server is held until ReleaseProbe().
Choice ChooseForThisProcess(const std::string& asked = {});

/// Closes the X server connection of the choice; call once Qt is connected.
void ReleaseProbe();

}  // namespace Platform
