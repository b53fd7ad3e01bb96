#include "HTTP/XML.hpp"

#include "HTTP/Error.hpp"

#include <transport/transport.hpp>

#include <cctype>
#include <cstring>

namespace HTTP::XML {

Parser::Iterator::Iterator(transport::Element* element) : element(element), index(element ? -1 : 0) {}

int Parser::Iterator::Index() const
{
    if (index < 0) index = transport::IndexAmongSiblings(element);
    return index;
}

Parser::Iterator& Parser::Iterator::operator++()
{
    // An element without parent is the only child: nothing follows it.
    transport::Element* next = element && transport::Parent(element) ? transport::NextSibling(element) : nullptr;
    if (next) {
        if (index >= 0) ++index;
        element = next;
    } else {
        element = nullptr;
        index = 0;
    }
    return *this;
}

Node Parser::Iterator::operator*() const { return Node(element); }

Parser::Parser() : document(std::make_shared<Mcmd>()) {}

bool Parser::Parse(const Bytes& bytes)
{
    if (bytes.empty()) return false;
    transport::ClearDocument(Document());
    return transport::ParseXml(Document(), bytes.data(), bytes.size());
}

bool Parser::ParseHtml(const std::string& fragment)
{
    if (fragment.empty()) return false;
    return transport::ParseHtml(Document(), fragment.data(), fragment.size());
}

Parser::Iterator Parser::FindFirst(const std::string& name) const
{
    return Iterator(transport::FindFirst(Document(), TagId(name)));
}

Parser::Iterator Parser::FindNext(const std::string& name) const
{
    return Iterator(transport::FindNext(Document(), TagId(name)));
}

Parser::Iterator Parser::FindPath(const Iterator& start, const Path& path) const
{
    Iterator current = start;
    for (const std::string& name : path.Names()) {
        if (current.IsEnd()) break;
        // Names compare through their tag ids. Elements outside the table have the id
        // one past it and the empty name, so another name outside it matches nothing.
        const int id = TagId(name);
        Iterator child;
        if (id < TagCount || name.empty()) child = Iterator(transport::Child(current.Element(), 0));
        while (!child.IsEnd() && transport::TagId(child.Element()) != id)
            ++child;
        current = child;
    }
    return current;
}

std::string Node::GetString() const
{
    auto text = transport::Text(element);
    if (!text) OSTREL_THROW(InvalidContentType());
    return std::move(*text);
}

std::string Node::GetInnerText() const
{
    return transport::InnerText(element).value_or(std::string());
}

long Node::GetDecimal() const
{
    long value = 0;
    if (!transport::Decimal(element, &value)) OSTREL_THROW(InvalidContentType());
    return value;
}

std::string Node::GetName() const { return TagName(transport::TagId(element)); }

std::map<std::string, std::string> Node::GetAttributes() const
{
    auto text = transport::AttributeText(element);
    return text ? SplitAttributes(*text) : std::map<std::string, std::string>();
}

std::map<std::string, std::string> SplitAttributes(const std::string& text)
{
    // Left to right, each name = "value": a run of letters and digits, blanks allowed
    // around "=", a double-quoted value of at least one character. A name starts where
    // its run does (a shorter run would be followed by a letter or digit, not "="), so
    // a run that fails fails from every position in it.
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    auto blank = [](char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr; };
    std::map<std::string, std::string> attributes;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        if (!alnum(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < size && alnum(text[end])) ++end;
        std::size_t at = end;
        while (at < size && blank(text[at])) ++at;
        if (at < size && text[at] == '=') {
            ++at;
            while (at < size && blank(text[at])) ++at;
            if (at + 1 < size && text[at] == '"' && text[at + 1] != '"') {
                const std::size_t close = text.find('"', at + 1);
                if (close != std::string::npos) {
                    // Every run of white space in the value becomes one space.
                    std::string value;
                    bool inBlank = false;
                    for (std::size_t k = at + 1; k < close; ++k) {
                        if (blank(text[k])) {
                            if (!inBlank) value += ' ';
                            inBlank = true;
                        } else {
                            value += text[k];
                            inBlank = false;
                        }
                    }
                    attributes[text.substr(i, end - i)] = std::move(value);
                    i = close + 1;
                    continue;
                }
            }
        }
        i = end;
    }
    return attributes;
}

}  // namespace HTTP::XML
