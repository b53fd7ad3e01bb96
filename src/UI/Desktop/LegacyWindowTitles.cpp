/*
 * Converts a window's UTF-8 _NET_WM_NAME into Compound Text and writes it to WM_NAME and
 * WM_ICON_NAME on X11. Keep installs one application-wide event filter, and only on the xcb
 * platform. On a Show or title change of a created top-level widget, the filter calls Rewrite.
 * Rewrite reads _NET_WM_NAME, converts it with CompoundText and replaces both legacy properties.
 * CompoundText passes printable ASCII through and takes JIS bytes from an iconv EUC-JP conversion
 * of each character. It switches the right half between Latin-1 and the JIS sets only when the set
 * changes.
 */
#include "Norvane/UI/Desktop/LegacyWindowTitles.hpp"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <iconv.h>
#include <memory>

namespace UI::LegacyWindowTitles {

namespace {

// The graphic sets Compound Text can switch into its right half, with their designations.
enum class RightHalf { Latin1, Jis0208, Jis0201Kana, Jis0212 };

// Returns the escape sequence that designates `set` into the right half; the empty string is
// reached only for a value outside the enum.
const char* Designation(RightHalf set)
{
    switch (set) {
    case RightHalf::Latin1: return "\x1b-A";
    case RightHalf::Jis0208: return "\x1b$)B";
    case RightHalf::Jis0201Kana: return "\x1b)I";
    case RightHalf::Jis0212: return "\x1b$)D";
    }
    return "";
}

// One character in EUC-JP (standard first, then the variant that also has the dashes
// and tildes of the other common mapping); empty when neither has it.
std::string EucJp(const QString& character)
{
    const QByteArray utf8 = character.toUtf8();
    for (const char* encoding : {"EUC-JP", "EUC-JP-MS"}) {
        iconv_t converter = ::iconv_open(encoding, "UTF-8");
        // An encoding this iconv does not know is skipped, so without both the character comes
        // back empty.
        if (converter == reinterpret_cast<iconv_t>(-1)) continue;
        // A character is at most two UTF-16 units, so at most 4 UTF-8 bytes; the 7-byte cap never
        // cuts one.
        char input[8] = {};
        std::memcpy(input, utf8.constData(), std::min<std::size_t>(static_cast<std::size_t>(utf8.size()), 7));
        char output[8] = {};
        char* in = input;
        char* out = output;
        std::size_t inLeft = static_cast<std::size_t>(utf8.size());
        // Eight bytes hold any single EUC-JP character, which is at most three bytes long.
        std::size_t outLeft = sizeof output;
        const std::size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        ::iconv_close(converter);
        // Counts as converted only when iconv reported no error and consumed all the input; the
        // result is the bytes from `output` up to where `out` stopped.
        if (done != static_cast<std::size_t>(-1) && inLeft == 0) return std::string(output, out);
    }
    return {};
}

}  // namespace

// Walks the title one code point at a time and appends its Compound Text bytes. A designation is
// added only when a character needs a different right-half set than the last one used.
std::string CompoundText(const QString& title)
{
    std::string text;
    // Because the text starts in Latin-1, a leading é needs no escape, while é after a JIS
    // character gets the Latin-1 designation first.
    RightHalf current = RightHalf::Latin1;  // the state every Compound Text starts in
    const auto use = [&](RightHalf set) {
        if (set == current) return;
        text += Designation(set);
        current = set;
    };
    for (qsizetype at = 0; at < title.size();) {
        // A high surrogate followed by another unit is combined into one code point; a high
        // surrogate at the very end is taken as a lone unit.
        const char32_t code = title.at(at).isHighSurrogate() && at + 1 < title.size()
                                  ? QChar::surrogateToUcs4(title.at(at), title.at(at + 1))
                                  : title.at(at).unicode();
        const QString character = title.mid(at, code > 0xffff ? 2 : 1);
        at += character.size();
        // Tab, newline and printable ASCII stay single bytes with no designation. Other control
        // characters and DEL fall through to EucJp, come back as one byte and become '?'.
        if (code == '\t' || code == '\n' || (code >= 0x20 && code < 0x7f)) {
            text += static_cast<char>(code);
            continue;
        }
        // The byte equals the code point here, for example U+00E9 becomes byte 0xE9.
        if (code >= 0xa0 && code <= 0xff) {
            use(RightHalf::Latin1);
            text += static_cast<char>(code);
            continue;
        }
        const std::string euc = EucJp(character);
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(euc[i]); };
        // A two-byte EUC-JP character with a lead byte of 0xa1 or above is JIS X 0208, written
        // unchanged with both high bits set.
        if (euc.size() == 2 && byte(0) >= 0xa1) {
            use(RightHalf::Jis0208);
            text += euc;
        } else if (euc.size() == 2 && byte(0) == 0x8e) {
            use(RightHalf::Jis0201Kana);
            text += euc[1];
        } else if (euc.size() == 3 && byte(0) == 0x8f) {
            use(RightHalf::Jis0212);
            text += euc.substr(1);
        } else {
            // Characters that neither encoding has, and any other shape of result, become '?'.
            text += '?';
        }
    }
    return text;
}

namespace {

// Interns `name`, creating it if absent, with one blocking round trip; no reply gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Writes WM_NAME and WM_ICON_NAME of `window` from its _NET_WM_NAME.
void Rewrite(xcb_connection_t* connection, xcb_window_t window)
{
    // The statics are looked up once, on the first call. A lookup that failed then stays NONE, and
    // every later Rewrite returns at once.
    static const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
    static const xcb_atom_t utf8String = Atom(connection, "UTF8_STRING");
    static const xcb_atom_t compoundText = Atom(connection, "COMPOUND_TEXT");
    if (netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE || compoundText == XCB_ATOM_NONE) return;
    // Reads at most 1024 32-bit units (4096 bytes) of the name as UTF8_STRING; a longer title is
    // converted only up to that length.
    const auto cookie = xcb_get_property(connection, 0, window, netWmName, utf8String, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // With no reply or data that is not 8-bit, nothing is written.
    if (!reply || reply->format != 8) return;
    const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                            xcb_get_property_value_length(reply.get()));
    const std::string legacy = CompoundText(title);
    // Both legacy properties are replaced whole with the same bytes, typed COMPOUND_TEXT.
    for (xcb_atom_t property : {xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_ICON_NAME)})
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, compoundText, 8,
                            static_cast<uint32_t>(legacy.size()), legacy.data());
    // Sends the requests now rather than at the next flush.
    xcb_flush(connection);
}

class Keeper : public QObject {
public:
    // Parented to the application object, so it is destroyed with it.
    explicit Keeper(xcb_connection_t* connection) : QObject(qApp), connection_(connection) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        // Returns false on every path, so each event still reaches its widget.
        if (type != QEvent::Show && type != QEvent::WindowTitleChange) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt has written the title by the time these arrive; a window not yet made
        // gets its title when it is shown.
        if (widget && widget->isWindow() && widget->testAttribute(Qt::WA_WState_Created) && widget->windowHandle())
            Rewrite(connection_, static_cast<xcb_window_t>(widget->winId()));
        return false;
    }

private:
    xcb_connection_t* connection_;
};

}  // namespace

// Installs the filter at most once. `kept` is set only after a connection is found, so a call made
// without one can be repeated later.
void Keep()
{
    static bool kept = false;
    if (kept || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    kept = true;
    // An application-wide filter sees the events of every object, which is how each top-level
    // window is caught.
    qApp->installEventFilter(new Keeper(x11->connection()));
}

}  // namespace UI::LegacyWindowTitles
