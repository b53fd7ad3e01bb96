/*
 * Loads and saves a versioned key/value settings file whose keys, defaults and version are
 * declared through define(). load() gives define() a fresh definition, which the define_version
 * and define_key methods write into, and then reads the file. A missing file is created from the
 * defaults. A wrong version, or missing keys, still leave a full set of values in place before the
 * exception is thrown. set_value() changes only keys that load() produced, and save() writes every
 * value to a temporary sibling and renames it over the file, optionally keeping a .bak copy of the
 * previous one.
 */
#include <ostrel/config.hpp>
#include <ostrel/exception.hpp>
#include <ostrel/filesystem/replace.hpp>

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

namespace ostrel {

namespace fs = boost::filesystem;

template <class String>
struct config<String>::definition {
    // The number that the file's VERSION value must equal; versionText is its two-decimal
    // spelling, which load() writes back in place of whatever text the file held.
    double version = 0;
    String versionText;
    values_type defaults;
};

template <class String>
struct config<String>::pimpl {
    config* owner = nullptr;
    String path;
    values_type values;
};

namespace {

const std::string versionKey = "VERSION";

// Two decimals: 1.5 gives "1.50", 2 gives "2.00".
std::string versionText(double number) { return boost::str(boost::format("%.2f") % number); }

// The version as a decimal number; false when the text is not one.
bool parseVersion(const std::string& text, double& number)
{
    if (text.empty()) return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> number;
    // Only text that is wholly a finite number passes: "1.50" gives 1.5, while "1.5a" stops before
    // the end and fails the eof test; the classic locale keeps '.' as the decimal point whatever
    // the global locale is.
    return !in.fail() && in.eof() && std::isfinite(number);
}

// The file's lines with the options library's configuration-file syntax, every
// name accepted; later lines win.
std::map<std::string, std::string> readLines(std::istream& in)
{
    namespace po = boost::program_options;
    po::options_description none;
    // An empty description with unregistered names allowed lets every name through; load() picks
    // out the known keys later.
    const auto parsed = po::parse_config_file(in, none, true);
    std::map<std::string, std::string> lines;
    for (const auto& option : parsed.options) {
        const std::string value = option.value.empty() ? std::string() : option.value.front();
        // A line such as "KEY =" aborts the whole read with an options error rather than storing
        // an empty string.
        if (value.empty())
            boost::throw_exception(po::error("no value given"));
        // Assignment rather than insert, so a repeated key keeps its last value.
        lines[option.string_key] = value;
    }
    return lines;
}

}  // namespace

template <class String>
config<String>::config() : state_(std::make_shared<pimpl>())
{
    state_->owner = this;
}

template <class String>
config<String>::~config() = default;

template <class String>
void config<String>::define_version(double number)
{
    definition_->version = number;
    definition_->versionText = versionText(number);
    // VERSION joins the defaults, so a file created from the defaults carries it and passes the
    // version check on the next load.
    definition_->defaults[versionKey] = definition_->versionText;
}

template <class String>
void config<String>::define_key(const String& key, int defaultValue)
{
    // Every default is stored as text: 42 becomes "42", and a bool becomes "1" or "0".
    definition_->defaults[key] = std::to_string(defaultValue);
}

template <class String>
void config<String>::define_key(const String& key, bool defaultValue)
{
    definition_->defaults[key] = defaultValue ? "1" : "0";
}

template <class String>
void config<String>::define_key(const String& key, const String& defaultValue)
{
    definition_->defaults[key] = defaultValue;
}

template <class String>
void config<String>::set_path(const String& path)
{
    // A relative path resolves against the working directory at this call, so a later change of
    // directory does not move the file.
    state_->path = fs::absolute(fs::path(path)).string();
}

template <class String>
const String& config<String>::path() const
{
    return state_->path;
}

template <class String>
String config<String>::sibling(const String& extension) const
{
    fs::path p(state_->path);
    // Swaps only the last extension: "/etc/ostrel/app.conf" with "tmp" gives
    // "/etc/ostrel/app.tmp".
    p.replace_extension(extension);
    return p.string();
}

template <class String>
String config<String>::value(const String& key) const
{
    const auto found = state_->values.find(key);
    // An unknown key gives an empty string, the same as a key whose value is empty.
    return found == state_->values.end() ? String() : found->second;
}

template <class String>
const typename config<String>::values_type& config<String>::values() const
{
    return state_->values;
}

template <class String>
bool config<String>::set_value(const String& key, const String& value)
{
    const auto found = state_->values.find(key);
    // Only keys that load() produced can be set; before any load the map is empty and every call
    // returns false.
    if (found == state_->values.end()) return false;
    found->second = value;
    return true;
}

template <class String>
void config<String>::load()
{
    // A fresh definition on each load, so defaults from an earlier load cannot linger.
    definition_ = std::make_shared<definition>();
    define();

    std::ifstream in(state_->path, std::ios::in);
    if (!in.is_open()) {
        // A file that exists but cannot be opened is an error; only an absent one is created from
        // the defaults, with no backup because there is no previous file.
        if (fs::exists(fs::path(state_->path))) OSTREL_THROW(open_file_failure());
        state_->values = definition_->defaults;
        save(false);
        return;
    }

    const auto lines = readLines(in);

    const auto version = lines.find(versionKey);
    double number = 0;
    if (version == lines.end() || !parseVersion(version->second, number) || number != definition_->version) {
        // Values are reset to the defaults before the throw, so a caller that catches
        // nonsupport_version still has a complete set to use or save.
        state_->values = definition_->defaults;
        OSTREL_THROW(nonsupport_version());
    }

    values_type values;
    bool defective = false;
    // Only defined keys survive: a key the file holds but the definition lacks is dropped, and the
    // next save leaves it out of the file.
    for (const auto& [key, defaultValue] : definition_->defaults) {
        if (key == versionKey) {
            values[key] = definition_->versionText;
            continue;
        }
        const auto line = lines.find(key);
        if (line != lines.end()) {
            values[key] = line->second;
        } else {
            values[key] = defaultValue;
            // A missing key takes its default but marks the file defective; the values are still
            // installed before defective_config is thrown.
            defective = true;
        }
    }
    state_->values = std::move(values);
    if (defective) OSTREL_THROW(defective_config());
}

template <class String>
void config<String>::save(bool backup) const
{
    const fs::path target(state_->path);
    const fs::path temporary(sibling("tmp"));
    const fs::path backupFile(sibling("bak"));

    if (!target.parent_path().empty()) fs::create_directories(target.parent_path());

    {
        std::ofstream out(temporary.string(), std::ios::out | std::ios::trunc);
        if (!out.is_open()) OSTREL_THROW(open_file_failure());
        out.imbue(std::locale::classic());
        for (const auto& [key, value] : state_->values) out << boost::format("%s = %s\n") % key % value;
        out.close();
        // close() flushes, so a failed write such as a full disk shows up here, before the
        // temporary could be renamed over the file.
        if (out.fail()) OSTREL_THROW(open_file_failure());
    }

    // The current file stays in place until the new one replaces it in one rename.
    if (backup && fs::exists(target)) {
        // The backup goes through its own temporary, "app.bak.tmp", so an interrupted copy never
        // leaves a half-written .bak.
        const fs::path backupTemporary(backupFile.string() + ".tmp");
        fs::copy_file(target, backupTemporary, fs::copy_option::overwrite_if_exists);
        filesystem::commit_replacement(backupTemporary, backupFile);
    }
    filesystem::commit_replacement(temporary, target);
}

template <class String>
void config<String>::remove()
{
    fs::remove(fs::path(state_->path));
    fs::remove(fs::path(sibling("bak")));
}

// Only std::string is instantiated here.
template class config<std::string>;

}  // namespace ostrel
