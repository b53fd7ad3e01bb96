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
    /// becomes the running instance ("event-log", "entry-manager"); "popup" gives the
    /// keyboard to the running instance's newest popup.
    enum class Open { None, EventLog, EntryManager, Popup };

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
