/*
 * Text helpers for the simulated machine: XML escaping, percent encoding, form-style decoding,
 * query splitting, Basic credential decoding, iconv transcoding and RSS time stamps. Each function
 * stands alone and keeps no state between calls. Only Encode, and ToShiftJis through it, can
 * throw.
 */
#include "Text.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace QuillhavenSim::Text {

std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PercentEncode(const std::string& text)
{
    // The digits are upper case, so a space becomes "%20" and the two UTF-8 bytes of "é" become
    // "%C3%A9".
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Each byte is read as unsigned so that c >> 4 stays in 0..15 for bytes above 0x7F too.
    for (unsigned char c : text) {
        // Only this unreserved ASCII set passes unchanged, so '+' and ' ' are encoded as well.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
// The -1 marks a character that is not hex, so PercentDecode leaves that '%' as it stands.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '+' is read as a space, as in form encoding, so a literal plus must arrive as "%2B".
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> ParseQuery(const std::string& query)
{
    std::map<std::string, std::string> result;
    std::size_t start = 0;
    // The "<=" lets the last pair, after the final '&' or the whole text when there is none, be
    // read. An empty text or a trailing '&' yields an empty pair, which is skipped.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            // A key without '=' is stored with an empty value. Because assignment overwrites,
            // "a=1&a=2" leaves a=2.
            if (eq == std::string::npos)
                result[PercentDecode(pair)] = "";
            else
                result[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return result;
}

namespace {
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> Base64Decode(const std::string& text)
{
    std::string out;
    // Bits gather six at a time, and whenever eight are pending the top eight are emitted.
    // Unsigned shifting drops older bits, which were already written out. Example "TWE=": the
    // values 19, 22 and 4 give 18 bits, which become bytes 0x4D and 0x61 ("Ma"). The two leftover
    // zero bits are dropped.
    unsigned buffer = 0;
    int bits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        int v = Base64Value(text[i]);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // After the first '=' only more '=' may follow; any other character makes the whole text
    // invalid.
    for (; i < text.size(); ++i)
        if (text[i] != '=') return std::nullopt;
    return out;
}
}  // namespace

std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header)
{
    const std::string scheme = "Basic ";
    // The scheme match is case-sensitive and needs at least one character after "Basic ".
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    // Extra spaces after the scheme and trailing spaces are trimmed before decoding.
    std::size_t start = header.find_first_not_of(' ', scheme.size());
    if (start == std::string::npos) return std::nullopt;
    std::size_t end = header.find_last_not_of(' ');
    auto decoded = Base64Decode(header.substr(start, end + 1 - start));
    if (!decoded) return std::nullopt;
    // The split is at the first colon, so a password may contain colons but a user name cannot.
    std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

std::string ToShiftJis(const std::string& utf8) { return Encode(utf8, "SHIFT_JIS"); }

std::string Encode(const std::string& utf8, const char* encoding)
{
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter to ") + encoding);
    std::string out;
    // A 16-byte buffer is filled and appended again and again. E2BIG only means the buffer is
    // full, so the loop goes on from where iconv stopped.
    std::vector<char> buffer(16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        // errno is read only when iconv failed. Any other error, an unconvertible character or a
        // broken sequence, writes '?' and skips the lead byte plus its 10xxxxxx continuation
        // bytes, never past the input left.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Skip one UTF-8 character that the encoding cannot hold (or a broken byte).
            out += '?';
            std::size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

std::string Rfc822(std::time_t when)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // gmtime_r works in UTC and is reentrant. The names come from the fixed tables above rather
    // than strftime, so the locale has no effect.
    gmtime_r(&when, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace QuillhavenSim::Text
