/*
 * Tests the command-line parser: which mode a word list selects, which values are kept, and which
 * word an error names. They also cover the install completeness check, the window-opening words,
 * and how TakeQtWords takes session and platform words out before parsing. Each test builds word
 * vectors and checks the fields of the result.
 */
#include "Application/CommandLine.hpp"
#include "Application/InstallMode.hpp"

#include <gtest/gtest.h>

#include <boost/program_options/errors.hpp>

TEST(CommandLine, SelectsTheModeAndReadsValuesOnlyForInstall)
{
    // A word that selects no mode gives a normal start, with neither flag set.
    const auto normal = ParseCommandLine({"--convert"});
    EXPECT_FALSE(normal.install);
    EXPECT_FALSE(normal.uninstall);

    // Uninstall mode reads no values, so the host given here stays unset.
    const auto uninstall = ParseCommandLine({"-u", "--host=ignored"});
    EXPECT_TRUE(uninstall.uninstall);
    EXPECT_FALSE(uninstall.host);

    // Install mode takes values both as a separate word and after "=", even with --uninstall among
    // the words. An option not given, here --https, stays empty.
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
    // Each case pairs a rejected word list with the word the error must name. The causes are an
    // unknown option, a bad number, a value left out or empty, or a stray positional word. The
    // abbreviated --upas passes, so "extra" is the word named.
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
            // This is reached only when parsing did not throw. Any exception of another type fails
            // the test outright.
            ADD_FAILURE() << c.words.front() << " was accepted";
        } catch (const CommandLineError& error) {
            EXPECT_EQ(error.Word(), c.named) << c.words.front();
        }
    }
}

TEST(CommandLine, InstallNeedsHostUserAndAccountAndPortsInRange)
{
    // Host, user name and account id are enough for a complete install line.
    auto line = ParseCommandLine({"-i", "--host=h", "--uname=u", "--uid=id"});
    EXPECT_TRUE(InstallOptionsComplete(line));
    // Each line lacks one of the three, has a port of 70000 or -1, or has an empty --mname. A
    // separate empty word parses and only fails here, while "--mname=" is a parse error. The last
    // word labels the failure.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-i", "--uname=u", "--uid=id"},
             {"-i", "--host=h", "--uid=id"},
             {"-i", "--host=h", "--uname=u"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--http=70000"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--https=-1"},
             {"-i", "--host=h", "--uname=u", "--uid=id", "--mname", ""}})
        EXPECT_FALSE(InstallOptionsComplete(ParseCommandLine(words))) << words.back();
    // Zero is accepted as a port.
    EXPECT_TRUE(InstallOptionsComplete(ParseCommandLine({"-i", "--host=h", "--uname=u", "--uid=id", "--http=0"})));
}

TEST(CommandLine, DesktopEntryWordsAskForAWindowOrTheEnd)
{
    // With no window word nothing is opened. Each of the four words selects its window, and other
    // words beside it, such as --convert, are allowed.
    EXPECT_EQ(ParseCommandLine({}).open, CommandLine::Open::None);
    EXPECT_EQ(ParseCommandLine({"--event-log"}).open, CommandLine::Open::EventLog);
    EXPECT_EQ(ParseCommandLine({"--entry-manager", "--convert"}).open, CommandLine::Open::EntryManager);
    EXPECT_EQ(ParseCommandLine({"--about"}).open, CommandLine::Open::About);
    EXPECT_EQ(ParseCommandLine({"--popup"}).open, CommandLine::Open::Popup);
    // --exit sets the uninstall flag rather than opening a window of its own.
    const auto exit = ParseCommandLine({"--exit"});
    EXPECT_TRUE(exit.uninstall) << "ending the running instance is the uninstall mode's work";
    EXPECT_FALSE(exit.install);
    // The library refuses these with its own error type: two window words together, a value on a
    // window word, a word after --exit, or an unknown short form.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--event-log", "--entry-manager"}, {"--about", "--event-log"}, {"--popup", "--event-log"},
             {"--event-log=yes"}, {"--exit", "now"}, {"-e"}})
        EXPECT_THROW(ParseCommandLine(words), boost::program_options::error) << words.front();
}

// What a session manager (and Qt's platforms) put on the command line is taken out
// before the program's own parser sees it; the rest is parsed as ever.
TEST(CommandLine, SessionAndPlatformWordsGoToQt)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> forQt;
        bool session;
        std::string platform, display;
        std::vector<std::string> left;
    };
    // Each case lists the input, the words handed to Qt, and whether a session was named. It also
    // gives the platform and display taken out, and the words left for the parser. Any spelling of
    // the session option reaches Qt as the two words "-session" and the id. -platform and -display
    // are returned as values and not forwarded.
    const std::vector<Case> cases{
        // Qt's own restart command: program, "-session", id_key (and "-name" where the
        // application's name differs from the file's).
        {{"-session", "10d3a_1700000000_1"}, {"-session", "10d3a_1700000000_1"}, true, "", "", {}},
        {{"--session=abc", "-name", "Norvane4"}, {"-session", "abc", "-name", "Norvane4"}, true, "", "", {}},
        {{"-session=x", "-sync", "--event-log"}, {"-session", "x", "-sync"}, true, "", "", {"--event-log"}},
        {{"-platform", "wayland", "-display", ":3"}, {}, false, "wayland", ":3", {}},
        {{"--platform=xcb", "--convert"}, {}, false, "xcb", "", {"--convert"}},
        // Not Qt's: left for the parser (which refuses what it does not know).
        {{"-i", "--host=h", "-sessions", "x"}, {}, false, "", "", {"-i", "--host=h", "-sessions", "x"}},
        {{"-session"}, {}, false, "", "", {"-session"}},
        {{"-sync=1"}, {}, false, "", "", {"-sync=1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        // TakeQtWords edits the vector in place, so a copy is passed and then compared with the
        // words expected to remain.
        const QtWords qt = TakeQtWords(words);
        EXPECT_EQ(qt.forQt, c.forQt) << c.words.front();
        EXPECT_EQ(qt.session, c.session) << c.words.front();
        EXPECT_EQ(qt.platform, c.platform) << c.words.front();
        EXPECT_EQ(qt.display, c.display) << c.words.front();
        EXPECT_EQ(words, c.left) << c.words.front();
    }

    // A restored start is a normal start; a lone "-session" stays an error.
    std::vector<std::string> restored{"-session", "abc"};
    // With the session words removed, the empty list parses as a normal start.
    TakeQtWords(restored);
    EXPECT_FALSE(ParseCommandLine(restored).install);
    std::vector<std::string> lone{"-session"};
    // TakeQtWords leaves a lone "-session" in place, so the parser sees it and refuses it.
    TakeQtWords(lone);
    EXPECT_THROW(ParseCommandLine(lone), boost::program_options::error);
    // --autostart sets the quiet flag, and a bare start is not quiet.
    EXPECT_TRUE(ParseCommandLine({"--autostart"}).quiet);
    EXPECT_FALSE(ParseCommandLine({}).quiet);
}
