#pragma once
// Turning a machine's feed answer into RSS::RSSFeed and its items into events.

#include "HTTP/XML.hpp"
#include "QH/ItemReport.hpp"
#include "RSS/Item.hpp"
#include "RSS/RSSFeed.hpp"

#include <memory>

namespace MonitoredEntry {
class EventProperty;
}

namespace QH {

/// The feed of a parsed answer; throws QH::InvalidRSSFeed when the channel is not
/// usable. An item that cannot become an event (a required child missing, a text that
/// cannot be read, a time that is not one) is left out and handed to `leftOut`, or
/// reported on standard error without one; the other items stay. Only ITEM elements
/// of the channel are items.
class AnalyzeRSSFeed {
public:
    explicit AnalyzeRSSFeed(LeftOutItems* leftOut = nullptr) : leftOut(leftOut) {}
    std::unique_ptr<RSS::RSSFeed> operator()(const HTTP::XML::Parser& parser) const;

private:
    LeftOutItems* leftOut;
};

/// One item element; throws QH::InvalidRSSFeed when a required child is missing.
class AnalyzeItem {
public:
    AnalyzeItem() = default;
    /// `fragments` parses the descriptions; one parser serves all items of a feed.
    explicit AnalyzeItem(HTTP::XML::Parser& fragments) : fragments(&fragments) {}
    RSS::Item operator()(const HTTP::XML::Parser::Iterator& item) const;

    struct Pimpl {
        /// The child of that name, or QH::InvalidRSSFeed.
        static HTTP::XML::Parser::Iterator Find(const HTTP::XML::Parser& parser,
                                                const HTTP::XML::Parser::Iterator& item, const HTTP::XML::Path& path);
    };

private:
    HTTP::XML::Parser* fragments = nullptr;
};

/// The text of an item's description, an HTML fragment (tag soup too): the first
/// link's address, or the table cells' texts each followed by a line feed, or empty.
std::string AnalyzeDescription(const std::string& fragment);
/// The same, parsing into `scratch`.
std::string AnalyzeDescription(const std::string& fragment, HTTP::XML::Parser& scratch);

/// A remembered item and an item of a new reading are the same item: two notices
/// (notify "1") with equal publication dates, or two other items with equal guids. A
/// notice and another item are never the same.
bool IsSameItem(const RSS::Item& remembered, const RSS::Item& item);

/// Position in `current`'s items of the first item after the last item of `previous`
/// (the start when that item is not found, or `previous` has no items).
RSS::RSSFeed::ItemList::const_iterator ItemsAfter(const RSS::RSSFeed& previous, const RSS::RSSFeed& current);

/// True when the item's description holds detail lines rather than a thumbnail address.
bool IsDetailList(const RSS::Item& item);

/// The event an item stands for. Throws RSS::InvalidTimeString for an unreadable
/// notification or publication date.
MonitoredEntry::EventProperty ToEventProperty(const RSS::Item& item);

}  // namespace QH
