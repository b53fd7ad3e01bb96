// The installer's run of the real norvane4 process against a simulated machine.

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "QuillhavenSim/Machine.hpp"

#include "Process.hpp"
#include "TempDir.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <mutex>

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fixture: a new isolated environment, new settings and data file paths
// inside it, and a new simulated machine.
class Install : public ::testing::Test {
protected:
    // The account these tests name with --uid=alice, --upass=secret and --uname=Alice matches this
    // one.
    Install() { machine.AddUser("alice", "secret", "Alice"); }

    // Starts the executable in the isolated root with the offscreen Qt platform and waits up to 60
    // s. It copies stderr into errors when asked, and returns the exit code, or -1 when Wait
    // yields none.
    int run(const std::vector<std::string>& arguments, std::string* errors = nullptr)
    {
        Process process(Norvane4Executable(), arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, env.root().path());
        const auto code = process.Wait(60s);
        if (errors) *errors = process.Stderr();
        return code ? *code : -1;
    }

    // Reads back whatever the process saved into a fresh manager. Callers take the manager's lock
    // before reading its DB.
    std::shared_ptr<MonitoredEntry::EntryManager> installedData()
    {
        auto manager = std::make_shared<MonitoredEntry::EntryManager>();
        MonitoredEntry::DataFile::Load(manager, dataFile);
        return manager;
    }

    // Members are initialized in declaration order, so env must come before the paths built from
    // its data directory, and machine before http, which reads its port.
    IsolatedEnvironment env;
    fs::path settings = env.dataDirectory() / "config.dat";
    fs::path dataFile = env.dataDirectory() / "data.dat";
    QuillhavenSim::Machine machine;
    // Points the process at the simulated machine; a port of 8080 would give "--http=8080".
    std::string http = "--http=" + std::to_string(machine.HttpPort());
};

// Seeding the settings with PORT = 1234 and the data file with junk shows that install replaces
// both. Afterwards the settings hold the default PORT = 61010 and no config.bak is left beside
// them.
TEST_F(Install, WritesDefaultSettingsAndADataFileWithTheOneEntry)
{
    machine.SetMachineName("Front Desk MFP");
    WriteFile(settings, "VERSION = 1.00\nPORT = 1234\n");
    WriteFile(dataFile, "whatever was there before");

    std::string errors;
    // ASSERT stops the test here, so the data checks never read a file from a failed run; stderr
    // is printed on failure.
    ASSERT_EQ(run({"--install", "--host=127.0.0.1", http, "--uname=Alice", "--uid=alice", "--upass=secret"}, &errors),
              0)
        << errors;

    const auto written = ReadFile(settings);
    EXPECT_NE(written.find("PORT = 61010\n"), std::string::npos) << "the settings are the defaults";
    EXPECT_FALSE(fs::exists(settings.parent_path() / "config.bak"));

    const auto manager = installedData();
    std::lock_guard lock(*manager);
    // Exactly one entry, although a data file existed before the run.
    ASSERT_EQ(manager->GetDB().Count(), 1u);
    const auto& property = manager->GetDB().GetEntryList().front()->GetProperty();
    EXPECT_EQ(property.GetMFP().GetHost(), L"127.0.0.1");
    EXPECT_EQ(*property.GetMFP().GetName(), L"Front Desk MFP") << "the name the machine reports";
    EXPECT_EQ(*property.GetMFP().GetHTTP(), machine.HttpPort());
    // No --https was given, so 443 is expected.
    EXPECT_EQ(*property.GetMFP().GetHTTPS(), 443);
    EXPECT_EQ(property.GetUser().GetID(), L"alice");
    EXPECT_EQ(property.GetUser().GetPassword().GetPlainText(), L"secret");
    EXPECT_TRUE(property.GetMonitoring());
    // The password decodes to plain text, yet the raw bytes of the file must not contain it.
    EXPECT_EQ(ReadFile(dataFile).find("secret"), std::string::npos) << "the password is stored enciphered";
}

TEST_F(Install, GivenNameAndPortsWinAndAMissingPasswordIsEmpty)
{
    // --mname and --https override what the machine reports, and with no --upass the stored
    // password is empty.
    ASSERT_EQ(run({"-i", "--host=127.0.0.1", http, "--https=8443", "--mname=受付の複合機", "--uname=A", "--uid=a"}), 0);
    const auto manager = installedData();
    std::lock_guard lock(*manager);
    const auto& property = manager->GetDB().GetEntryList().front()->GetProperty();
    EXPECT_EQ(*property.GetMFP().GetName(), L"受付の複合機");
    EXPECT_EQ(*property.GetMFP().GetHTTPS(), 8443);
    EXPECT_EQ(property.GetUser().GetPassword().GetPlainText(), L"");
}

// Each option set must end with code 13 and silent stderr: a host containing a space, a non-ASCII
// password and a 29-character password. The settings keep PORT = 1234 and no data file appears.
TEST_F(Install, OptionsThatCannotFormAnEntryTouchNothing)
{
    WriteFile(settings, "VERSION = 1.00\nPORT = 1234\n");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-i", "--host=bad host", "--uname=A", "--uid=a"},
             {"-i", "--host=127.0.0.1", "--uname=A", "--uid=a", "--upass=パスワード"},
             {"-i", "--host=127.0.0.1", "--uname=A", "--uid=a", "--upass=12345678901234567890123456789"}}) {
        std::string errors;
        EXPECT_EQ(run(words, &errors), 13) << words[1];
        EXPECT_EQ(errors, "");
    }
    EXPECT_EQ(ReadFile(settings), "VERSION = 1.00\nPORT = 1234\n");
    EXPECT_FALSE(fs::exists(dataFile));
}

// A directory at data.dat.tmp is how this test makes the save fail.
TEST_F(Install, AnUnwritableDataFileEndsWithCode30)
{
    fs::create_directories(fs::path(dataFile.string() + ".tmp"));
    std::string errors;
    EXPECT_EQ(run({"-i", "--host=127.0.0.1", http, "--uname=A", "--uid=a"}, &errors), 30);
    EXPECT_EQ(errors, "Norvane4: 設定の保存に失敗しました。\n" + dataFile.string() + "\n") << "names the file";
}

}  // namespace

namespace {

// Port 1 is expected to give no answer; the install still succeeds and keeps the given port, but
// no name is set.
TEST_F(Install, AMachineThatDoesNotAnswerLeavesTheNameAbsent)
{
    ASSERT_EQ(run({"-i", "--host=127.0.0.1", "--http=1", "--uname=A", "--uid=a"}), 0);
    const auto manager = installedData();
    std::lock_guard lock(*manager);
    const auto& mfp = manager->GetDB().GetEntryList().front()->GetProperty().GetMFP();
    EXPECT_FALSE(mfp.GetName().is_initialized());
    EXPECT_EQ(*mfp.GetHTTP(), 1);
}

}  // namespace
