// XML documents over libxml2: building requests, parsing answers, searching them.

#include "document_impl.hpp"
#include "japanese.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace transport {

namespace {

// Per-node bookkeeping lives in the node's private pointer: the low bits hold the
// tag id + 1 once it is known, one bit the protect mark.
constexpr std::uintptr_t kIdMask = 0xFFFF;
// Wraps libxml2 trees in a Document that maps the names of a caller-supplied tag table to integer
// ids, and hands out Element pointers that are the xmlNode pointers themselves. Requests are built
// top-down: OpenElement moves an `open` cursor down, value elements are added under it, and
// CloseElement moves it back up; SerializeRequest then writes the tree by hand. Answers come in
// through ParseXml or ParseHtml, which first Reset the document and so wipe any protected text.
// They are then searched by tag id, with FindFirst and FindNext sharing the `lastFound` cursor.
// Each node's `_private` word caches its tag id and carries the protect bit that serialization,
// dumping and wiping consult.
constexpr std::uintptr_t kProtectedBit = 0x10000;

// The pointer is used as a plain integer. Low bits equal to zero mean the tag id has not been
// resolved yet.
std::uintptr_t Bits(const xmlNode* node) { return reinterpret_cast<std::uintptr_t>(node->_private); }
void SetBits(xmlNode* node, std::uintptr_t bits) { node->_private = reinterpret_cast<void*>(bits); }

// An Element is never a separate object: it is the xmlNode reinterpreted, so conversion either way
// costs nothing.
xmlNodePtr AsNode(const Element* element) { return reinterpret_cast<xmlNodePtr>(const_cast<Element*>(element)); }
Element* AsElement(xmlNodePtr node) { return reinterpret_cast<Element*>(node); }

// Folds ASCII letters only, so table lookups ignore case just for a-z. Other bytes pass through
// unchanged.
std::string Upper(const char* text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// Reaches the owning Document through doc->_private, which NewElement and Adopt set. A node
// without a doc gives null.
Document* Owner(const xmlNode* node) { return node->doc ? static_cast<Document*>(node->doc->_private) : nullptr; }

// Returns false so that callers can write `return Fail(...)`.
bool Fail(Document* document, int code)
{
    document->lastError = code;
    return false;
}

// Next element after `node` in document order (pre-order walk over elements).
xmlNodePtr NextInOrder(xmlNodePtr node)
{
    // Order of preference is first child, then next sibling, then the next sibling of the nearest
    // ancestor that has one. The climb stops once it reaches the non-element document node.
    // Example for A(B(C),D): C gives D, and D gives null.
    if (xmlNodePtr child = xmlFirstElementChild(node)) return child;
    while (node) {
        if (xmlNodePtr sibling = xmlNextElementSibling(node)) return sibling;
        node = node->parent;
        if (node && node->type != XML_ELEMENT_NODE) return nullptr;
    }
    return nullptr;
}

// The starting node itself is tested, and ids get cached by TagId along the way.
xmlNodePtr FindFrom(xmlNodePtr node, int tagId)
{
    for (; node; node = NextInOrder(node)) {
        if (TagId(AsElement(node)) == tagId) return node;
    }
    return nullptr;
}

bool ValidId(const Document* document, int tagId)
{
    return tagId >= 0 && static_cast<std::size_t>(tagId) < document->tags.size();
}

// Creates the xmlDoc lazily on the first element and links it back to this Document. The new node
// goes under the open element, else becomes the root; a second root is refused and freed.
xmlNodePtr NewElement(Document* document, int tagId)
{
    if (!document->doc) {
        document->doc = xmlNewDoc(BAD_CAST "1.0");
        if (!document->doc) return nullptr;
        document->doc->_private = document;
    }
    xmlNodePtr node = xmlNewDocNode(document->doc, nullptr, BAD_CAST document->tags[tagId].c_str(), nullptr);
    if (!node) return nullptr;
    // Stored as id + 1 so that zero keeps meaning "unknown". Tag 0 is stored as 1.
    SetBits(node, static_cast<std::uintptr_t>(tagId) + 1);
    if (document->open) {
        xmlAddChild(document->open, node);
    } else if (!xmlDocGetRootElement(document->doc)) {
        xmlDocSetRootElement(document->doc, node);
    } else {
        xmlFreeNode(node);  // a second root element
        return nullptr;
    }
    return node;
}

// Adds a leaf: the new element never becomes the open element.
Element* AddValueElement(Document* document, int tagId, const char* text)
{
    if (!ValidId(document, tagId) || !text) {
        Fail(document, EINVAL);
        return nullptr;
    }
    xmlNodePtr node = NewElement(document, tagId);
    if (!node) {
        // A null while a root already exists is reported as the second-root refusal (EINVAL).
        // Otherwise it is reported as an allocation failure.
        Fail(document, document->doc && xmlDocGetRootElement(document->doc) ? EINVAL : ENOMEM);
        return nullptr;
    }
    // Stored as a text node so that the value is escaped when written.
    xmlNodePtr textNode = xmlNewDocText(document->doc, BAD_CAST text);
    if (!textNode) {
        Fail(document, ENOMEM);
        return nullptr;
    }
    xmlAddChild(node, textNode);
    return AsElement(node);
}

// Overwrites the text of every protected element (a password) in place, before the
// tree's memory goes back to the allocator.
void WipeProtectedValues(xmlNodePtr node)
{
    // Walks a sibling chain and recurses only into unprotected elements. For a protected element,
    // the content of its direct children is zeroed, and explicit_bzero keeps that store from being
    // optimised away.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (Bits(node) & kProtectedBit) {
            for (xmlNodePtr child = node->children; child; child = child->next)
                if (child->content) ::explicit_bzero(child->content, static_cast<std::size_t>(xmlStrlen(child->content)));
        } else {
            WipeProtectedValues(node->children);
        }
    }
}

