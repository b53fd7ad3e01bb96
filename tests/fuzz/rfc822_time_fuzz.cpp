// The RFC 822 time grammar of feed and notice dates.

#include "RSS/EventTime.hpp"

#include <ostrel/network/rfc822_date_parser.hpp>

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ostrel::network::rfc822_date_parser parser;
    // Only crashes count here: the parser's result is dropped, and EventTime may throw on bad
    // text, which is caught; comparing a time with itself drives both operators.
    parser.parse(text);
    try {
        const RSS::EventTime time(text);
        (void)time.ToDisplayText();
        (void)(time == time);
        (void)(time < time);
    } catch (const std::exception&) {
    }
    return 0;
}
