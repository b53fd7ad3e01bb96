// The real norvane4 process: run modes, exit codes and the settings file it writes.

#include "Process.hpp"
#include "TempDir.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string initFailed = "Norvane4: アプリケーションの初期化に失敗しました。\n";

class Norvane4Process : public ::testing::Test {
protected:
    IsolatedEnvironment env;
    fs::path settings = env.dataDirectory() / "config.dat";
    fs::path lockFile = env.root().path() / "runtime" / "OsmarkNorvane4.lock";
    fs::path channel = env.root().path() / "runtime" / "OsmarkNorvane4MainFrame";

    using Variables = std::map<std::string, std::string>;

    std::unique_ptr<Process> start(const std::vector<std::string>& arguments,
                                   const Variables& variables = {{"QT_QPA_PLATFORM", "offscreen"}})
    {
        return std::make_unique<Process>(Norvane4Executable(), arguments, variables, env.root().path());
    }

    int run(const std::vector<std::string>& arguments, std::string* errors = nullptr,
            const Variables& variables = {{"QT_QPA_PLATFORM", "offscreen"}})
    {
        auto process = start(arguments, variables);
        const auto code = process->Wait(60s);
        if (errors) *errors = process->Stderr();
        return code ? *code : -1;
    }

    // The running instance is ready once it holds the lock and listens on its channel.
    std::unique_ptr<Process> startRunning()
    {
        auto process = start({});
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(channel) || !process->Running(); }, 30s));
        EXPECT_TRUE(process->Running()) << process->Stderr();
        return process;
    }

    bool lockHeldByOther()
    {
        const int fd = ::open(lockFile.c_str(), O_RDWR);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
};

TEST_F(Norvane4Process, OneInstanceRunsASecondIsRefusedAndUninstallStopsIt)
{
    auto first = startRunning();
    EXPECT_TRUE(lockHeldByOther());
    EXPECT_TRUE(fs::exists(settings));

    std::string errors;
    EXPECT_EQ(run({}, &errors), 11);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(run({"--convert"}), 11);
    EXPECT_TRUE(first->Running());

    EXPECT_EQ(run({"--uninstall"}), 0);
    EXPECT_EQ(first->Wait(10s), 0);
    EXPECT_FALSE(lockHeldByOther());

    EXPECT_EQ(run({"-u"}), 0) << "nothing left to stop";
}

TEST_F(Norvane4Process, TerminationSignalRunsTheOrderlyShutdown)
{
    auto running = startRunning();
    running->Signal(SIGTERM);
    EXPECT_EQ(running->Wait(20s), 0);
    EXPECT_FALSE(lockHeldByOther());
}

TEST_F(Norvane4Process, UninstallGivesUpWhenTheLockIsNotReleased)
{
    fs::create_directories(lockFile.parent_path());
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    std::string errors;
    EXPECT_EQ(run({"--uninstall"}, &errors), 21);
    EXPECT_EQ(errors, "");
    ::close(fd);
}

TEST_F(Norvane4Process, BadCommandLinesNameTheWordOnTheTerminalAndInTheStartUpMessage)
{
    struct Case {
        std::vector<std::string> words;
        std::string named;  // the word the terminal and the box name
    };
    for (const Case& c : std::vector<Case>{
             {{"--bogus"}, "--bogus"},
             {{"--http=abc"}, "--http"},
             {{"-i", "--http=abc"}, "--http"},
             {{"--host"}, "--host"},
             {{"stray"}, "stray"},
             {{"--event-log", "--popup"}, "--popup"},
             // A value after "=" is not repeated: it may be a password under a mistyped name.
             {{"--upassword=secret"}, "--upassword"},
             // Words Qt would take for itself are the program's words like any other.
             {{"-reverse"}, "-reverse"},
             {{"-style", "fusion"}, "-style"},
             {{"-u", "-reverse"}, "-reverse"},
             // A session manager's word without its value.
             {{"-session"}, "-session"}}) {
        std::string errors;
        EXPECT_EQ(run(c.words, &errors), 10) << c.words.front();
        const std::string named = "コマンドラインの「" + c.named + "」は使用できません。";
        // The word with the usage on the terminal, then the start-up message naming it
        // (a box on a screen; its line here).
        EXPECT_EQ(errors.rfind("Norvane4: " + named + "\n使い方:\n", 0), 0u) << errors;
        EXPECT_NE(errors.find("norvane4 --install --host=<ホスト>"), std::string::npos) << errors;
        EXPECT_NE(errors.find(initFailed.substr(0, initFailed.size() - 1) + "\n" + named + "\n"), std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("secret"), std::string::npos) << errors;
    }
    EXPECT_FALSE(fs::exists(settings));
}

