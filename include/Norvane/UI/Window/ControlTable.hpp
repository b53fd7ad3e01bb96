#pragma once
// Windows drawn from a dialog template: a table of controls, each with its number,
// kind, rectangle in dialog units and string-table text. One builder makes them all;
// a window adds its own kinds (its lists) through a hook.

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <span>
#include <type_traits>

#include <QLabel>
#include <QPushButton>

namespace UI {

/// The text of string `id` (the catalogue's where it has one).
QString TableText(unsigned int id);

/// Names `widget` by its control number (the number is its objectName).
template <class Widget>
Widget* Named(Widget* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

/// A new control of type T with the string table's text `textId` (0: none). Labels
/// show their text as written; buttons never become the default by taking the focus.
template <class T>
T* NewControl(QWidget* parent, unsigned int textId = 0)
{
    auto* control = new T(parent);
    if (textId != 0) control->setText(TableText(textId));
    if constexpr (std::is_same_v<T, QLabel>) control->setTextFormat(Qt::PlainText);
    if constexpr (std::is_same_v<T, QPushButton>) control->setAutoDefault(false);
    return control;
}

/// NewControl, named `id`.
template <class T>
T* MakeControl(QWidget* parent, int id, unsigned int textId = 0)
{
    return Named(NewControl<T>(parent, textId), id);
}

/// What a table's line makes. Windows number their own kinds from `Own` on.
enum class ControlKind {
    Group,        // a group box; its text is the title
    HiddenGroup,  // a group box that only marks an area: hidden
    Static,       // a label with a fixed text
    Value,        // a label that shows a value
    Icon,         // a small centred picture
    Picture,      // a centred picture
    Button,
    Check,
    Frame,        // a plain box
    Own = 100,
};

/// The window's own kind number `n`.
constexpr ControlKind OwnKind(int n) { return static_cast<ControlKind>(static_cast<int>(ControlKind::Own) + n); }

struct ControlSpec {
    int id;             // the control number, 0: none
    ControlKind kind;
    QRect units;        // x, y, width, height in dialog units
    unsigned int text;  // string number, 0: none
};

/// How buttons fill their cell: the template's rectangle exactly, or their natural
/// height centred in it (PlaceButton).
enum class ButtonSize { Template, Natural };

/// Makes the window's own kinds: a new widget with `window` as parent.
using OwnControlMaker = std::function<QWidget*(const ControlSpec& item, QWidget& window)>;

/// The controls of one table.
struct BuiltControls {
    std::map<int, QWidget*> controls;  // by number
    std::map<int, QRect> units;        // their template rectangles, by number
};

/// Makes every control of `table` on `window` in the table's order (which is the tab
/// order): named by number, with its text, placed at its rectangle mapped through the
/// window's font.
BuiltControls BuildControls(QWidget& window, std::span<const ControlSpec> table, ButtonSize buttons,
                            const OwnControlMaker& own = {});

}  // namespace UI
