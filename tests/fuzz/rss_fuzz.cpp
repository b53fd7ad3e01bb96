// Feed answers: the channel, every item, its description fragment and the event it
// becomes. The input is taken both as a whole feed and as one description.

#include "HTTP/XML.hpp"
#include "MonitoredEntry/EventProperty.hpp"
#include "QH/RSSAnalysis.hpp"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)QH::AnalyzeDescription(text);

    HTTP::XML::Parser parser;
    if (!parser.Parse(HTTP::Bytes(data, data + size))) return 0;
    try {
        const auto feed = QH::AnalyzeRSSFeed()(parser);
        (void)feed->IsValid();
        for (const RSS::Item& item : feed->GetItemList()) {
            (void)QH::IsDetailList(item);
            try {
                (void)QH::ToEventProperty(item);
            } catch (const std::exception&) {
            }
        }
        (void)QH::ItemsAfter(*feed, *feed);
    } catch (const std::exception&) {
    }
    return 0;
}
