#pragma once
// The legacy window title (WM_NAME, WM_ICON_NAME) in the encoding older X window lists
// read: Compound Text. Qt's xcb platform writes it through Xlib in the process's C
// locale, where the program's Japanese titles become UTF-8 bytes typed as Latin-1. The
// keeper writes it again, after Qt, whenever a window of the program is shown or gets a
// new title, from the window's own UTF-8 title (_NET_WM_NAME, which Qt writes right).

#include <QString>

#include <string>

namespace UI::LegacyWindowTitles {

/// Installs the keeper on the application (on the xcb platform only; once).
void Keep();

/// `title` as Compound Text: ASCII as it is, the Latin-1 half in GR, Japanese as JIS X
/// 0208 (with JIS X 0201 kana and JIS X 0212 where needed), each with its designation;
/// a character none of these has becomes "?".
std::string CompoundText(const QString& title);

}  // namespace UI::LegacyWindowTitles
