#include "HTTP/XML.hpp"

#include "HTTP/Error.hpp"

#include <transport/transport.hpp>

#include <boost/xpressive/xpressive_static.hpp>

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
    using namespace boost::xpressive;
    // name = "value": a run of letters and digits, blanks allowed around "=", a
    // double-quoted value of at least one character.
    static const sregex attribute = (s1 = +alnum) >> *_s >> '=' >> *_s >> '"' >> (s2 = +~as_xpr('"')) >> '"';

    std::map<std::string, std::string> attributes;
    for (sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
        // Every run of white space in the value becomes one space.
        std::string value;
        bool blank = false;
        for (char c : (*it)[2].str()) {
            if (std::strchr(" \t\n\v\f\r", c) && c != '\0') {
                if (!blank) value += ' ';
                blank = true;
            } else {
                value += c;
                blank = false;
            }
        }
        attributes[(*it)[1].str()] = std::move(value);
    }
    return attributes;
}

}  // namespace HTTP::XML
