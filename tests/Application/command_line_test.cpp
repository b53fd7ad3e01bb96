#include "Application/CommandLine.hpp"
#include "Application/InstallMode.hpp"

#include <gtest/gtest.h>

#include <boost/program_options/errors.hpp>

TEST(CommandLine, SelectsTheModeAndReadsValuesOnlyForInstall)
{
    const auto normal = ParseCommandLine({"--convert"});
    EXPECT_FALSE(normal.install);
    EXPECT_FALSE(normal.uninstall);

    const auto uninstall = ParseCommandLine({"-u", "--host=ignored"});
    EXPECT_TRUE(uninstall.uninstall);
    EXPECT_FALSE(uninstall.host);

    const auto install = ParseCommandLine(
        {"-i", "--uninstall", "--host", "mfp.local", "--http=8080", "--uname", "山田", "--uid=yamada", "--upass", "x"});
    EXPECT_TRUE(install.install);
    EXPECT_EQ(*install.host, "mfp.local");
    EXPECT_EQ(*install.http, 8080);
    EXPECT_FALSE(install.https);
    EXPECT_EQ(*install.userName, "山田");
    EXPECT_EQ(*install.password, "x");
}

TEST(CommandLine, BadWordsAreErrorsThatNameTheWord)
{
    struct Case {
        std::vector<std::string> words;
        std::string named;
    };
    for (const Case& c : std::vector<Case>{{{"--bogus"}, "--bogus"},
                                           {{"--http=abc"}, "--http"},
                                           {{"--host"}, "--host"},
                                           {{"--convert", "stray", "other"}, "stray"},
                                           {{"-x"}, "-x"},
                                           {{"--http", "12x"}, "--http"},
                                           {{"--mname="}, "--mname"},
                                           {{"--upas=s3cret", "--uid=u", "extra"}, "extra"},
                                           {{"--stray", "x"}, "--stray"},
                                           {{"--stray=x"}, "--stray"}}) {
        try {
            ParseCommandLine(c.words);
            ADD_FAILURE() << c.words.front() << " was accepted";
        } catch (const CommandLineError& error) {
            EXPECT_EQ(error.Word(), c.named) << c.words.front();
        }
    }
}

TEST(CommandLine, InstallNeedsHostUserAndAccountAndPortsInRange)
{
    auto line = ParseCommandLine({"-i", "--host=h", "--uname=u", "--uid=id"});
    EXPECT_TRUE(InstallOptionsComplete(line));
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-i", "--uname=u", "--uid=id"},
             {"-i", "--host=h", "--uid=id"},
             {"-i", "--host=h", "--uname=u"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--http=70000"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--https=-1"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--mname", ""}})
        EXPECT_FALSE(InstallOptionsComplete(ParseCommandLine(words))) << words.back();
    EXPECT_TRUE(InstallOptionsComplete(ParseCommandLine({"-i", "--host=h", "--uname=u", "--uid=id", "--http=0"})));
}

TEST(CommandLine, DesktopEntryWordsAskForAWindowOrTheEnd)
{
    EXPECT_EQ(ParseCommandLine({}).open, CommandLine::Open::None);
    EXPECT_EQ(ParseCommandLine({"--event-log"}).open, CommandLine::Open::EventLog);
    EXPECT_EQ(ParseCommandLine({"--entry-manager", "--convert"}).open, CommandLine::Open::EntryManager);
    EXPECT_EQ(ParseCommandLine({"--popup"}).open, CommandLine::Open::Popup);
    const auto exit = ParseCommandLine({"--exit"});
    EXPECT_TRUE(exit.uninstall) << "ending the running instance is the uninstall mode's work";
    EXPECT_FALSE(exit.install);
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--event-log", "--entry-manager"}, {"--popup", "--event-log"}, {"--event-log=yes"}, {"--exit", "now"}, {"-e"}})
        EXPECT_THROW(ParseCommandLine(words), boost::program_options::error) << words.front();
}
