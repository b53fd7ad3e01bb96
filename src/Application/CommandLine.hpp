#pragma once
// The command line: which run mode, and the values that describe the entry an
// installer creates.

#include <boost/optional.hpp>

#include <string>
#include <vector>

struct CommandLine {
    /// A window the start asks for: of the running instance, or of this one when it
    /// becomes the running instance ("event-log", "entry-manager").
    enum class Open { None, EventLog, EntryManager };

    bool install = false;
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

/// Parses the words after the program name. An unknown option, a value option without
/// a value, a non-integer port, a stray word or both windows asked for at once throws
/// the options library's error.
CommandLine ParseCommandLine(const std::vector<std::string>& words);
