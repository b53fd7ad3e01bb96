#include "Application/CommandLine.hpp"

#include <boost/program_options.hpp>

#include <algorithm>

namespace po = boost::program_options;

namespace {

template <class T>
void take(const po::variables_map& map, const char* name, boost::optional<T>& target)
{
    if (map.count(name)) target = map[name].as<T>();
}

}  // namespace

QtWords TakeQtWords(std::vector<std::string>& words)
{
    static const std::vector<std::string> withValue{"session", "name", "display", "platform"};
    QtWords qt;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string name;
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
            value = words[++i];
        }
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
        ("exit", "")
        ("autostart", "");

    po::variables_map map;
    // No positional words: a stray word is an error like an unknown option.
    po::positional_options_description noPositional;
    po::store(po::command_line_parser(words).options(options).positional(noPositional).run(), map);
    po::notify(map);

    CommandLine line;
    line.install = map.count("install") > 0;
    line.quiet = map.count("autostart") > 0;
    line.uninstall = map.count("uninstall") > 0 || map.count("exit") > 0;
    if (map.count("event-log") + map.count("entry-manager") + map.count("about") > 1)
        throw po::error("--event-log, --entry-manager and --about ask for different windows");
    if (map.count("event-log")) line.open = CommandLine::Open::EventLog;
    if (map.count("entry-manager")) line.open = CommandLine::Open::EntryManager;
    if (map.count("about")) line.open = CommandLine::Open::About;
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