// Text as XML writes it inside an element.
void AppendEscaped(const xmlChar* text, std::string& out)
{
    // Quotes are left alone because only element content is written this way. A carriage return
    // becomes a character reference, since XML parsers normalise a literal CR to LF.
    for (const xmlChar* c = text; c && *c; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out += static_cast<char>(*c);
        }
    }
}

// The wire form of an element, written straight into `out`: no buffer of the XML
// library holds a copy of a protected value afterwards.
void WriteNode(const xmlNode* node, std::string& out)
{
    // Writes no attributes and skips comments and processing instructions. An element without
    // children becomes "<name/>".
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        AppendEscaped(node->content, out);
        return;
    }
    if (node->type != XML_ELEMENT_NODE) return;
    out += '<';
    out += reinterpret_cast<const char*>(node->name);
    if (!node->children) {
        out += "/>";
        return;
    }
    out += '>';
    for (const xmlNode* child = node->children; child; child = child->next) WriteNode(child, out);
    out += "</";
    out += reinterpret_cast<const char*>(node->name);
    out += '>';
}

// Gives an upper bound for WriteNode: at most 5 bytes per text byte ("&amp;", "&#13;"), and
// 2*name+5 per element for "<", ">", "</" and ">". Example: <a>x&</a> bounds to 7+10=17 against 13
// written.
std::size_t WrittenLength(const xmlNode* node)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return 5 * static_cast<std::size_t>(xmlStrlen(node->content));  // "&amp;" at most per byte
    if (node->type != XML_ELEMENT_NODE) return 0;
    std::size_t length = 2 * static_cast<std::size_t>(xmlStrlen(node->name)) + 5;
    for (const xmlNode* child = node->children; child; child = child->next) length += WrittenLength(child);
    return length;
}

