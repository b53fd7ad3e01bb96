#include "Application/Platform.hpp"

#include <QDir>
#include <QLibraryInfo>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr const char* offscreen = "offscreen";

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The probe's connection to the X server. It stays open until Qt has its own: an X
// server without other clients (Xvfb without a window manager) resets itself when its
// last client leaves, and refuses connections meanwhile.
struct XProbe {
    void* library = nullptr;
    void* connection = nullptr;
    void (*disconnect)(void*) = nullptr;

    void Release()
    {
        if (connection) disconnect(connection);
        if (library) ::dlclose(library);
        *this = {};
    }
};

XProbe& heldProbe()
{
    static XProbe probe;
    return probe;
}

// Asks libxcb (which Qt's xcb platform needs anyway) whether the X server at DISPLAY
// takes a connection. Loaded at run time so that the program does not depend on it.
bool xServerAnswers()
{
    XProbe& probe = heldProbe();
    probe.Release();
    probe.library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!probe.library) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(probe.library, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(probe.library, "xcb_connection_has_error"));
    probe.disconnect = reinterpret_cast<void (*)(void*)>(::dlsym(probe.library, "xcb_disconnect"));
    if (!connect || !hasError || !probe.disconnect) {
        probe.Release();
        return false;
    }
    probe.connection = connect(nullptr, nullptr);
    const bool answers = probe.connection && hasError(probe.connection) == 0;
    if (!answers) probe.Release();
    return answers;
}

bool compositorListens()
{
    std::string path = variable("WAYLAND_DISPLAY");
    if (path.empty()) return false;
    if (path.front() != '/') {
        const std::string runtime = variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

// Qt looks for platform plugins in QT_QPA_PLATFORM_PLUGIN_PATH, in "platforms" below each
// folder of QT_PLUGIN_PATH and below its own plugin folder.
bool pluginInstalled(const std::string& plugin)
{
    QStringList folders;
    if (const auto own = variable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
        folders << QString::fromLocal8Bit(own.c_str());
    for (const QString& folder : QString::fromLocal8Bit(variable("QT_PLUGIN_PATH").c_str()).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    // "wayland" lives in the generic Wayland plugin; its other plugins are variants.
    const QString pattern = QStringLiteral("libq%1*.so").arg(QString::fromStdString(plugin));
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({pattern}, QDir::Files).isEmpty()) return true;
    return false;
}

}  // namespace

Choice Choose(const Environment& environment, const Probes& probes)
{
    const bool xcbAsked = environment.qpaPlatform == "xcb";
    if (!environment.qpaPlatform.empty() && !xcbAsked) return {};  // the person's choice stands

    const bool hasDisplay = !environment.display.empty();
    const bool xUsable = hasDisplay && probes.hasPlugin("xcb") && probes.xReachable();
    if (xUsable) return {"xcb", false, 0};
    if (xcbAsked) return {offscreen, true, 0};

    // On a Wayland session XWayland (xcb) is taken where it answers, as Qt itself does on
    // most desktops; without it the program runs on Wayland itself. There the compositor
    // places every window and events are told through the desktop's notifications by
    // default (docs/desktops.md), so nothing is lost that needs telling.
    const bool wayland = !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
    if (wayland && probes.hasPlugin("wayland") && probes.waylandReachable()) return {"wayland", false, 0};
    return {offscreen, true, 0};
}

void ReleaseProbe() { heldProbe().Release(); }

Choice ChooseForThisProcess(const std::string& asked)
{
    const Environment environment{asked.empty() ? variable("QT_QPA_PLATFORM") : asked, variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
                                  variable("XDG_SESSION_TYPE")};
    return Choose(environment, {xServerAnswers, compositorListens, pluginInstalled});
}

}  // namespace Platform
