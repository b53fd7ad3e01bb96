#pragma once
// How a machine written by someone else writes its answers: Windows code page 932 text
// under a Shift_JIS label, item descriptions as tag soup, channel elements after the
// items, notice dates in a local form. All off by default.

#include <string>

namespace QuillhavenSim {

struct FieldText {
    // Not empty: every XML answer (commands and feeds) is Windows-31J text declared and
    // sent under this label ("Shift_JIS", "SJIS", "MS_Kanji", "x-sjis", ...).
    std::string windows31jLabel;
    // Descriptions as HTML a browser accepts but XML does not: bare "&", unclosed
    // <img>, <td> and <tr>, "&nbsp;", markup inside cells.
    bool htmlDescriptions = false;
    // lastBuildDate and ttl written after the items.
    bool trailingChannelElements = false;
    // A notice's notifydate written as "2008/06/10 04:00:05", which no RFC 822 reader
    // takes (its pubDate stays RFC 822).
    bool localNoticeDates = false;
};

} // namespace QuillhavenSim