// Produces a diagnostic rendering: it includes attributes, uses the library's escaping, always
// writes an end tag, and shows a protected element's whole content as eight asterisks.
void DumpNode(const xmlNode* node, std::string& out)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        xmlChar* escaped = xmlEncodeSpecialChars(node->doc, node->content);
        out += reinterpret_cast<const char*>(escaped);
        xmlFree(escaped);
        return;
    }
    if (node->type != XML_ELEMENT_NODE) return;
    out += '<';
    out += reinterpret_cast<const char*>(node->name);
    if (auto attributes = AttributeText(AsElement(const_cast<xmlNode*>(node)))) {
        out += ' ';
        out += *attributes;
    }
    out += '>';
    if (Bits(node) & kProtectedBit) {
        out += "********";
    } else {
        for (const xmlNode* child = node->children; child; child = child->next) DumpNode(child, out);
    }
    out += "</";
    out += reinterpret_cast<const char*>(node->name);
    out += '>';
}

// Answers never need entity declarations; refusing them keeps every expansion
// (and with it every "billion laughs" document) out.
void RefuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    // For xmlCtxtReadMemory, the SAX user data is the parser context itself. Parsing halts at the
    // first entity declaration.
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->errNo = XML_ERR_ENTITY_LOOP;
    xmlStopParser(parser);
}

// Checks for the UTF-16 big- or little-endian mark, or the UTF-8 mark.
bool HasByteOrderMark(const char* bytes, std::size_t length)
{
    if (length >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE')))
        return true;
    return length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
}

// The encoding named in the XML declaration ("" without one).
std::string DeclaredEncoding(const char* bytes, std::size_t length)
{
    if (length < 5 || std::memcmp(bytes, "<?xml", 5) != 0) return {};
    const std::size_t limit = std::min<std::size_t>(length, 256);
    const void* end = std::memchr(bytes, '>', limit);
    const std::string declaration(bytes, end ? static_cast<const char*>(end) - bytes : limit);
    std::size_t at = declaration.find("encoding");
    if (at == std::string::npos) return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string::npos) return {};
    const std::size_t close = declaration.find(declaration[at], at + 1);
    return close == std::string::npos ? std::string() : declaration.substr(at + 1, close - at - 1);
}

// Makes a parsed tree the document's; one without any element is refused.
bool Adopt(Document* document, xmlDocPtr doc, bool wellFormed)
{
    if (!wellFormed || !doc || !xmlDocGetRootElement(doc)) {
        if (doc) xmlFreeDoc(doc);
        return Fail(document, EBADMSG);
    }
    doc->_private = document;
    document->doc = doc;
    document->lastError = 0;
    return true;
}

}  // namespace

namespace detail {
// libxml2's global setup runs once per process, whichever entry point arrives first.
void InitXml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}
}  // namespace detail

// The HTML parser context is reused across ParseHtml calls and freed only here.
Document::~Document()
{
    Reset();
    if (htmlParser) xmlFreeParserCtxt(htmlParser);
}

// Wiping must come before xmlFreeDoc, which hands memory back uncleared. The cursors are dropped
// because they point into the freed tree. The tag table and lastError survive.
void Document::Reset()
{
    if (doc && hasProtected) WipeProtectedValues(xmlDocGetRootElement(doc));
    hasProtected = false;
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
    open = nullptr;
    lastFound = nullptr;
    params.clear();
    queryText.clear();
}

// An unknown name gets tags.size(), one past the table. That id matches no valid tag but can still
// be cached on the node.
int Document::IdOf(const xmlChar* name) const
{
    auto it = idByName.find(Upper(reinterpret_cast<const char*>(name)));
    return it == idByName.end() ? static_cast<int>(tags.size()) : it->second;
}

// The table ends at a null entry, and each name's id is its position. For names equal ignoring
// ASCII case, emplace keeps the first id. Failures go to errno because no Document exists yet to
// hold them.
Document* CreateDocument(const char* const* tagTable)
{
    if (!tagTable) {
        errno = EINVAL;
        return nullptr;
    }
    detail::InitXml();
    auto* document = new (std::nothrow) Document;
    if (!document) {
        errno = ENOMEM;
        return nullptr;
    }
    for (const char* const* name = tagTable; *name; ++name) {
        document->idByName.emplace(Upper(*name), static_cast<int>(document->tags.size()));
        document->tags.emplace_back(*name);
    }
    return document;
}

