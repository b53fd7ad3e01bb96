/*
 * Reads the program's command line in two steps. TakeQtWords first moves the words meant for Qt
 * out of the list. ParseCommandLine then reads what is left with Boost.Program_options into a
 * CommandLine. Every refusal arrives as CommandLineError, carrying the word as typed so the caller
 * can name it.
 */
#include "Application/CommandLine.hpp"

#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <boost/program_options.hpp>

#include <algorithm>

namespace po = boost::program_options;

namespace {

// Copies the option's value into `target` only when the option was given; otherwise `target` keeps
// what it held.
template <class T>
void take(const po::variables_map& map, const char* name, boost::optional<T>& target)
{
    if (map.count(name)) target = map[name].as<T>();
}

// The word of `words` that names `option`, as it was written, without a value given
// with "=" (it may be a password with a mistyped option name); the option itself where
// no word names it.
std::string wordOf(const std::vector<std::string>& words, const std::string& option)
{
    if (option.empty()) return option;
    const auto found = std::find_if(words.begin(), words.end(), [&](const std::string& word) {
        // A word matches only when it is the option exactly or the option followed by '='. With
        // option "--http", both "--http" and "--http=abc" match, but "--https" does not.
        return word == option || word.rfind(option + "=", 0) == 0;
    });
    // Cutting at '=' keeps a value, possibly a password, out of the message. A word without '='
    // comes back whole, since find gives npos.
    return found != words.end() ? found->substr(0, found->find('=')) : option;
}

// The windows a start can ask for; at most one of them.
constexpr const char* windowWords[] = {"event-log", "entry-manager", "about", "popup"};

}  // namespace

QtWords TakeQtWords(std::vector<std::string>& words)
{
    // Only these four take a value; "sync" is the one bare flag handled.
    static const std::vector<std::string> withValue{"session", "name", "display", "platform"};
    QtWords qt;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string name;
        // Either prefix is removed. A word with no dash leaves the name empty and is kept below.
        if (word.rfind("--", 0) == 0)
            name = word.substr(2);
        else if (word.rfind("-", 0) == 0)
            name = word.substr(1);
        std::string value;
        bool hasValue = false;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        // Only a bare sync is forwarded, always as "-sync". "sync=..." is not in withValue, so it
        // stays for the program's parser.
        if (name == "sync" && !hasValue) {
            qt.forQt.push_back("-sync");
            continue;
        }
        const bool known = std::find(withValue.begin(), withValue.end(), name) != withValue.end();
        if (!known || name.empty()) {
            kept.push_back(word);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= words.size()) {  // no value: left for the parser, which refuses it
                kept.push_back(word);
                continue;
            }
            // The next word is taken as the value whatever it looks like, so "-display --install"
            // uses up "--install".
            value = words[++i];
        }
        // Platform and display are stored apart and never put in forQt; session and name go on in
        // single-dash form. Example: {"--session=abc", "-i"} gives forQt {"-session", "abc"},
        // session true, and words {"-i"}.
        if (name == "platform") {
            qt.platform = value;
        } else if (name == "display") {
            qt.display = value;
        } else {
            if (name == "session") qt.session = true;
            qt.forQt.push_back("-" + name);
            qt.forQt.push_back(value);
        }
    }
    words = std::move(kept);
    return qt;
}

CommandLine ParseCommandLine(const std::vector<std::string>& words)
{
    po::options_description options;
    options.add_options()
        ("install,i", "")
        ("uninstall,u", "")
        ("mname", po::value<std::string>(), "")
        ("host", po::value<std::string>(), "")
        ("http", po::value<int>(), "")
        ("https", po::value<int>(), "")
        ("uname", po::value<std::string>(), "")
        ("uid", po::value<std::string>(), "")
        ("upass", po::value<std::string>(), "")
        ("convert", "")
        ("event-log", "")
        ("entry-manager", "")
        ("about", "")
        ("popup", "")
        ("exit", "")
        ("autostart", "");

    po::variables_map map;
    try {
        // Unknown options and stray words are collected rather than refused by the
        // parser, so that the first of them can be named as it was written.
        const po::parsed_options parsed =
            po::command_line_parser(words).options(options).allow_unregistered().run();
        // include_positional makes stray words count as unknown too. The first one, cut at '=', is
        // the word named.
        const std::vector<std::string> unknown = po::collect_unrecognized(parsed.options, po::include_positional);
        // CommandLineError derives from po::error, not from error_with_option_name, so the catch
        // below lets this one through unchanged.
        if (!unknown.empty())
            throw CommandLineError("a word the program does not know: " + unknown.front(),
                                   unknown.front().substr(0, unknown.front().find('=')));
        po::store(parsed, map);
        po::notify(map);
    } catch (const po::error_with_option_name& error) {
        // Missing values and non-integer ports land here, named by the option name the library
        // reports.
        throw CommandLineError(error.what(), wordOf(words, error.get_option_name()));
    }

    CommandLine line;
    line.install = map.count("install") > 0;
    line.quiet = map.count("autostart") > 0;
    // "exit" is read as an uninstall run.
    line.uninstall = map.count("uninstall") > 0 || map.count("exit") > 0;
    const char* asked = nullptr;
    for (const char* window : windowWords) {
        if (!map.count(window)) continue;
        // The first window word found is remembered, and the second one throws. The named word is
        // the later one in windowWords order: "--event-log" with "--about" names "--about".
        if (asked)
            throw CommandLineError(std::string("--") + asked + " and --" + window + " ask for different windows",
                                   std::string("--") + window);
        asked = window;
    }
    // After the check above at most one of these holds, so the order of the assignments does not
    // matter.
    if (map.count("event-log")) line.open = CommandLine::Open::EventLog;
    if (map.count("entry-manager")) line.open = CommandLine::Open::EntryManager;
    if (map.count("about")) line.open = CommandLine::Open::About;
    if (map.count("popup")) line.open = CommandLine::Open::Popup;
    // Without install these values are ignored. Their emptiness and ranges are checked later by
    // InstallOptionsComplete.
    if (line.install) {
        take(map, "mname", line.machineName);
        take(map, "host", line.host);
        take(map, "http", line.http);
        take(map, "https", line.https);
        take(map, "uname", line.userName);
        take(map, "uid", line.accountId);
        take(map, "upass", line.password);
    }
    return line;
}

std::wstring CommandLineUsage() { return LoadString(StringId::CommandLineUsage); }
