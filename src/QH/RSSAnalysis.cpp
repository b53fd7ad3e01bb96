/*
 * Turns the parsed XML of a user's RSS feed into an RSS::RSSFeed and its items into monitor
 * events. AnalyzeRSSFeed reads the channel's title, link and build date, then hands each ITEM to
 * AnalyzeItem through AnalyzeOrReport, which keeps the items that become usable and passes the
 * rest to a caller's list or to ReportLeftOutItem. One scratch parser serves the descriptions of
 * all items of a feed. Between two reads, ItemsAfter and IsSameItem find where the new items
 * begin, and ToEventProperty turns each item into an EventProperty.
 */
#include "QH/RSSAnalysis.hpp"

#include "MonitoredEntry/EventProperty.hpp"
#include "QH/Error.hpp"
#include "QH/ItemReport.hpp"
#include "RSS/EventTime.hpp"
#include "Utility/Text.hpp"

#include <ostrel/exception.hpp>
#include <transport/transport.hpp>

#include <algorithm>
#include <array>
#include <optional>

using HTTP::XML::Node;
using HTTP::XML::Parser;
using HTTP::XML::Path;

namespace QH {

namespace {

// An absent attribute reads as an empty string, so callers cannot tell it from an empty one.
std::string Attribute(const std::map<std::string, std::string>& attributes, const std::string& name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

// Lets a missing element stand for one with no attributes, so every attribute read from it is
// empty.
std::map<std::string, std::string> AttributesOf(const Parser::Iterator& element)
{
    return element.IsEnd() ? std::map<std::string, std::string>() : (*element).GetAttributes();
}

// What can be read of an item that cannot become an event: its children's names and
// texts, shortened.
std::string Readable(const Parser::Iterator& item)
{
    // Children are listed as name="text", separated by spaces; a nameless child shows as "?", and
    // one without text shows its name alone.
    std::string text;
    for (Parser::Iterator child(transport::Child(item.Element(), 0)); !child.IsEnd(); ++child) {
        const std::string name = (*child).GetName();
        auto value = transport::Text(child.Element());
        if (!text.empty()) text += ' ';
        text += name.empty() ? std::string("?") : name;
        if (value) text += "=\"" + *value + "\"";
    }
    std::size_t limit = 300;
    // A longer text is cut at 300 bytes; when byte 300 is a UTF-8 continuation byte, the cut moves
    // back to the start of that character, then "..." is added.
    if (text.size() > limit) {
        // Cut between characters, not inside one.
        while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
        text = text.substr(0, limit) + "...";
    }
    return text.empty() ? std::string("(empty item)") : text;
}

// Checks the four elements that AnalyzeItem requires: an item lacking GUID and PUBDATE gives
// "GUID, PUBDATE", reported as "no GUID, PUBDATE".
std::string MissingChildren(const Parser& parser, const Parser::Iterator& item)
{
    std::string missing;
    for (const char* name : {"TITLE", "CATEGORY", "GUID", "PUBDATE"}) {
        if (parser.FindPath(item, Path(name)).IsEnd()) missing += std::string(missing.empty() ? "" : ", ") + name;
    }
    return missing;
}

// The item, or nothing when it cannot become an event; then it goes to `leftOut`, or
// is reported without one.
std::optional<RSS::Item> AnalyzeOrReport(const AnalyzeItem& analyze, const Parser& parser,
                                         const Parser::Iterator& element, LeftOutItems* leftOut)
{
    // An item is kept only when it is analysed without an error and its dates pass IsValidText.
    // Exceptions other than the two caught here leave the whole feed.
    std::string why;
    try {
        RSS::Item item = analyze(element);
        // The notice date is checked only when it differs from the publication date, which has
        // already passed.
        if (!RSS::EventTime::IsValidText(item.pub))
            why = "publication date is not a time";
        else if (item.notifydate != item.pub && !RSS::EventTime::IsValidText(item.notifydate))
            why = "notice date is not a time";
        else
            return item;
    } catch (const InvalidRSSFeed&) {
        // An empty list means the missing element is one outside these four.
        const std::string missing = MissingChildren(parser, element);
        why = missing.empty() ? "a required element is missing" : "no " + missing;
    } catch (const HTTP::Error&) {
        why = "an element holds no readable text";
    }
    // Either way the item is dropped from the feed: it goes to the caller's list when given, or to
    // standard error.
    LeftOutItem item{why, Readable(element)};
    if (leftOut)
        leftOut->push_back(std::move(item));
    else
        ReportLeftOutItem(item);
    return std::nullopt;
}

}  // namespace

// A feed without CHANNEL, or without a channel TITLE, LINK or LASTBUILDDATE, raises
// InvalidRSSFeed; an invalid item drops only that item.
std::unique_ptr<RSS::RSSFeed> AnalyzeRSSFeed::operator()(const Parser& parser) const
{
    const Parser::Iterator channel = parser.FindFirst("CHANNEL");
    if (channel.IsEnd()) OSTREL_THROW(InvalidRSSFeed());
    // Finds each element below the channel and raises InvalidRSSFeed when it is missing.
    auto text = [&](const char* name) { return (*AnalyzeItem::Pimpl::Find(parser, channel, Path(name))).GetString(); };

    auto feed = std::make_unique<RSS::RSSFeed>();
    feed->SetTitle(text("TITLE"));
    feed->SetLink(text("LINK"));
    feed->SetDate(text("LASTBUILDDATE"));
    if (!feed->IsValid()) OSTREL_THROW(InvalidRSSFeed());

    // One scratch parser for the descriptions of every item, and it lives only for this feed.
    Parser fragments;
    const AnalyzeItem analyze(fragments);
    const int itemId = HTTP::TagId("ITEM");
    RSS::RSSFeed::ItemList& items = feed->GetItemList();
    // The loop starts at the first ITEM and steps through its later siblings, whatever their tags.
    for (Parser::Iterator item = parser.FindPath(channel, Path("ITEM")); !item.IsEnd(); ++item) {
        // Channel elements written after the items (lastBuildDate, ttl, ...) are no items.
        if (transport::TagId(item.Element()) != itemId) continue;
        if (auto analysed = AnalyzeOrReport(analyze, parser, item, leftOut)) items.push_back(std::move(*analysed));
    }
    return feed;
}

Parser::Iterator AnalyzeItem::Pimpl::Find(const Parser& parser, const Parser::Iterator& item, const Path& path)
{
    Parser::Iterator found = parser.FindPath(item, path);
    if (found.IsEnd()) OSTREL_THROW(InvalidRSSFeed());
    return found;
}

RSS::Item AnalyzeItem::operator()(const Parser::Iterator& element) const
{
    // One pass over the item's children finds the first child of every name, so that
    // an item costs one step per child whatever it holds.
    std::array<Parser::Iterator, HTTP::TagCount + 1> first;
    // Indexed by tag id, so a repeated element keeps its first occurrence: an item with two TITLEs
    // uses the first.
    for (Parser::Iterator child(transport::Child(element.Element(), 0)); !child.IsEnd(); ++child) {
        Parser::Iterator& slot = first[transport::TagId(child.Element())];
        if (slot.IsEnd()) slot = child;
    }
    // Lookups by name cost one index into the array; a missing element gives an iterator at its
    // end.
    auto find = [&](const char* name) -> const Parser::Iterator& { return first[HTTP::TagId(name)]; };
    auto required = [&](const char* name) {
        const Parser::Iterator& found = find(name);
        if (found.IsEnd()) OSTREL_THROW(InvalidRSSFeed());
        return (*found).GetString();
    };

    RSS::Item item;
    item.title = required("TITLE");

    // A missing description reads as an empty one. Markup written into it unescaped
    // is read as the fragment it stands for.
    const Parser::Iterator& description = find("DESCRIPTION");
    // A description with child elements is read as its inner markup; one with only text is read as
    // its string.
    if (!description.IsEnd()) {
        const std::string fragment = transport::ChildCount(description.Element()) > 0
                                         ? transport::InnerMarkup(description.Element())
                                         : (*description).GetString();
        // With a scratch parser set, descriptions reuse it; otherwise each parse gets a fresh one.
        item.description = fragments ? AnalyzeDescription(fragment, *fragments) : AnalyzeDescription(fragment);
    }
    // When there is no description, view and type both read as empty.
    const auto descriptionAttributes = AttributesOf(description);
    item.descriptionview = Attribute(descriptionAttributes, "view");
    item.descriptiontype = Attribute(descriptionAttributes, "type");

    item.category = required("CATEGORY");
    const auto categoryAttributes = AttributesOf(find("CATEGORY"));
    item.categoryid = Attribute(categoryAttributes, "id");
    item.categorytype = Attribute(categoryAttributes, "type");
    item.categorynotice = Attribute(categoryAttributes, "notice");

    // Without an enclosure, its address, type and length are empty, and ToEventProperty then sees
    // no voice message.
    const auto enclosure = AttributesOf(find("ENCLOSURE"));
    item.enclosure = Attribute(enclosure, "url");
    item.enclosuretype = Attribute(enclosure, "type");
    item.enclosurelength = Attribute(enclosure, "length");

    item.guid = required("GUID");
    item.pub = required("PUBDATE");

    // The notice texts count only as a group of five.
    const char* const group[] = {"NOTIFY", "CONTENT", "STATUS", "NOTIFYID", "NOTIFYDATE"};
    // All five must be present: with only four, none of them is read and the defaults below are
    // used.
    if (std::all_of(std::begin(group), std::end(group), [&](const char* name) { return !find(name).IsEnd(); })) {
        item.notify = required("NOTIFY");
        item.content = required("CONTENT");
        item.status = required("STATUS");
        item.notifyid = required("NOTIFYID");
        item.notifydate = required("NOTIFYDATE");
        // An empty NOTIFYDATE falls back to the publication date.
        if (item.notifydate.empty()) item.notifydate = item.pub;
    } else {
        // These defaults mark an item without a notice; IsSameItem treats it as a non-notice
        // because notify is not "1".
        item.notify = "-1";
        item.content.clear();
        item.status = "-1";
        item.notifyid = "0";
        item.notifydate = item.pub;
    }
    return item;
}

// Uses a parser of its own, for callers without a scratch parser.
std::string AnalyzeDescription(const std::string& fragment)
{
    Parser scratch;
    return AnalyzeDescription(fragment, scratch);
}

std::string AnalyzeDescription(const std::string& fragment, Parser& scratch)
{
    // Markup that fails to parse gives an empty text.
    if (!scratch.ParseHtml(fragment)) return {};
    const Parser::Iterator link = scratch.FindFirst("A");
    // The first link wins: its href is the whole result, and any table is ignored.
    if (!link.IsEnd()) return Attribute((*link).GetAttributes(), "href");
    // A cell's text includes that of the markup inside it (<td><b>x</b></td> gives x).
    std::string lines;
    // Each cell adds its inner text and a newline, so "<td>a</td><td>b</td>" gives "a\nb\n"; no
    // cell gives an empty text.
    for (Parser::Iterator cell = scratch.FindFirst("TD"); !cell.IsEnd(); cell = scratch.FindNext("TD")) {
        lines += (*cell).GetInnerText();
        lines += '\n';
    }
    return lines;
}

bool IsSameItem(const RSS::Item& remembered, const RSS::Item& item)
{
    // Notices are told apart by publication time, all other items by guid.
    const bool notice = item.notify == "1";
    // A notice published in the same second as a scan is a new item, not the scan: the
    // two kinds are never one item, whatever their times or guids.
    if (notice != (remembered.notify == "1")) return false;
    return notice ? remembered.pub == item.pub : remembered.guid == item.guid;
}

// Walks the current list from its end back to the previous feed's last item and returns the place
// after it. With previous [X] and current [A, X, B, C] the result points at B.
RSS::RSSFeed::ItemList::const_iterator ItemsAfter(const RSS::RSSFeed& previous, const RSS::RSSFeed& current)
{
    const auto& items = current.GetItemList();
    // With nothing remembered, every current item is new.
    if (previous.GetItemList().empty()) return items.begin();
    const RSS::Item& last = previous.GetItemList().back();
    for (auto it = items.end(); it != items.begin();) {
        --it;
        if (IsSameItem(last, *it)) return it + 1;
    }
    // When the last remembered item is gone, every current item counts as new.
    return items.begin();
}

// Both the category type and the description view must be "1".
bool IsDetailList(const RSS::Item& item) { return item.categorytype == "1" && item.descriptionview == "1"; }

MonitoredEntry::EventProperty ToEventProperty(const RSS::Item& item)
{
    using Text::Widen;
    using Optional = MonitoredEntry::EventProperty::OptionalText;
    // The description fills either the document slot or the detail-list slot, never both; the guid
    // is passed only with a document.
    const bool detailList = IsDetailList(item);
    const bool document = !detailList && !item.description.empty();
    // Only an enclosure of type "audio/wav" with an address counts as a voice message.
    const bool voice = item.enclosuretype == "audio/wav" && !item.enclosure.empty();
    return MonitoredEntry::EventProperty(
        Widen(item.category), Widen(item.categoryid), item.categorytype, Widen(item.categorynotice), Widen(item.title),
        document ? Optional(Widen(item.description)) : Optional(), voice ? Optional(Widen(item.enclosure)) : Optional(),
        detailList ? Optional(Widen(item.description)) : Optional(), item.descriptionview,
        document ? Optional(Widen(item.guid)) : Optional(), Optional(Widen(item.notify)), Optional(Widen(item.content)),
        Optional(Widen(item.status)), Optional(Widen(item.notifyid)), RSS::EventTime(item.notifydate),
        RSS::EventTime(item.pub));
}

}  // namespace QH
