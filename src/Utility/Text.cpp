/*
 * Converts between wide strings, taken as one code point per wchar_t, and UTF-8. In both
 * directions a value that is not a Unicode scalar becomes U+FFFD, so every output is valid.
 */
#include "Utility/Text.hpp"

namespace Text {

namespace {
constexpr char32_t replacement = 0xFFFD;

// A scalar value is at most U+10FFFF and not a surrogate half; anything else is replaced.
bool encodable(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
}  // namespace

std::string Narrow(const std::wstring& wide)
{
    // Sized once, so that no reallocation leaves a copy behind (the text may be a
    // password on its way to a machine).
    std::size_t length = 0;
    for (const wchar_t w : wide) {
        const char32_t c = encodable(static_cast<char32_t>(w)) ? static_cast<char32_t>(w) : replacement;
        // Makes the same choice as the encoding loop below, so the reserve is exact. For example,
        // U+00E9 counts 2, and an out-of-range value counts 3 because it is written as U+FFFD.
        length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string out;
    out.reserve(length);
    for (const wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        if (!encodable(c)) c = replacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes carry 21 bits: 3 in the lead byte and 6 in each follower.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring Widen(const std::string& narrow)
{
    std::wstring out;
    // There are never more characters than bytes, since each step consumes at least one byte.
    out.reserve(narrow.size());
    const auto* s = reinterpret_cast<const unsigned char*>(narrow.data());
    const std::size_t n = narrow.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, minimum = 0x10000;
        } else {
            out += static_cast<wchar_t>(replacement);
            ++i;
            continue;
        }
        int k = 1;
        // Takes continuation bytes (10xxxxxx) while they last and stops early at any other byte or
        // at the end, so k counts the bytes read.
        for (; k < length && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        // Gives one replacement for the k bytes consumed in three cases: a short sequence, an
        // overlong form, or a surrogate. For example, C0 80 gives c = 0, which is below the
        // minimum 0x80. Decoding resumes at the byte that broke the sequence.
        if (k < length || c < minimum || !encodable(c)) {
            out += static_cast<wchar_t>(replacement);
            i += k;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

}  // namespace Text