// ... except those of Qt's session management and platforms, which a session manager
// restoring the program passes: they go to Qt, and the mode runs as without them.
TEST_F(Norvane4Process, SessionAndPlatformWordsAreQts)
{
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-u", "-session", "10d3a_1700000000_1"}, {"-session=abc", "-name", "Norvane4", "--exit"},
             {"-platform", "offscreen", "-sync", "-u"}}) {
        std::string errors;
        EXPECT_EQ(run(words, &errors), 0) << words.front();
        EXPECT_EQ(errors.find("Norvane4:"), std::string::npos) << errors;
    }
}

// A display number that no X server holds on this machine.
std::string GoneDisplay()
{
    for (int n = 150; n < 400; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X" + number + "-lock") && !fs::exists("/tmp/.X11-unix/X" + number)) return ":" + number;
    }
    return ":399";
}

TEST_F(Norvane4Process, WithoutAReachableDisplayOnlyTheNotifierRefusesToStart)
{
    const Variables gone{{"DISPLAY", GoneDisplay()}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    std::string errors;
    EXPECT_EQ(run({"-u"}, &errors, gone), 0) << errors;
    EXPECT_EQ(errors, "");

    EXPECT_EQ(run({}, &errors, gone), 10);
    EXPECT_EQ(errors, "Norvane4: 画面に接続できないため起動できません。Norvane4 はログインしたデスクトップで起動してください。\n");
    EXPECT_FALSE(lockHeldByOther());

    // The installer's run builds its entry without a screen to review it on.
    EXPECT_EQ(run({"-i", "--host=127.0.0.1", "--uname=Alice", "--uid=alice"}, &errors, gone), 0) << errors;
    EXPECT_TRUE(fs::exists(env.dataDirectory() / "data.dat"));

    // No display named at all is the same.
    const Variables none{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    EXPECT_EQ(run({"--uninstall"}, &errors, none), 0) << errors;
    EXPECT_EQ(run({}, &errors, none), 10);
}

TEST_F(Norvane4Process, WithoutARuntimeFolderTheFilesLiveInAFolderOfTheUserAndPreviewsGoAtExit)
{
    const Variables noRuntime{{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", ""}};
    const fs::path own = env.root().path() / "tmp" / ("norvane4-" + std::to_string(::geteuid()));
    auto running = start({}, noRuntime);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(own / "OsmarkNorvane4MainFrame") || !running->Running(); }, 30s));
    ASSERT_TRUE(running->Running()) << running->Stderr();
    EXPECT_EQ(fs::status(own).permissions(), fs::owner_all);
    EXPECT_TRUE(fs::exists(own / "OsmarkNorvane4.lock"));

    // A document opened for preview while it runs.
    const fs::path preview = own / "Travenor" / "Norvane4" / "2026121217000" / "prev.pdf";
    WriteFile(preview, "%PDF-1.4");
    EXPECT_EQ(run({}, nullptr, noRuntime), 11) << "the second start finds the first through the same folder";
    EXPECT_TRUE(fs::exists(preview)) << "a second start leaves the first one's previews alone";

    EXPECT_EQ(run({"-u"}, nullptr, noRuntime), 0);
    EXPECT_EQ(running->Wait(20s), 0);
    EXPECT_FALSE(fs::exists(own / "Travenor"));
}

TEST_F(Norvane4Process, AFolderSomeoneElseMadeUnderTheUsersNameIsNeverWaitedFor)
{
    const Variables noRuntime{{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", ""}};
    const fs::path taken = env.root().path() / "tmp" / ("norvane4-" + std::to_string(::geteuid()));
    fs::create_directory(taken);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    } else {
        fs::remove(taken);
        WriteFile(taken, "");  // what a user can leave: not a folder of the user's
    }
    // Every start meets in the next name, silently.
    auto running = start({}, noRuntime);
    const fs::path own = taken.string() + ".1";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(own / "OsmarkNorvane4MainFrame") || !running->Running(); }, 30s));
    std::string errors;
    EXPECT_EQ(run({}, &errors, noRuntime), 11) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(run({"-u"}, nullptr, noRuntime), 0);
    EXPECT_EQ(running->Wait(20s), 0);
    EXPECT_EQ(running->Stderr(), "");

    // With every name taken the start is refused at once, saying which folder it is.
    fs::remove(own / "OsmarkNorvane4.lock");
    fs::remove_all(own);
    for (int alternative = 1; alternative <= 8; ++alternative)
        WriteFile(taken.string() + "." + std::to_string(alternative), "");
    EXPECT_EQ(run({"-u"}, &errors, noRuntime), 10);
    EXPECT_EQ(errors, "Norvane4: Norvane4 の作業フォルダーを使用できないため起動できません。ほかのユーザーが同じ名前の"
                      "フォルダーを作成しています。システム管理者に連絡してください。\n" +
                          taken.string() + "\n");
}