void DestroyDocument(Document* document) { delete document; }

void ClearDocument(Document* document)
{
    if (!document) return;
    document->Reset();
    document->lastError = 0;
}

// A null document reports EINVAL.
int LastError(const Document* document) { return document ? document->lastError : EINVAL; }

// The new element becomes the open one, so later elements nest inside it. Any NewElement failure,
// allocation included, is reported as EINVAL.
bool OpenElement(Document* document, int tagId)
{
    if (!document) return false;
    if (!ValidId(document, tagId)) return Fail(document, EINVAL);
    xmlNodePtr node = NewElement(document, tagId);
    if (!node) return Fail(document, EINVAL);
    document->open = node;
    return true;
}

// Closing the root leaves nothing open. A following OpenElement would then be refused as a second
// root.
bool CloseElement(Document* document)
{
    if (!document) return false;
    if (!document->open) return Fail(document, EINVAL);
    xmlNodePtr parent = document->open->parent;
    document->open = parent && parent->type == XML_ELEMENT_NODE ? parent : nullptr;
    return true;
}

Element* AddTextElement(Document* document, int tagId, const char* text)
{
    return document ? AddValueElement(document, tagId, text) : nullptr;
}

Element* AddDecimalElement(Document* document, int tagId, long value)
{
    return document ? AddValueElement(document, tagId, std::to_string(value).c_str()) : nullptr;
}

// Changes only the protect bit, keeping the cached id. Unmarking leaves the owner's hasProtected
// set; only Reset clears it.
void SetProtectMark(Element* element, int mark)
{
    if (!element) return;
    xmlNodePtr node = AsNode(element);
    SetBits(node, mark ? (Bits(node) | kProtectedBit) : (Bits(node) & ~kProtectedBit));
    if (mark) {
        if (Document* owner = Owner(node)) owner->hasProtected = true;
    }
}

// The declaration always says UTF-8 and the output ends with a newline. sizeof counts the
// declaration's NUL, and the +1 covers the newline, so WrittenLength's bound leaves room and the
// string never reallocates.
std::string SerializeRequest(const Document* document)
{
    if (!document || !document->doc) return {};
    static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const xmlNode* root = xmlDocGetRootElement(document->doc);
    std::string out;
    // Sized once: growing would leave copies of a protected value in freed memory.
    out.reserve(sizeof declaration + (root ? WrittenLength(root) : 0) + 1);
    out += declaration;
    if (root) WriteNode(root, out);
    out += '\n';
    return out;
}

std::string Dump(const Document* document)
{
    std::string out;
    if (!document || !document->doc) return out;
    if (xmlNodePtr root = xmlDocGetRootElement(document->doc)) DumpNode(root, out);
    return out;
}

// Reset comes first, so any failure below leaves an empty document. The INT_MAX check exists
// because libxml2 takes the length as int.
bool ParseXml(Document* document, const char* bytes, std::size_t length, const char* encodingHint)
{
    if (!document) return false;
    document->Reset();
    if (!bytes || length == 0) return Fail(document, EINVAL);
    if (length > MaxBodyBytes || length > static_cast<std::size_t>(INT_MAX)) return Fail(document, EFBIG);
    detail::InitXml();

    // The declaration names the encoding; without one (and without a byte-order mark)
    // the hint does. Japanese labels are decoded here, as the supersets machines write.
    const bool bom = HasByteOrderMark(bytes, length);
    // Precedence is byte-order mark, then declaration, then hint. A declared encoding is left for
    // libxml2 to read itself; only a hint is passed on as `encoding`.
    std::string label = bom ? std::string() : DeclaredEncoding(bytes, length);
    const bool declared = bom || !label.empty();
    if (!declared && encodingHint) label = encodingHint;
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const char* encoding = declared || label.empty() ? nullptr : label.c_str();
    std::optional<std::string> decoded;
    // Whether the label comes from the declaration or the hint, recognised Japanese text is
    // converted to UTF-8 first. IGNORE_ENC stops libxml2 from acting on a declaration that still
    // names the original encoding.
    if (const auto japanese = detail::JapaneseTextOf(label); japanese != detail::JapaneseText::None) {
        decoded = detail::DecodeJapanese(japanese, bytes, length);
        if (!decoded || decoded->size() > static_cast<std::size_t>(INT_MAX)) return Fail(document, EILSEQ);
        // `decoded` outlives the parse below, so these pointers stay valid.
        bytes = decoded->data();
        length = decoded->size();
        encoding = "UTF-8";
        options |= XML_PARSE_IGNORE_ENC;
    }

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) return Fail(document, ENOMEM);
    // The hook must be installed before reading starts.
    parser->sax->entityDecl = RefuseEntityDeclaration;
    xmlDocPtr doc = xmlCtxtReadMemory(parser, bytes, static_cast<int>(length), nullptr, encoding, options);
    // Read before the context that holds it is freed.
    const bool wellFormed = parser->wellFormed;
    xmlFreeParserCtxt(parser);
    return Adopt(document, doc, wellFormed);
}

