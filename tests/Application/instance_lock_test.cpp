// The single-instance lock's folder and how often the lock is tried.

#include "System/InstanceLock.hpp"
#include "System/System.hpp"
#include "System/SystemError.hpp"

#include "TempDir.hpp"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

// 120 tries with a zero pause, so the full retry budget runs at once under test.
const System::LockRetry noPause{120, std::chrono::milliseconds(0)};

// XDG_RUNTIME_DIR points at a folder that is never created, so every try fails and calls the
// callback. After 120 tries OpenInstanceLock throws SystemError.
TEST(InstanceLock, AFolderOutOfReachIsTriedAMinuteAndNoMore)
{
    IsolatedEnvironment env;
    ::setenv("XDG_RUNTIME_DIR", (env.root().path() / "not-made-yet").c_str(), 1);
    int attempts = 0;
    EXPECT_THROW(System::OpenInstanceLock("OsmarkNorvane4", noPause, [&] { ++attempts; }), SystemError);
    EXPECT_EQ(attempts, 120) << "every 500 ms for a minute is 120 attempts in all";
}

// Without a runtime folder the lock lives in the shared temporary folder.
class SharedTemporaryFolder : public ::testing::Test {
protected:
    // With no runtime folder, the lock falls back to the tmp folder under the environment root.
    void SetUp() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    IsolatedEnvironment env;  // restores XDG_RUNTIME_DIR afterwards
    fs::path temporary = env.root().path() / "tmp";
    // For example, an euid of 1000 gives "<root>/tmp/norvane4-1000".
    std::string base = (temporary / ("norvane4-" + std::to_string(::geteuid()))).string();

    // What someone else can leave under the user's folder name.
    enum class Taken { ForeignFolder, Link, File };
    // Occupies a path the way another user could: with a folder handed to another owner, a symlink
    // to a folder, or a plain file.
    void take(const std::string& path, Taken how)
    {
        switch (how) {
        case Taken::ForeignFolder:
            fs::create_directory(path);
            // A failed ASSERT in this void helper returns only from take, not from the calling
            // test.
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << "needs to run as root";
            break;
        case Taken::Link:
            fs::create_directory(path + "-target");
            fs::create_symlink(path + "-target", path);
            break;
        case Taken::File:
            WriteFile(path, "");
            break;
        }
    }
};

// For each kind of taken name, the lock is found in "<name>.1" on the first try. That folder must
// be a real directory owned by the effective user with mode 0700.
TEST_F(SharedTemporaryFolder, ANameSomeoneElseTookIsPassedOverForAFolderOfTheUsersOwn)
{
    for (Taken how : {Taken::ForeignFolder, Taken::Link, Taken::File}) {
        if (how == Taken::ForeignFolder && ::geteuid() != 0) continue;  // only root can give a folder away
        IsolatedEnvironment isolated;  // a temporary folder of its own for each case
        ::unsetenv("XDG_RUNTIME_DIR");
        const std::string taken = (isolated.root().path() / "tmp" / ("norvane4-" + std::to_string(::geteuid()))).string();
        take(taken, how);
        int attempts = 0;
        const auto lock = System::OpenInstanceLock("OsmarkNorvane4", noPause, [&] { ++attempts; });
        EXPECT_EQ(attempts, 1);
        EXPECT_EQ(fs::path(lock->Path()).parent_path().string(), taken + ".1") << static_cast<int>(how);
        struct stat status {};
        // lstat does not follow links, so a symlink at ".1" could not pass as a directory.
        ASSERT_EQ(::lstat((taken + ".1").c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        // The instance channel and the previews are kept in the same folder.
        EXPECT_EQ(System::NarrowPath(System::RuntimeDirectory()), taken + ".1/");
        EXPECT_EQ(System::NarrowPath(System::TempDirectory()), taken + ".1/Travenor/Norvane4/");
    }
}

// The base name and ".1" through ".8" are all filled with files. The start must then fail with
// UnsafeFolder naming the base, after a single try.
TEST_F(SharedTemporaryFolder, WhenEveryNameIsTakenTheStartIsRefusedAtOnceNamingTheFolder)
{
    take(base, Taken::File);
    for (int alternative = 1; alternative <= 8; ++alternative) take(base + "." + std::to_string(alternative), Taken::File);
    int attempts = 0;
    try {
        System::OpenInstanceLock("OsmarkNorvane4", noPause, [&] { ++attempts; });
        ADD_FAILURE() << "a lock was opened";
    } catch (const UnsafeFolder& unsafe) {
        EXPECT_EQ(unsafe.Folder(), base);
    }
    EXPECT_EQ(attempts, 1) << "waiting does not make someone else's folder the user's";
}

}  // namespace
