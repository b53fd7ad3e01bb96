#pragma once
// The command line: which run mode, and the values that describe the entry an
// installer creates.

#include <boost/optional.hpp>

#include <string>
#include <vector>

struct CommandLine {
    /// A window the start asks for: of the running instance, or of this one when it
    /// becomes the running instance ("event-log", "entry-manager").
    enum class Open { None, EventLog, EntryManager, About };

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

/// Parses the words after the program name. An unknown option, a value option without
/// a value, a non-integer port, a stray word or both windows asked for at once throws
/// the options library's error.
CommandLine ParseCommandLine(const std::vector<std::string>& words);