TEST_F(Norvane4Process, QtsOwnWarningsStayOffTheTerminal)
{
    // Here Qt warns about the tray ("No such signal ...systemTrayWindowChanged") and about
    // raise(), which the offscreen platform lacks, when the entry manager is brought up.
    auto running = startRunning();
    EXPECT_EQ(run({"--entry-manager"}), 11);
    EXPECT_EQ(run({"-u"}), 0);
    EXPECT_EQ(running->Wait(20s), 0);
    EXPECT_EQ(running->Stderr(), "");
}

// The words may hold the install options' password: the process list shows none of them.
TEST_F(Norvane4Process, TheProcessListShowsNoneOfTheWords)
{
    auto running = start({"--event-log"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(channel) || !running->Running(); }, 30s));
    ASSERT_TRUE(running->Running()) << running->Stderr();
    const std::string words = ReadFile("/proc/" + std::to_string(running->Pid()) + "/cmdline");
    EXPECT_EQ(words.find("event-log"), std::string::npos);
    EXPECT_EQ(run({"-u"}), 0);
    EXPECT_EQ(running->Wait(20s), 0);
}

TEST_F(Norvane4Process, IncompleteInstallOptionsEndWithCode13AndTouchNothing)
{
    auto running = startRunning();
    const auto before = ReadFile(settings);
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--install", "--uname=u", "--uid=id"},
             {"-i", "--host=h", "--uid=id"},
             {"-i", "--host=h", "--uname=u"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--http=70000"}}) {
        std::string errors;
        EXPECT_EQ(run(words, &errors), 13) << words.back();
        EXPECT_EQ(errors, "");
    }
    EXPECT_TRUE(running->Running());
    EXPECT_EQ(ReadFile(settings), before);
    EXPECT_EQ(run({"-u"}), 0);
}

TEST_F(Norvane4Process, DamagedSettingsStopTheStartAndStayForRepair)
{
    for (const std::string damaged : {"VERSION = 1.00\nENTRY_MAX =\n", "VERSION = 9\nPORT = 1\n", "",
                                      "VERSION = 1.00\nREGULAR_CHECK_INTERVAL_MS_MIN = 3600001\n"}) {
        WriteFile(settings, damaged);
        std::string errors;
        EXPECT_EQ(run({}, &errors), 10) << damaged;
        EXPECT_EQ(errors, initFailed);
        EXPECT_EQ(ReadFile(settings), damaged);
        EXPECT_FALSE(fs::exists(settings.parent_path() / "config.bak"));
        EXPECT_FALSE(lockHeldByOther());
    }
}

TEST_F(Norvane4Process, SettingsLackingAKeyAreRepairedWithABackup)
{
    WriteFile(settings, "VERSION = 1\r\nPORT = 61011\r\n");
    auto running = startRunning();
    EXPECT_EQ(ReadFile(settings.parent_path() / "config.bak"), "VERSION = 1\r\nPORT = 61011\r\n");
    const auto repaired = ReadFile(settings);
    EXPECT_NE(repaired.find("PORT = 61011\n"), std::string::npos);
    EXPECT_NE(repaired.find("ENTRY_MAX = 3\n"), std::string::npos);
    EXPECT_EQ(run({"-u"}), 0);
    EXPECT_EQ(running->Wait(10s), 0);
}

}  // namespace