// The bytes are always read as UTF-8. HTML parsing recovers from errors, so Adopt refuses only a
// result without a root element.
bool ParseHtml(Document* document, const char* bytes, std::size_t length)
{
    if (!document) return false;
    document->Reset();
    if (!bytes || length == 0) return Fail(document, EINVAL);
    if (length > MaxBodyBytes || length > static_cast<std::size_t>(INT_MAX)) return Fail(document, EFBIG);
    detail::InitXml();
    if (!document->htmlParser) document->htmlParser = htmlNewParserCtxt();
    if (!document->htmlParser) return Fail(document, ENOMEM);
    // No implied html and body elements and no default document type: a fragment is
    // read as it stands. Short texts are kept inside their nodes (fewer allocations).
    htmlDocPtr doc = htmlCtxtReadMemory(document->htmlParser, bytes, static_cast<int>(length), nullptr, "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD | HTML_PARSE_COMPACT);
    return Adopt(document, doc, true);
}

Element* FindFirst(Document* document, int tagId)
{
    if (!document) return nullptr;
    // The search starts at the root inclusive, and the match is remembered for FindNext.
    document->lastFound = document->doc ? FindFrom(xmlDocGetRootElement(document->doc), tagId) : nullptr;
    return AsElement(document->lastFound);
}

Element* FindNext(Document* document, int tagId)
{
    if (!document || !document->lastFound) return nullptr;
    // The search resumes after the last match in document order, descendants included, and may
    // look for a different tag. Once a search finds nothing, lastFound is null and FindNext
    // returns null until FindFirst runs again.
    document->lastFound = FindFrom(NextInOrder(document->lastFound), tagId);
    return AsElement(document->lastFound);
}

Element* Parent(const Element* element)
{
    if (!element) return nullptr;
    // The root's parent is the document node, so the root has no Parent.
    xmlNodePtr parent = AsNode(element)->parent;
    return parent && parent->type == XML_ELEMENT_NODE ? AsElement(parent) : nullptr;
}

// Counts element children only, skipping text, with linear cost. An index past the end gives null.
Element* Child(const Element* element, int index)
{
    if (!element || index < 0) return nullptr;
    xmlNodePtr child = xmlFirstElementChild(AsNode(element));
    for (; child && index > 0; --index)
        child = xmlNextElementSibling(child);
    return AsElement(child);
}

int ChildCount(const Element* element)
{
    return element ? static_cast<int>(xmlChildElementCount(AsNode(element))) : 0;
}

Element* NextSibling(const Element* element)
{
    return element ? AsElement(xmlNextElementSibling(AsNode(element))) : nullptr;
}

// The root gives 0. Otherwise the result is the number of preceding element siblings, so a third
// child gives 2.
int IndexAmongSiblings(const Element* element)
{
    if (!Parent(element)) return 0;
    int index = 0;
    for (xmlNodePtr node = xmlPreviousElementSibling(AsNode(element)); node; node = xmlPreviousElementSibling(node))
        ++index;
    return index;
}

// The first call resolves the name through the owner's table and caches id + 1 in the low bits,
// keeping the protect bit. A node without an owning Document gives -1.
int TagId(const Element* element)
{
    if (!element) return -1;
    xmlNodePtr node = AsNode(element);
    if (std::uintptr_t known = Bits(node) & kIdMask) return static_cast<int>(known - 1);
    const Document* document = Owner(node);
    if (!document) return -1;
    const int id = document->IdOf(node->name);
    SetBits(node, (Bits(node) & ~kIdMask) | (static_cast<std::uintptr_t>(id) + 1));
    return id;
}

// Concatenates only the direct text and CDATA children. Child elements with no text give nullopt,
// while an empty element gives "". Whitespace counts as text: <a>\n<b/></a> gives "\n".
std::optional<std::string> Text(const Element* element)
{
    if (!element) return std::nullopt;
    std::string text;
    bool hasText = false;
    bool hasElements = false;
    for (xmlNodePtr child = AsNode(element)->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            hasText = true;
            if (child->content) text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            hasElements = true;
        }
    }
    if (!hasText && hasElements) return std::nullopt;
    return text;
}

