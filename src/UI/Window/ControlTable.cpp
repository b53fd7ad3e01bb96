/*
 * Creates a window's child widgets from a table of control specs and places each one, converting
 * its dialog units to pixels with the window's font. Kinds below Own are made here, and kinds from
 * Own upward by the caller's maker. A kind that produces no widget throws a logic error. Controls
 * with a nonzero id are named and recorded, with their units, in the returned tables for later
 * lookup. Buttons may then be re-placed at their natural size, and hidden groups are hidden.
 */
#include "Norvane/UI/Window/ControlTable.hpp"

#include "Norvane/UI/Window/DialogUnits.hpp"
#include "Utility/LoadString.hpp"

#include <ostrel/exception.hpp>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>

namespace UI {

QString TableText(unsigned int id) { return QString::fromStdWString(LoadString(id)); }

namespace {

QWidget* MakeStandard(const ControlSpec& item, QWidget& window)
{
    switch (item.kind) {
    case ControlKind::Group:
    // HiddenGroup is built like Group; BuildControls hides it after placing it.
    case ControlKind::HiddenGroup: {
        auto* group = new QGroupBox(&window);
        // A text id of 0 leaves the group without a title.
        if (item.text != 0) group->setTitle(TableText(item.text));
        return group;
    }
    case ControlKind::Static:
    case ControlKind::Value:
    case ControlKind::Icon:
    case ControlKind::Picture: {
        auto* label = NewControl<QLabel>(&window, item.text);
        // Only pictures and icons are centred; Static and Value labels keep the label's default
        // alignment.
        if (item.kind == ControlKind::Picture || item.kind == ControlKind::Icon) label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case ControlKind::Button: return NewControl<QPushButton>(&window, item.text);
    case ControlKind::Check: return NewControl<QCheckBox>(&window, item.text);
    case ControlKind::Frame: {
        auto* frame = new QFrame(&window);
        frame->setFrameShape(QFrame::Box);
        return frame;
    }
    // A null return makes BuildControls throw.
    default: return nullptr;
    }
}

}  // namespace

BuiltControls BuildControls(QWidget& window, std::span<const ControlSpec> table, ButtonSize buttons,
                            const OwnControlMaker& own)
{
    BuiltControls built;
    for (const ControlSpec& item : table) {
        // If no maker for own kinds is given, a kind from Own upward yields null and so throws.
        QWidget* widget = item.kind < ControlKind::Own ? MakeStandard(item, window) : own ? own(item, window) : nullptr;
        if (!widget)
            OSTREL_THROW(ostrel::logic_error() << ostrel::error_message("a control table names a kind its window does not make"));
        // Controls with id 0 are still built and placed, but they are neither named nor recorded.
        if (item.id != 0) {
            Named(widget, item.id);
            built.controls[item.id] = widget;
            built.units[item.id] = item.units;
        }
        // PlaceButton reads this geometry as the cell it centres the button in, so the geometry is
        // set first.
        widget->setGeometry(MapDialogUnits(window.font(), item.units));
        auto* button = qobject_cast<QPushButton*>(widget);
        // Otherwise, the button fills its whole cell.
        if (button && buttons == ButtonSize::Natural) PlaceButton(button, widget->geometry());
        if (item.kind == ControlKind::HiddenGroup) widget->hide();
    }
    return built;
}

}  // namespace UI
