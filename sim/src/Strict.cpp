/*
 * Checks a request's parameters against fixed lists. A document query must start with NVF and
 * continue with the keys of that function in order; a command must carry exactly its listed
 * parameter names. Each check returns an empty string when the request passes and a sentence
 * naming the problem otherwise. Functions and commands not in the lists always pass.
 */
#include "Strict.hpp"

#include "Text.hpp"

#include <map>
#include <utility>

namespace QuillhavenSim::Strict {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The query's key=value pairs in the order they came, duplicates kept.
Pairs InOrder(const std::string& query)
{
    Pairs pairs;
    std::size_t start = 0;
    // "<=" makes an empty query give one empty pair and a trailing "&" give an empty last pair, so
    // the result is never empty. Example: "a=1&b" gives (a,"1") and (b,"").
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        // Without "=", the whole pair is the key and the value is empty.
        pairs.emplace_back(Text::PercentDecode(pair.substr(0, eq)),
                           eq == std::string::npos ? std::string() : Text::PercentDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    // Example: {"DC","UN"} gives "DC,UN"; an empty list gives "nothing".
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text.empty() ? "nothing" : text;
}

std::string Compare(const std::vector<std::string>& given, const std::vector<std::string>& expected)
{
    if (given == expected) return {};
    // Example: "parameters NVF,UN where NVF,DC,UN are due".
    return "parameters " + Joined(given) + " where " + Joined(expected) + " are due";
}

// The keys of each function after NVF; the download's IDR is optional.
const std::map<std::string, std::vector<std::string>>& DocumentKeys()
{
    static const std::map<std::string, std::vector<std::string>> keys{
        {"1", {"DC", "UN", "QHR", "IDR", "UID"}},
        {"2", {"DC", "UN", "QHR"}},
        {"3", {"UN"}},
        {"4", {"UN"}},
        {"5", {"DC", "UN"}},
        {"6", {"DC", "UN"}},
        {"7", {"UN", "DC", "NTF"}},
        {"8", {"DC", "UN", "NTF"}},
        {"9", {"UN"}},
    };
    return keys;
}

} // namespace

std::string CheckDocumentQuery(const std::string& query)
{
    const Pairs pairs = InOrder(query);
    // front() is safe because InOrder always returns at least one pair.
    if (pairs.front().first != "NVF") return "NVF does not come first";
    auto function = DocumentKeys().find(pairs.front().second);
    // An NVF value not in the table passes with no further checks.
    if (function == DocumentKeys().end()) return {};

    std::vector<std::string> given;
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : pairs) {
        given.push_back(key);
        // A doubled key stays twice in given, so it fails the comparison; values keeps the last
        // one.
        values[key] = value;
    }
    std::vector<std::string> expected{"NVF"};
    for (const std::string& key : function->second)
        if (key != "IDR" || values.count("IDR")) expected.push_back(key);
    if (std::string wrong = Compare(given, expected); !wrong.empty()) return wrong;

    // Values are checked only once the order is right.
    if (values.count("QHR") && values["QHR"] != "0" && values["QHR"] != "1") return "QHR is 0 or 1";
    if (values.count("IDR") && values["IDR"] != "1" && values["IDR"] != "2" && values["IDR"] != "3")
        return "IDR is 1, 2 or 3";
    return {};
}

std::string CheckCommandParams(const std::string& command, const std::vector<std::string>& given)
{
    static const std::map<std::string, std::vector<std::string>> params{
        {"GETMACHINESETTINGS", {}},
        {"GETUSERLIST", {}},
        {"GETUSERINFO", {"USERNAME"}},
        {"AUTHENTICATE", {"USER_NAME", "PASSWORD"}},
        {"SUBSCRIBETOFEED", {"USERNAME", "PASSWORD", "LISTENPORT"}},
        {"UNSUBSCRIBETOFEED", {"USERNAME"}},
    };
    auto it = params.find(command);
    // An unlisted command passes. A listed one must match its names in order, so
    // GETMACHINESETTINGS with any parameter fails.
    return it == params.end() ? std::string() : Compare(given, it->second);
}

} // namespace QuillhavenSim::Strict
