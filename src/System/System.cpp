#include "System/System.hpp"

#include "System/SystemError.hpp"
#include "Utility/Text.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <pwd.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace System {

namespace {

const std::wstring programFolder = L"Travenor/Norvane4/";

std::wstring withSeparator(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return Text::Widen(path);
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDirectory()
{
    auto home = environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    throw SystemError(ENOENT);
}

// Starts xdg-open. It fails at once when the desktop has nothing to open the target with
// (no viewer, no browser); a handler that it runs in the foreground keeps it running, which
// counts as accepted after a short wait, and a detached waiter collects its exit later.
// The wait is a job's (never the GUI thread's): it ends at once when the job is killed.
class XdgOpener : public Opener {
public:
    bool Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory) override
    {
        const std::string target = Text::Narrow(fileOrAddress);
        const std::string directory = Text::Narrow(workingDirectory);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!directory.empty() && boost::filesystem::is_directory(directory))
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        const char* argv[] = {"xdg-open", target.c_str(), nullptr};
        pid_t pid = 0;
        const int result =
            ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) return false;
        int status = 0;
        try {
            for (int waited = 0; waited < acceptedAfterMs; waited += pollMs) {
                const pid_t ended = ::waitpid(pid, &status, WNOHANG);
                if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (ended < 0) return false;
                // A job that is killed stops waiting here at once.
                boost::this_thread::sleep_for(boost::chrono::milliseconds(pollMs));
            }
        } catch (const boost::thread_interrupted&) {
            collectLater(pid);
            throw;
        }
        collectLater(pid);
        return true;
    }

private:
    // The opener goes on by itself (a browser it started); its end is collected later.
    static void collectLater(pid_t pid)
    {
        std::thread([pid] {
            int ignored = 0;
            ::waitpid(pid, &ignored, 0);
        }).detach();
    }

    static constexpr int acceptedAfterMs = 1500;
    static constexpr int pollMs = 10;
};

std::mutex openerMutex;
std::shared_ptr<Opener>& openerSlot()
{
    static std::shared_ptr<Opener> opener = MakeXdgOpener();
    return opener;
}

}  // namespace

std::wstring DataDirectory()
{
    auto base = environment("XDG_DATA_HOME");
    if (base.empty()) base = homeDirectory() + "/.local/share";
    return withSeparator(base) + programFolder;
}

std::wstring GetTempDir()
{
    auto base = environment("TMPDIR");
    if (base.empty()) base = "/tmp";
    return withSeparator(base);
}

namespace {

// A folder of this user's alone: made with mode 0700 when missing; an existing one must be
// a real folder (not a link) owned by the user, and loses any access of others.
void makePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw SystemError(errno);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw SystemError(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) throw UnsafeFolder(path);
    if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) throw SystemError(errno);
}

// How many other names the shared temporary folder is searched for before the program
// gives up: someone who makes one folder in the user's name blocks nothing, someone who
// makes all of them is told about.
constexpr int fallbackAlternatives = 8;

// The fallback folder in the shared temporary folder: "norvane4-<uid>", or when another
// user made that (or it is a link or a file), the first of "norvane4-<uid>.1" ... that is
// the user's own or can be made. Every instance of the user walks the same names in the
// same order, so they all meet in the same folder.
std::string fallbackFolder(const std::string& temporary)
{
    const std::string base = temporary + "norvane4-" + std::to_string(::geteuid());
    for (int alternative = 0; alternative <= fallbackAlternatives; ++alternative) {
        const std::string candidate = alternative == 0 ? base : base + "." + std::to_string(alternative);
        try {
            makePrivateFolder(candidate);
            return candidate;
        } catch (const UnsafeFolder&) {
        }
    }
    throw UnsafeFolder(base);
}

}  // namespace

std::wstring PrivateDirectory()
{
    const auto runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return withSeparator(runtime);
    // Without a runtime folder the system's temporary folder is shared by every user:
    // a folder named after the user's number keeps the program's files to the user. Once
    // chosen it stays the process's choice: a folder made or removed by someone else
    // later must not move the lock and the channel somewhere else.
    static std::mutex chosenMutex;
    static std::map<std::string, std::string> chosen;  // temporary folder -> fallback folder
    const std::string temporary = Text::Narrow(GetTempDir());
    std::lock_guard lock(chosenMutex);
    auto found = chosen.find(temporary);
    if (found != chosen.end()) {
        // Checked again: it may have been removed meanwhile (it is made again, ours).
        makePrivateFolder(found->second);
        return withSeparator(found->second);
    }
    const std::string folder = fallbackFolder(temporary);
    chosen.emplace(temporary, folder);
    return withSeparator(folder);
}

std::wstring TempDirectory() { return PrivateDirectory() + programFolder; }

std::wstring MakeTempDirectory()
{
    const std::wstring folder = TempDirectory();
    std::string path = Text::Narrow(PrivateDirectory());
    for (const char* part : {"Travenor", "Norvane4"}) {
        path += part;
        makePrivateFolder(path);
        path += '/';
    }
    return folder;
}

void RemoveTempDirectory()
{
    try {
        const std::string folder = Text::Narrow(TempDirectory());
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder, ignored);
        // "Travenor" goes too when no other program of the maker keeps files in it.
        boost::filesystem::remove(boost::filesystem::path(folder).parent_path().parent_path(), ignored);
    } catch (const std::exception&) {
        // Nothing to remove where the folder cannot even be named.
    }
}

std::wstring DocumentsDirectory()
{
    auto documents = environment("XDG_DOCUMENTS_DIR");
    if (documents.empty()) {
        const auto home = homeDirectory();
        documents = boost::filesystem::is_directory(home + "/Documents") ? home + "/Documents" : home;
    }
    return withSeparator(documents);
}

std::wstring RuntimeDirectory() { return PrivateDirectory(); }

std::string NarrowPath(const std::wstring& path) { return Text::Narrow(path); }

std::shared_ptr<Opener> MakeXdgOpener() { return std::make_shared<XdgOpener>(); }

void SetOpener(std::shared_ptr<Opener> opener)
{
    std::lock_guard lock(openerMutex);
    openerSlot() = std::move(opener);
}

std::shared_ptr<Opener> CurrentOpener()
{
    std::lock_guard lock(openerMutex);
    return openerSlot();
}

bool ShellOpen(const std::wstring& file)
{
    std::wstring workingDirectory;
    try {
        workingDirectory = DocumentsDirectory();
    } catch (const SystemError&) {
    }
    return CurrentOpener()->Open(file, workingDirectory);
}

bool OpenAddress(const std::wstring& address) { return ShellOpen(address); }

bool OpenAddressWithQuery(const std::wstring& address, const std::wstring& queryText)
{
    return OpenAddress(queryText.empty() ? address : address + L"?" + queryText);
}

}  // namespace System
