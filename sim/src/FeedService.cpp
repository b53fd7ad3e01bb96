/*
 * Serves each user's feed under "/rss/" and writes it as RSS 2.0 XML. HandleFeed decodes the user
 * from the path and checks credentials. It then answers with an injected RESULT if one is queued
 * for "RSS", with a refusal if the peer has no subscription, or with the rendered feed. RenderFeed
 * writes the channel from the account and the machine name, and RenderItem writes each item,
 * taking the description, notice date form and element order from the field-text switches in
 * State. With shiftJisFeed set, the declaration, content type and bytes all switch to Shift_JIS
 * together.
 */
#include "FeedService.hpp"

#include "Commands.hpp"
#include "Credentials.hpp"
#include "FieldText.hpp"
#include "Injection.hpp"
#include "Text.hpp"

#include <cstdio>

namespace QuillhavenSim {

namespace {

const std::string prefix = "/rss/";

// Values are escaped but names are not; every name passed here is a fixed literal.
std::string Element(const std::string& name, const std::string& value)
{
    return "<" + name + ">" + Text::XmlEscape(value) + "</" + name + ">";
}

std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + Text::XmlEscape(value) + "\"";
}

// "Tue, 10 Jun 2008 04:00:05 GMT" as "2008/06/10 04:00:05".
std::string LocalDate(const std::string& rfc822)
{
    // Month names sit three characters apart, so a name's position divided by three gives its
    // index. Example: "Jun" is found at 15, and 15 / 3 + 1 gives month 6.
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char weekday[8] = {}, month[8] = {}, time[16] = {};
    int day = 0, year = 0;
    // Text that does not read as weekday, day, month, year and time is returned unchanged.
    if (std::sscanf(rfc822.c_str(), "%7s %d %7s %d %15s", weekday, &day, month, &year, time) != 5) return rfc822;
    const auto at = months.find(month);
    // A match off a three-character boundary, such as "anF" spanning Jan and Feb, is not a month
    // name.
    if (at == std::string::npos || at % 3 != 0) return rfc822;
    char out[40];
    std::snprintf(out, sizeof out, "%04d/%02d/%02d %s", year, static_cast<int>(at / 3 + 1), day, time);
    return out;
}

std::string RenderItem(const FieldText& text, const FeedItem& item)
{
    std::string out = "<item>";
    out += Element("title", item.title);
    // The description is escaped as text, so any HTML from RenderDescription reaches the reader as
    // character data, not as markup.
    out += "<description" + Attr("view", item.descriptionView) + Attr("type", item.descriptionType) + ">" +
           Text::XmlEscape(RenderDescription(text, item)) + "</description>";
    out += "<category" + Attr("id", item.categoryId) + Attr("type", item.categoryType) +
           Attr("notice", item.categoryNotice) + ">" + Text::XmlEscape(item.category) + "</category>";
    // Items without a voice get no enclosure.
    if (!item.enclosureUrl.empty())
        out += "<enclosure" + Attr("url", item.enclosureUrl) + Attr("type", "audio/wav") +
               Attr("length", item.enclosureLength) + "/>";
    out += Element("guid", item.guid);
    out += Element("pubDate", item.pubDate);
    // Only notices carry these elements. The notify date is rewritten as local text when
    // localNoticeDates is set and kept as RFC 822 otherwise.
    if (item.notice) {
        out += Element("notify", item.notify) + Element("content", item.content) + Element("status", item.status) +
               Element("notifyid", item.notifyId) +
               Element("notifydate", text.localNoticeDates ? LocalDate(item.notifyDate) : item.notifyDate);
    }
    return out + "</item>";
}

}  // namespace

bool IsFeedPath(const std::string& path)
{
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::string RenderFeed(const State& state, const std::string& user, const Feed& feed)
{
    auto account = state.accounts.find(user);
    // Users without an account are titled by their id.
    const std::string who = account != state.accounts.end() ? account->second.displayName : user;
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"") + (state.shiftJisFeed ? "Shift_JIS" : "UTF-8") +
                      "\"?>\n<rss version=\"2.0\"><channel>";
    out += Element("title", state.machineName + " - " + who);
    out += Element("link", state.BaseUrl() + "/norvane?NVF=9&UN=" + Text::PercentEncode(user));
    out += Element("description", "Quillhaven");
    out += Element("language", "ja");
    out += Element("generator", "Quillhaven");
    // With trailing channel elements, lastBuildDate moves after the items and ttl is added;
    // without them, ttl is not written at all.
    const bool trailing = state.fieldText.trailingChannelElements;
    if (!trailing) out += Element("lastBuildDate", feed.lastBuildDate);
    // Items come last, unless the channel elements after them are asked for.
    for (const FeedItem& item : feed.items) {
        out += '\n';
        out += RenderItem(state.fieldText, item);
    }
    if (trailing) out += '\n' + Element("lastBuildDate", feed.lastBuildDate) + Element("ttl", "5");
    out += "\n</channel></rss>\n";
    return state.shiftJisFeed ? Text::ToShiftJis(out) : out;
}

Reply HandleFeed(State& state, const Request& request, const std::string& path)
{
    if (request.method != "GET") return TextReply(405, "feeds are read with GET");
    // The user is the percent-decoded rest of the path after the prefix.
    const std::string user = Text::PercentDecode(path.substr(prefix.size()));
    std::string who;
    if (auto refusal = RefuseUnlessAuthorized(state, request, user, who)) {
        refusal->user = who;
        return *refusal;
    }
    // Checked only after the credentials pass, so an unauthorized reader never gets an injected
    // answer. An answer queued under "*" is not used for feeds.
    auto injected = TakeInjectedResult(state, "RSS");
    if (injected) {
        Reply reply = CommandAnswer("", *injected);
        reply.user = who;
        return reply;
    }
    // The reply kind follows feedRefusal: 401, 404, or, for any other value, a command answer
    // carrying FAIL_NO_FEED_REGISTERED.
    if (state.refuseEveryFeedRead || !state.Subscribed(user, request.peer)) {
        Reply reply = state.feedRefusal == FeedRefusal::Unauthorized ? TextReply(401, "no subscription")
                      : state.feedRefusal == FeedRefusal::NotFound   ? TextReply(404, "no subscription")
                                                                     : CommandAnswer("", "FAIL_NO_FEED_REGISTERED");
        reply.user = who;
        return reply;
    }
    Reply reply;
    reply.user = who;
    reply.contentType = state.shiftJisFeed ? "text/xml; charset=Shift_JIS" : XmlContentType();
    reply.body = RenderFeed(state, user, state.feeds[user]);
    return reply;
}

}  // namespace QuillhavenSim
