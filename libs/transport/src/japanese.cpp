/*
 * Turns Japanese text that carries a charset label into UTF-8 through iconv. JapaneseTextOf
 * upper-cases the label and looks it up in two alias lists, and DecodeJapanese passes the bytes to
 * the matching decoder. Code page 932 text goes to iconv's CP932 converter in one pass. The EUC
 * form is rewritten code by code into CP932 bytes, which collect in a pending buffer and are
 * converted in batches. Each three-byte code is converted on its own by eucJP-ms, after the
 * pending bytes are flushed, so the output keeps the input's order.
 */
#include "japanese.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>

namespace transport::detail {

namespace {

// Each byte goes through unsigned char, because passing a negative char to std::toupper is
// undefined behaviour.
std::string Upper(const std::string& text)
{
    std::string result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// One iconv conversion into UTF-8 for the length of a decode.
class Converter {
public:
    explicit Converter(const char* from) : cd(iconv_open("UTF-8", from)) {}
    ~Converter()
    {
        if (Ready()) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open returns (iconv_t)-1 when it fails, so both the destructor and the decoders test
    // for that value before using the descriptor.
    bool Ready() const { return cd != reinterpret_cast<iconv_t>(-1); }

    // Appends the UTF-8 form of the bytes; false for a byte sequence the code page lacks.
    bool Append(std::string_view bytes, std::string& out)
    {
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        std::array<char, 4096> buffer;
        // iconv stops with E2BIG whenever the 4096-byte buffer fills, so the loop appends what was
        // converted and carries on with the rest of the input. Any other error makes the call
        // return false, and a sequence cut off at the end counts as one.
        while (inLeft > 0) {
            char* outPtr = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer.data(), outPtr);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t cd;
};

std::optional<std::string> DecodeWindows31J(const char* bytes, std::size_t length)
{
    Converter cp932("CP932");
    std::string out;
    // A two-byte character becomes three UTF-8 bytes, so 3/2 of the length fits text made of such
    // characters; longer output still works, because the reserve is only a hint.
    out.reserve(length * 3 / 2);
    if (!cp932.Ready() || !cp932.Append(std::string_view(bytes, length), out)) return std::nullopt;
    return out;
}

// The EUC form that Windows writes (code page 51932): every two-byte code is the JIS
// position of a code page 932 character, the NEC and NEC-selected IBM rows included, so
// it is moved back to its code page 932 bytes. Three-byte codes (JIS X 0212 and the IBM
// extensions placed there) go through eucJP-ms.
std::optional<std::string> DecodeEucJpWindows(const char* bytes, std::size_t length)
{
    Converter cp932("CP932");
    Converter eucJpMs("EUC-JP-MS");
    if (!cp932.Ready() || !eucJpMs.Ready()) return std::nullopt;
    std::string out, pending;
    out.reserve(length * 3 / 2);
    pending.reserve(std::min<std::size_t>(length, 1 << 16));
    // Converts the collected CP932 bytes and empties the buffer, keeping iconv's result.
    auto flush = [&] {
        const bool ok = cp932.Append(pending, out);
        pending.clear();
        return ok;
    };
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto high = [](unsigned c) { return c >= 0xA1 && c <= 0xFE; };
    for (std::size_t i = 0; i < length;) {
        const unsigned c = byte(i);
        if (c < 0x80) {
            pending += static_cast<char>(c);
            i += 1;
        } else if (c == 0x8E && i + 1 < length && byte(i + 1) >= 0xA1 && byte(i + 1) <= 0xDF) {
            // After 0x8E, the byte 0xA1–0xDF is already the single CP932 byte for that half-width
            // katakana.
            pending += static_cast<char>(byte(i + 1)); // half-width katakana
            i += 2;
        } else if (c == 0x8F && i + 2 < length && high(byte(i + 1)) && high(byte(i + 2))) {
            if (!flush() || !eucJpMs.Append(std::string_view(bytes + i, 3), out)) return std::nullopt;
            i += 3;
        } else if (high(c) && i + 1 < length && high(byte(i + 1))) {
            // Row and cell run from 1 to 94. For example, 0xA4 0xA2 gives row 4, cell 2: the lead
            // is 5/2+0x80 = 0x82 and the even-row trail is 2+0x9E = 0xA0. For 0xA1 0xA1, the
            // odd-row trail is 1+0x3F = 0x40. A cell of 64 or more skips 0x7F, and rows above 62
            // add 0xC0 so that the lead skips 0xA0–0xDF.
            const unsigned row = c - 0xA0, cell = byte(i + 1) - 0xA0;
            const unsigned lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
            const unsigned trail = row % 2 ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
            pending += static_cast<char>(lead);
            pending += static_cast<char>(trail);
            i += 2;
        } else {
            // A stray high byte, a code cut off at the end, or 0x80–0x8D or 0xFF makes the whole
            // decode fail.
            return std::nullopt;
        }
    }
    // Converts the bytes that follow the last three-byte code.
    if (!flush()) return std::nullopt;
    return out;
}

} // namespace

// The match is exact after upper-casing, so a label with surrounding spaces gives None.
JapaneseText JapaneseTextOf(const std::string& label)
{
    static const std::string_view windows31j[] = {"SHIFT_JIS", "SHIFT-JIS",  "SJIS",        "MS_KANJI",
                                                  "X-SJIS",    "CSSHIFTJIS", "WINDOWS-31J", "CSWINDOWS31J",
                                                  "CP932",     "MS932",      "X-MS-CP932",  "SJIS-WIN"};
    static const std::string_view eucJp[] = {"EUC-JP",
                                             "EUCJP",
                                             "X-EUC-JP",
                                             "CSEUCPKDFMTJAPANESE",
                                             "CP51932",
                                             "EUC-JP-MS",
                                             "EUCJP-MS",
                                             "EUCJP-WIN",
                                             "EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE"};
    const std::string upper = Upper(label);
    if (std::find(std::begin(windows31j), std::end(windows31j), upper) != std::end(windows31j))
        return JapaneseText::Windows31J;
    if (std::find(std::begin(eucJp), std::end(eucJp), upper) != std::end(eucJp)) return JapaneseText::EucJpWindows;
    return JapaneseText::None;
}

// None returns nullopt, exactly like bytes that fail to decode.
std::optional<std::string> DecodeJapanese(JapaneseText kind, const char* bytes, std::size_t length)
{
    switch (kind) {
    case JapaneseText::Windows31J:
        return DecodeWindows31J(bytes, length);
    case JapaneseText::EucJpWindows:
        return DecodeEucJpWindows(bytes, length);
    case JapaneseText::None:
        break;
    }
    return std::nullopt;
}

} // namespace transport::detail
