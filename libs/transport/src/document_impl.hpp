#pragma once
// The inside of a document, shared by the document, query and connection parts.

#include "transport/transport.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace transport {

struct Document {
    std::vector<std::string> tags;                  // names as given in the tag table
    std::unordered_map<std::string, int> idByName;  // upper-case name -> id
    xmlDocPtr doc = nullptr;
    xmlNodePtr open = nullptr;  // innermost open element while building
    xmlNodePtr lastFound = nullptr;
    std::vector<std::pair<std::string, std::string>> params;
    std::string queryText;
    int lastError = 0;
    bool hasProtected = false;  // a value is marked protected: wiped before it is freed

    // Kept between fragments: making a parser costs more than parsing a short one.
    xmlParserCtxtPtr htmlParser = nullptr;

    ~Document();
    void Reset();
    int IdOf(const xmlChar* name) const;
};

namespace detail {
/// Makes libxml2 ready for use from several threads (once per process).
void InitXml();
}  // namespace detail

}  // namespace transport
