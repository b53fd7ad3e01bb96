#pragma once
// norvane4 started by a benchmark in throwaway data, runtime and temporary folders,
// offscreen, and reached through its instance channel.

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Bench {

namespace fs = boost::filesystem;

/// A connected socket to the channel at `path`, or -1.
inline int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

/// The folders of one run below a new temporary root.
struct Folders {
    explicit Folders(const char* pattern) : root(fs::temp_directory_path() / fs::unique_path(pattern))
    {
        for (const char* sub : {"data", "runtime", "tmp"}) fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::owner_all);
    }
    ~Folders()
    {
        boost::system::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string Channel() const { return (root / "runtime" / "OsmarkNorvane4MainFrame").string(); }
    /// Where norvane4 keeps its data file (the folder is made).
    fs::path DataFile() const
    {
        const fs::path folder = root / "data" / "Travenor" / "Norvane4";
        fs::create_directories(folder);
        fs::permissions(folder, fs::owner_all);
        return folder / "data.dat";
    }
    fs::path root;
};

/// Starts `program` in the folders; 0 when it cannot be started.
inline pid_t Spawn(const std::string& program, const Folders& folders)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("XDG_DATA_HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0) && entry.rfind("TMPDIR=", 0) &&
            entry.rfind("QT_QPA_PLATFORM=", 0))
            envStrings.push_back(entry);
    }
    envStrings.push_back("XDG_DATA_HOME=" + (folders.root / "data").string());
    envStrings.push_back("XDG_RUNTIME_DIR=" + (folders.root / "runtime").string());
    envStrings.push_back("TMPDIR=" + (folders.root / "tmp").string());
    envStrings.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* args[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, envp.data()) != 0) return 0;
    return pid;
}

/// Waits until the channel accepts a connection; the connected socket, or -1.
inline int WaitForChannel(const Folders& folders, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int fd = -1;
    while ((fd = ConnectTo(folders.Channel())) < 0) {
        if (std::chrono::steady_clock::now() > end) return -1;
        ::usleep(200);
    }
    return fd;
}

}  // namespace Bench
