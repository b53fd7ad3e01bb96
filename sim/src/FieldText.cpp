/*
 * Implements the field-text switches: it rewrites item descriptions into HTML, re-encodes XML
 * answers as Windows-31J, and runs the control commands that change the switches.
 * RunFieldTextCommand reads the current FieldText from the Machine, changes one switch and writes
 * it back. RenderDescription and ApplyAnswerText only read the FieldText they are given.
 */
#include "FieldText.hpp"

#include "QuillhavenSim/Machine.hpp"
#include "Text.hpp"

#include <stdexcept>

namespace QuillhavenSim {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. Example: replacing "&amp;" with "&" continues one character past the
    // new "&".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string RenderDescription(const FieldText& text, const FeedItem& item)
{
    // With XHTML descriptions or an empty description, the stored text is returned as is.
    if (!text.htmlDescriptions || item.description.empty()) return item.description;
    std::string soup = item.description;
    // A description starting with "<a" is a thumbnail link. Entities are unescaped, the
    // self-closing img loses its slash, and a trailing &nbsp; is added.
    if (soup.compare(0, 2, "<a") == 0) {
        // <a href="...?NVF=6&UN=u&DC=0001"><img src="..."></a>&nbsp;
        soup = ReplaceAll(soup, "&amp;", "&");
        soup = ReplaceAll(soup, "\"/>", "\">");
        return soup + "&nbsp;";
    }
    // <table><tr><td><b>line</b><tr><td><b>line</b></table>
    soup = ReplaceAll(soup, "<tbody>", "");
    // Anything else is treated as a detail table. The tbody tags go, each cell opens a bold run,
    // and each "</td></tr>" becomes "</b>", leaving the rows unclosed as the shape above shows.
    soup = ReplaceAll(soup, "</tbody>", "");
    soup = ReplaceAll(soup, "<td>", "<td><b>");
    return ReplaceAll(soup, "</td></tr>", "</b>");
}

std::string ToWindows31J(const std::string& utf8)
{
    return Text::Encode(utf8, "CP932");
}

void ApplyAnswerText(const FieldText& text, Reply& reply)
{
    // Only answers with exactly the UTF-8 XML content type are touched, and only when a label is
    // set.
    if (text.windows31jLabel.empty() || reply.contentType != XmlContentType()) return;
    const std::string declaration = "encoding=\"UTF-8\"";
    std::string body = reply.body;
    // The declaration is replaced only within the first 64 bytes, so matching text further into
    // the body is left alone.
    if (const auto at = body.find(declaration); at != std::string::npos && at < 64)
        body.replace(at, declaration.size(), "encoding=\"" + text.windows31jLabel + "\"");
    reply.body = ToWindows31J(body);
    reply.contentType = "text/xml; charset=" + text.windows31jLabel;
}

std::optional<std::string> RunFieldTextCommand(Machine& machine, const std::vector<std::string>& w)
{
    // The words must not be empty.
    const std::string& c = w[0];
    if (c != "text" && c != "descriptions" && c != "trailing" && c != "noticedates") return std::nullopt;
    // Changes are made on a copy and stored only after validation, so a rejected command leaves
    // the switches as they were.
    FieldText text = machine.GetFieldText();
    if (c == "text" && w.size() == 2 && w[1] == "utf-8") {
        text.windows31jLabel.clear();
    } else if (c == "text" && (w.size() == 2 || w.size() == 3) && w[1] == "windows-31j") {
        text.windows31jLabel = w.size() == 3 ? w[2] : "Shift_JIS";
        // The label is written into the XML declaration and the content type, so characters that
        // would break either are refused.
        if (text.windows31jLabel.find_first_of("\"<>&") != std::string::npos)
            throw std::invalid_argument("a label is a plain name");
    } else if (c == "descriptions" && w.size() == 2 && (w[1] == "html" || w[1] == "xhtml")) {
        text.htmlDescriptions = w[1] == "html";
    } else if (c == "trailing" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        text.trailingChannelElements = w[1] == "on";
    } else if (c == "noticedates" && w.size() == 2 && (w[1] == "rfc822" || w[1] == "local")) {
        text.localNoticeDates = w[1] == "local";
    } else {
        throw std::invalid_argument(
            "text utf-8|windows-31j [label]; descriptions html|xhtml; trailing on|off; noticedates rfc822|local");
    }
    machine.SetFieldText(text);
    if (c == "text")
        return text.windows31jLabel.empty() ? std::string("answers in UTF-8\n")
                                            : "answers in Windows-31J labelled " + text.windows31jLabel + "\n";
    if (c == "descriptions") return "descriptions as " + w[1] + "\n";
    if (c == "noticedates") return "notice dates as " + w[1] + "\n";
    // Only "trailing" reaches this line.
    return "channel elements after the items " + w[1] + "\n";
}

} // namespace QuillhavenSim
