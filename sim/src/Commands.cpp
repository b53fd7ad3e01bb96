/*
 * Answers XML commands posted by clients. HandleCommand parses the body with libxml2, takes the
 * COMMAND and PARAM children of the REQUEST root, and dispatches by command name to handlers that
 * read or change the shared State: accounts, subscriptions and feeds. Every XML answer is built by
 * CommandAnswer as a RESPONSE holding COMMAND, RESULT and any handler-specific elements. An
 * injected result for the command comes first, then strict mode's parameter check, then dispatch.
 * Parsed points into the parsed document, so it is only usable while HandleCommand keeps that
 * document alive.
 */
#include "Commands.hpp"

#include "Injection.hpp"
#include "Strict.hpp"
#include "Text.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>

namespace QuillhavenSim {

namespace {

using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

std::string Name(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

// xmlNodeGetContent returns the text of the node and all its descendants in a buffer the caller
// must free; it is copied first, and a null result becomes the empty string.
std::string Content(const xmlNode* node)
{
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

// Returns the first element child with exactly this name, skipping text and comment nodes, so a
// duplicate parameter is ignored; a null parent yields null, which lets Param work when the
// request has no PARAM.
const xmlNode* Child(const xmlNode* parent, const std::string& name)
{
    if (!parent) return nullptr;
    for (const xmlNode* n = parent->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && Name(n) == name) return n;
    return nullptr;
}

// The parsed command: its name and its PARAM element.
struct Parsed {
    std::string command;
    // Null when the request had no PARAM element.
    const xmlNode* param = nullptr;

    // A missing parameter gives nullopt while an empty one gives "", so handlers can tell the two
    // apart.
    std::optional<std::string> Param(const std::string& name) const
    {
        const xmlNode* node = Child(param, name);
        if (!node) return std::nullopt;
        return Content(node);
    }

    // Lists every element child in document order, duplicates included, for the strict parameter
    // check; it is empty without PARAM.
    std::vector<std::string> ParamNames() const
    {
        std::vector<std::string> names;
        for (const xmlNode* n = param ? param->children : nullptr; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE) names.push_back(Name(n));
        return names;
    }
};

std::string Element(const std::string& name, const std::string& value)
{
    // Only the value is escaped; every name passed here is a fixed element name.
    return "<" + name + ">" + Text::XmlEscape(value) + "</" + name + ">";
}

Reply MachineSettings(const State& state)
{
    return CommandAnswer("GETMACHINESETTINGS", "SUCCESS",
                         Element("MACHINENAME", state.machineName) +
                             Element("SECURITYPOLICY", std::to_string(state.securityPolicy)) +
                             Element("GUESTLOGIN", state.guestLogin ? "1" : "0"));
}

// Users come in the iteration order of state.accounts, after a COUNT equal to the number of
// accounts.
Reply UserList(const State& state)
{
    std::string users;
    for (const auto& [id, account] : state.accounts)
        users += "<USER>" + Element("DISPLAYNAME", account.displayName) + Element("USERNAME", id) + "</USER>";
    // The users close the answer: readers take every sibling after the first USER as a user.
    return CommandAnswer("GETUSERLIST", "SUCCESS", Element("COUNT", std::to_string(state.accounts.size())) + users);
}

Reply UserInfo(const State& state, const Parsed& parsed)
{
    auto user = parsed.Param("USERNAME");
    if (!user) return CommandAnswer(parsed.command, "FAIL_INVALID_PARAMETER");
    auto it = state.accounts.find(*user);
    if (it == state.accounts.end()) return CommandAnswer(parsed.command, "FAIL_NO_SUCH_USER");
    return CommandAnswer(parsed.command, "SUCCESS", Element("DISPLAYNAME", it->second.displayName));
}

Reply Authenticate(const State& state, const Parsed& parsed)
{
    // The user is checked to exist before the password, so an unknown name gives FAIL_NO_SUCH_USER
    // rather than FAIL_AUTHENTICATE.
    auto user = parsed.Param("USER_NAME");
    auto password = parsed.Param("PASSWORD");
    if (!user || !password) return CommandAnswer(parsed.command, "FAIL_INVALID_PARAMETER");
    if (!state.accounts.count(*user)) return CommandAnswer(parsed.command, "FAIL_NO_SUCH_USER");
    return CommandAnswer(parsed.command, state.Authentic(*user, *password) ? "SUCCESS" : "FAIL_AUTHENTICATE");
}

// Takes one to five decimal digits in 1..65535: "8080" and "08080" both give 8080, while "0",
// "65536", "+80" and "" are refused.
std::optional<int> Port(const std::string& text)
{
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

Reply Subscribe(State& state, const Parsed& parsed, const Request& request)
{
    auto user = parsed.Param("USERNAME");
    auto password = parsed.Param("PASSWORD");
    auto portText = parsed.Param("LISTENPORT");
    if (!user || !password || !portText) return CommandAnswer(parsed.command, "FAIL_INVALID_PARAMETER");
    if (!state.accounts.count(*user)) return CommandAnswer(parsed.command, "FAIL_NO_SUCH_USER");
    // The checks run in a fixed order, missing parameters, unknown user, wrong password, bad port,
    // and the first failure decides the RESULT.
    if (!state.Authentic(*user, *password)) return CommandAnswer(parsed.command, "FAIL_AUTHENTICATE");
    auto port = Port(*portText);
    // Signals only ever go back to the subscriber's own loopback address.
    if (!port || !request.peerIsLoopback) return CommandAnswer(parsed.command, "FAIL_LISTENPORT_UNREACHABLE");
    // One expiry is computed and shared by every renewal and any new entry.
    const auto expires = std::chrono::steady_clock::now() + state.subscriptionLifetime;
    bool renewed = false;
    // A subscription is the same only with the same user, peer address and port; the loop does not
    // stop at the first match, so every such entry is renewed.
    for (Subscription& s : state.subscriptions) {
        if (s.user == *user && s.address == request.peer && s.listenPort == *port) {
            s.expires = expires;
            renewed = true;
        }
    }
    if (!renewed) state.subscriptions.push_back({*user, request.peer, *port, expires});
    Feed& feed = state.feeds[*user];  // the feed exists from the first subscription on
    // The build date is set only the first time, so later subscriptions of the same user keep it.
    if (feed.lastBuildDate.empty()) feed.lastBuildDate = Text::Rfc822(std::time(nullptr));
    return CommandAnswer(parsed.command, "SUCCESS",
                         Element("FEEDRSS", FeedPath(*user)) + Element("FEEDATOM", FeedPath(*user) + "?atom=1"));
}

Reply Unsubscribe(State& state, const Parsed& parsed, const Request& request)
{
    auto user = parsed.Param("USERNAME");
    if (!user) return CommandAnswer(parsed.command, "FAIL_INVALID_PARAMETER");
    if (!state.accounts.count(*user)) return CommandAnswer(parsed.command, "FAIL_NO_SUCH_USER");
    auto& subs = state.subscriptions;
    const auto before = subs.size();
    // Removes every subscription of this user from the requesting address, whatever its port; with
    // none removed the answer is FAIL_NO_FEED_REGISTERED.
    std::erase_if(subs, [&](const Subscription& s) { return s.user == *user && s.address == request.peer; });
    if (subs.size() == before) return CommandAnswer(parsed.command, "FAIL_NO_FEED_REGISTERED");
    return CommandAnswer(parsed.command, "SUCCESS");
}

}  // namespace

// more is inserted unescaped, so callers build it with Element; command and result are also kept
// on the Reply itself.
Reply CommandAnswer(const std::string& command, const std::string& result, const std::string& more)
{
    Reply reply;
    reply.contentType = XmlContentType();
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RESPONSE>" + Element("COMMAND", command) +
                 Element("RESULT", result) + more + "</RESPONSE>\n";
    reply.command = command;
    reply.result = result;
    return reply;
}

Reply HandleCommand(State& state, const Request& request)
{
    // Requests other than POST and bodies that do not parse get a plain-text HTTP error rather
    // than an XML RESPONSE.
    if (request.method != "POST") return TextReply(405, "XML commands are posted");
    // No network access and no entity expansion for what clients send.
    XmlDocument doc(xmlReadMemory(request.body.data(), static_cast<int>(request.body.size()), "request.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                 &xmlFreeDoc);
    if (!doc) return TextReply(400, "the request is not XML");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // Without a command to echo, these answers carry an empty COMMAND.
    if (!root || Name(root) != "REQUEST") return CommandAnswer("", "FAIL_INVALID_REQUEST");
    const xmlNode* commandNode = Child(root, "COMMAND");
    if (!commandNode) return CommandAnswer("", "FAIL_INVALID_REQUEST");
    Parsed parsed{Content(commandNode), Child(root, "PARAM")};

    const std::string& c = parsed.command;
    // An injected result is looked up before the strict check and dispatch, so it can answer any
    // command name, unknown ones included.
    if (auto injected = TakeInjectedResult(state, c)) return CommandAnswer(c, *injected);
    // In strict mode, any problem reported for the parameter names fails the command before its
    // handler runs.
    if (state.strict && !Strict::CheckCommandParams(c, parsed.ParamNames()).empty())
        return CommandAnswer(c, "FAIL_INVALID_PARAMETER");
    if (c == "GETMACHINESETTINGS") return MachineSettings(state);
    if (c == "GETUSERLIST") return UserList(state);
    if (c == "GETUSERINFO") return UserInfo(state, parsed);
    if (c == "AUTHENTICATE") return Authenticate(state, parsed);
    if (c == "SUBSCRIBETOFEED") return Subscribe(state, parsed, request);
    if (c == "UNSUBSCRIBETOFEED") return Unsubscribe(state, parsed, request);
    return CommandAnswer(c, "FAIL_UNKNOWN_COMMAND");
}

}  // namespace QuillhavenSim
