#include "MonitoredEntry/StoredCounts.hpp"

#include <cwctype>

namespace MonitoredEntry::Stored {

namespace {

// Where the end tag "</name" + blanks + ">" that starts at `at` ends, or npos when no
// such end tag starts there.
std::size_t EndTagEnd(const std::wstring& text, std::size_t at, const std::wstring& name)
{
    if (text.compare(at, name.size(), name) != 0) return std::wstring::npos;
    std::size_t after = at + name.size();
    while (after < text.size() && std::iswspace(text[after])) ++after;
    return after < text.size() && text[after] == L'>' ? after + 1 : std::wstring::npos;
}

unsigned long long EndTags(const std::wstring& text, const std::wstring& name)
{
    unsigned long long found = 0;
    for (std::size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at + 1))
        if (EndTagEnd(text, at, name) != std::wstring::npos) ++found;
    return found;
}

// The number a stream reads from the value text (blanks, an optional sign, digits,
// blanks), compared with `limit`. A negative number becomes a huge one for an unsigned
// count, so only "-0" passes. Anything else is not a count the reader takes.
bool ValueWithin(const std::wstring& text, std::size_t from, std::size_t to, unsigned long long limit)
{
    while (from < to && std::iswspace(text[from])) ++from;
    while (to > from && std::iswspace(text[to - 1])) --to;
    bool negative = false;
    if (from < to && (text[from] == L'+' || text[from] == L'-')) negative = text[from++] == L'-';
    if (from == to) return false;
    unsigned long long value = 0;
    for (; from < to; ++from) {
        if (text[from] < L'0' || text[from] > L'9') return false;
        value = value * 10 + static_cast<unsigned long long>(text[from] - L'0');
        if (value > limit) return false;
    }
    return !negative || value == 0;
}

} // namespace

bool CountsFit(const std::wstring& text)
{
    const unsigned long long items = EndTags(text, L"</item");
    const std::wstring close = L"</count";
    for (std::size_t at = text.find(close); at != std::wstring::npos; at = text.find(close, at + 1)) {
        if (EndTagEnd(text, at, close) == std::wstring::npos) continue;
        // The value runs from the end of the start tag (whatever its name and
        // attributes) to this end tag.
        const std::size_t start = text.rfind(L'>', at);
        if (start == std::wstring::npos || !ValueWithin(text, start + 1, at, items)) return false;
    }
    return true;
}

} // namespace MonitoredEntry::Stored
