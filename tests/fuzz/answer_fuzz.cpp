// Machine answers read through the tag table: every search and every element access
// the server operations make.

#include "HTTP/XML.hpp"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HTTP::XML::Parser parser;
    if (!parser.Parse(HTTP::Bytes(data, data + size))) return 0;
    for (int id = 0; id < HTTP::TagCount; ++id) {
        const std::string name = HTTP::TagName(id);
        int found = 0;
        for (auto it = parser.FindFirst(name); !it.IsEnd() && found < 64; it = parser.FindNext(name), ++found) {
            const HTTP::XML::Node node = *it;
            (void)node.GetName();
            (void)node.GetAttributes();
            try {
                (void)node.GetString();
                (void)node.GetDecimal();
            } catch (const std::exception&) {
            }
            // The siblings after it, as the user list reads them.
            int siblings = 0;
            for (auto next = it; !next.IsEnd() && siblings < 64; ++next, ++siblings)
                (void)parser.FindPath(next, HTTP::XML::Path(std::vector<std::string>{"DISPLAYNAME", "USERNAME"}));
        }
    }
    return 0;
}
