#pragma once
// Dialog templates give their controls' rectangles in dialog units of the window's
// font; this turns them into pixels.

#include <QFont>
#include <QRect>

class QLabel;
class QPushButton;
class QString;

namespace UI {

/// `units` in dialog units of `font` to pixels: a horizontal unit is a quarter of the
/// font's average character width, a vertical unit an eighth of its character height.
QRect MapDialogUnits(const QFont& font, const QRect& units);

/// Places a template's button in its cell (pixels) at its natural height, centred, with
/// a small gap to the buttons beside it. A text the template breaks over two lines is
/// put on one line when that fits the cell's width.
void PlaceButton(QPushButton* button, const QRect& cell);

/// Sets a one-line label's text; a text wider than the label ends in "…" (never cut
/// inside a character) and the whole text becomes the label's tooltip.
void SetElidedText(QLabel* label, const QString& text);

}  // namespace UI
