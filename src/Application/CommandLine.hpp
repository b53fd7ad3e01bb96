#pragma once
// The command line: which run mode, and the values that describe the entry an
// installer creates.

#include <boost/optional.hpp>
#include <boost/program_options/errors.hpp>

#include <stdexcept>
#include <string>
#include <vector>

struct CommandLine {
    /// A window the start asks for: of the running instance, or of this one when it
    /// becomes the running instance ("event-log", "entry-manager", "about"); "popup" gives
    /// the keyboard to the running instance's newest popup.
    enum class Open { None, EventLog, EntryManager, About, Popup };

    bool install = false;
    /// A start by the session ("-session <id>" of a restoring session manager, or the
    /// autostart entry's "--autostart"): where an instance runs already, this one ends
    /// quietly (code 11) and brings nothing forward.
    bool quiet = false;
    bool uninstall = false;  // also "exit": the desktop entry's way to end the running instance
    Open open = Open::None;
    // Read only with "install"; otherwise accepted and ignored.
    boost::optional<std::string> machineName;
    boost::optional<std::string> host;
    boost::optional<int> http;
    boost::optional<int> https;
    boost::optional<std::string> userName;
    boost::optional<std::string> accountId;
    boost::optional<std::string> password;
};

/// The words Qt's session management and platforms put on a command line: a session
/// manager restores the program with "-session <id>" (and "-name <name>" where the
/// application name differs from the file's); "-display", "-sync" and "-platform" are
/// the platform's own. Taken out of `words` ("-word value", "-word=value", also with
/// "--"), they never reach the program's own parser.
struct QtWords {
    std::vector<std::string> forQt;  // handed to Qt as they came: "-session", "-name", "-sync"
    bool session = false;            // a session manager restores the program
    std::string platform;            // "-platform": the person's choice of Qt's platform
    std::string display;             // "-display": the X server to use
};
QtWords TakeQtWords(std::vector<std::string>& words);
/// A command line the program cannot run with. It is an error of the options library, so
/// callers that only ask for that still see it.
class CommandLineError : public boost::program_options::error {
public:
    CommandLineError(const std::string& what, std::string word)
        : boost::program_options::error(what), word_(std::move(word))
    {
    }
    /// The word as the person wrote it, without a value after "=" ("--bogus", "--http"
    /// of "--http=abc", "stray"); the option whose value is missing or wrong.
    const std::string& Word() const { return word_; }

private:
    std::string word_;
};

/// Parses the words after the program name. An unknown option, a value option without
/// a value, a non-integer port, a stray word or both windows asked for at once throws
/// CommandLineError naming the word.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

/// The usage lines, in the person's language.
std::wstring CommandLineUsage();
