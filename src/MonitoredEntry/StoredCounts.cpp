#include "MonitoredEntry/StoredCounts.hpp"

#include <cwctype>

namespace MonitoredEntry::Stored {

namespace {

// True when an element named `name` starts at `at` ("<item>", "<item class_id=...>").
bool StartTag(const std::wstring& text, std::size_t at, const std::wstring& name)
{
    if (text.compare(at, name.size(), name) != 0) return false;
    const std::size_t after = at + name.size();
    return after < text.size() && (text[after] == L'>' || text[after] == L'/' || std::iswspace(text[after]));
}

} // namespace

bool CountsFit(const std::wstring& text)
{
    unsigned long long items = 0;
    for (std::size_t at = text.find(L"<item"); at != std::wstring::npos; at = text.find(L"<item", at + 1))
        if (StartTag(text, at, L"<item")) ++items;

    const std::wstring open = L"<count>";
    for (std::size_t at = text.find(open); at != std::wstring::npos; at = text.find(open, at + 1)) {
        std::size_t digit = at + open.size();
        while (digit < text.size() && std::iswspace(text[digit]))
            ++digit;
        unsigned long long count = 0;
        for (; digit < text.size() && text[digit] >= L'0' && text[digit] <= L'9'; ++digit) {
            count = count * 10 + static_cast<unsigned long long>(text[digit] - L'0');
            if (count > items) return false;
        }
    }
    return true;
}

} // namespace MonitoredEntry::Stored