// Collects descendant text in document order but skips nested elements with the element's own tag
// id entirely. Example: <p>a<p>b</p>c</p> gives "ac".
std::optional<std::string> InnerText(const Element* element)
{
    if (!element) return std::nullopt;
    const xmlNode* top = AsNode(element);
    const int ownId = TagId(element);
    std::string text;
    // A walk without recursion: deep markup costs no stack.
    const xmlNode* node = top->children;
    while (node) {
        const bool own = node->type == XML_ELEMENT_NODE && TagId(AsElement(const_cast<xmlNode*>(node))) == ownId;
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content)
            text += reinterpret_cast<const char*>(node->content);
        if (node->type == XML_ELEMENT_NODE && !own && node->children) {
            node = node->children;
            continue;
        }
        while (node != top && !node->next) node = node->parent;
        node = node == top ? nullptr : node->next;
    }
    return text;
}

// Uses libxml2's serializer without formatting, so protected values are not masked here.
std::string InnerMarkup(const Element* element)
{
    if (!element) return {};
    xmlNodePtr node = AsNode(element);
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    for (xmlNodePtr child = node->children; child; child = child->next) xmlNodeDump(buffer, node->doc, child, 0, 0);
    std::string markup(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return markup;
}

// The whole text must be one base-10 long, with optional sign and surrounding space, tab, CR or
// LF. Example: " 42\n" gives 42, while "4 2", "" and out-of-range values give false. On failure
// *value is left untouched.
bool Decimal(const Element* element, long* value)
{
    auto text = Text(element);
    if (!text || !value) return false;
    const char* begin = text->c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n') ++begin;
    if (*begin == '\0') return false;
    char* end = nullptr;
    // strtol sets errno only on failure, so it is reset first.
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    if (errno == ERANGE || end == begin) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end != '\0') return false;
    *value = parsed;
    return true;
}

// Joins name="value" pairs with single spaces, keeping any namespace prefix. Only '"' is escaped
// in values. An element without attributes gives nullopt.
std::optional<std::string> AttributeText(const Element* element)
{
    if (!element) return std::nullopt;
    xmlNodePtr node = AsNode(element);
    if (!node->properties) return std::nullopt;
    std::string text;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        if (!text.empty()) text += ' ';
        if (attribute->ns && attribute->ns->prefix) {
            text += reinterpret_cast<const char*>(attribute->ns->prefix);
            text += ':';
        }
        text += reinterpret_cast<const char*>(attribute->name);
        text += "=\"";
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
        for (const char* c = value ? reinterpret_cast<const char*>(value) : ""; *c; ++c) {
            if (*c == '"') text += "&quot;";
            else text += *c;
        }
        xmlFree(value);
        text += '"';
    }
    return text;
}

}  // namespace transport
