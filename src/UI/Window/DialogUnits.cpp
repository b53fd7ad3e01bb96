/*
 * Converts dialog-unit rectangles to pixels from a font's average letter width and its line
 * height. It also centres push buttons in their layout cells at their natural size, and sets label
 * text cut to the label's width, with the full text as a tooltip when it was cut.
 */
#include "Norvane/UI/Window/DialogUnits.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <algorithm>

namespace UI {

QRect MapDialogUnits(const QFont& font, const QRect& units)
{
    const QFontMetrics metrics(font);
    // baseX is the average letter width, rounded. For example, an advance of 364 pixels gives
    // 364/26 = 14 for two letters, then (14+1)/2 = 7.
    const int baseX =
        (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int baseY = metrics.height();
    // An x unit is a quarter of baseX and a y unit an eighth of the line height, both rounded. For
    // example, with baseX 7, x = 10 gives (70+2)/4 = 18.
    auto mapX = [&](int x) { return (x * baseX + 2) / 4; };
    auto mapY = [&](int y) { return (y * baseY + 4) / 8; };
    const int left = mapX(units.x());
    const int top = mapY(units.y());
    // Width and height come from the mapped far edges, so controls that touch in units also touch
    // in pixels.
    return QRect(left, top, mapX(units.x() + units.width()) - left, mapY(units.y() + units.height()) - top);
}

void PlaceButton(QPushButton* button, const QRect& cell)
{
    constexpr int gap = 2;  // on each side: two buttons side by side never touch
    const QString text = button->text();
    // Multi-line text is tried on one line. The original text is restored when the one-line
    // version is wider than the cell minus both gaps.
    if (text.contains(QLatin1Char('\n'))) {
        QString oneLine = text;
        oneLine.remove(QLatin1Char('\n'));
        button->setText(oneLine);
        if (button->sizeHint().width() > cell.width() - 2 * gap) button->setText(text);
    }
    const QSize natural = button->sizeHint();
    // The button is never narrower than its natural width, even if that overflows the cell.
    QRect placed(0, 0, std::max(cell.width() - 2 * gap, natural.width()), natural.height());
    placed.moveCenter(cell.center());
    button->setGeometry(placed);
}

void SetElidedText(QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, label->width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

}  // namespace UI
