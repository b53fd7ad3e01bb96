/*
 * Builds a dialog's controls from a table of specs with UI::BuildControls and checks what comes
 * out. Each row gives a number, a kind, a rectangle in dialog units and a string id. Kinds the
 * builder makes itself come straight from the table, while the window's own kinds go through the
 * maker hook passed in. `Made` builds the table once and records which rows reached the hook. The
 * tests check the returned map of numbered controls, the pixel geometry under both button sizes,
 * and that an own kind with no maker, or with a maker that returns nothing, throws.
 */
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/DialogUnits.hpp"
#include "QtApplication.hpp"
#include "Utility/LoadString.hpp"

#include <ostrel/exception.hpp>

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using UI::ControlKind;
using UI::ControlSpec;

// An own kind that the builder cannot make by itself, so any table that uses it needs a maker
// hook.
constexpr ControlKind ListKind = UI::OwnKind(0);

// Five rows, and only the group numbered 0 has no id, which is why the built map is expected to
// hold 4 controls. Rows 1101 and 1 take their text from strings 121 and 192.
const std::vector<ControlSpec> Table = {
    {0, ControlKind::Group, {4, 2, 200, 40}, 0},
    {1101, ControlKind::Static, {10, 12, 60, 8}, 121},
    {1102, ControlKind::HiddenGroup, {4, 44, 200, 30}, 0},
    {1103, ListKind, {10, 48, 180, 22}, 0},
    {1, ControlKind::Button, {150, 80, 50, 27}, 192},
};

// Builds `Table` into its own dialog and keeps the ids that the maker hook was asked for, in call
// order.
struct Made {
    QDialog window;
    std::vector<int> ownMade;
    UI::BuiltControls built;

    explicit Made(UI::ButtonSize buttons)
    {
        // The hook gets each own-kind row and the parent to use. Here only row 1103 qualifies, and
        // its list is parented to `parent`, which the checks below expect to be the dialog itself.
        built = UI::BuildControls(window, Table, buttons, [this](const ControlSpec& item, QWidget& parent) {
            ownMade.push_back(item.id);
            return new QListWidget(&parent);
        });
    }
    // Maps a unit rectangle with the dialog's font, the same mapping each placed control's
    // geometry must match exactly.
    QRect Pixels(const QRect& units) const { return UI::MapDialogUnits(window.font(), units); }
};

TEST(ControlTable, ControlsCarryNumberTextAndPlace)
{
    EnsureApplication();
    Made made(UI::ButtonSize::Template);
    ASSERT_EQ(made.built.controls.size(), 4u) << "controls without a number are not listed";
    EXPECT_EQ(made.ownMade, std::vector<int>{1103}) << "only the window's own kinds go through its hook";

    for (const ControlSpec& item : Table) {
        if (item.id == 0) continue;
        QWidget* widget = made.built.controls.at(item.id);
        EXPECT_EQ(widget->objectName(), QString::number(item.id));
        EXPECT_EQ(widget->parent(), &made.window);
        EXPECT_EQ(made.built.units.at(item.id), item.units);
        EXPECT_EQ(widget->geometry(), made.Pixels(item.units)) << item.id;
    }
    auto* label = qobject_cast<QLabel*>(made.built.controls.at(1101));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromStdWString(LoadString(121)));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* button = qobject_cast<QPushButton*>(made.built.controls.at(1));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QString::fromStdWString(LoadString(192)));
    EXPECT_FALSE(button->autoDefault());
    EXPECT_TRUE(made.built.controls.at(1102)->isHidden()) << "a group that only marks an area stays hidden";
    const auto groups = made.window.findChildren<QGroupBox*>();
    ASSERT_FALSE(groups.isEmpty());
    // The first group box found is expected to carry no object name, matching the unnumbered row.
    EXPECT_TRUE(groups.value(0)->objectName().isEmpty());
}

TEST(ControlTable, NaturalButtonsTakeTheirHeightCentredInTheirCell)
{
    EnsureApplication();
    Made made(UI::ButtonSize::Natural);
    QWidget* button = made.built.controls.at(1);
    // The button row's cell is {150, 80, 50, 27} units. A natural button keeps its own hint
    // height, and its centre may differ from the cell's by 1 pixel at most, allowing for rounding.
    const QRect cell = made.Pixels(Table.back().units);
    EXPECT_EQ(button->height(), button->sizeHint().height());
    EXPECT_LE(std::abs(button->geometry().center().y() - cell.center().y()), 1);
}

TEST(ControlTable, AnOwnKindWithoutItsMakerIsRefused)
{
    EnsureApplication();
    QDialog window;
    // `Table` contains ListKind, and no maker is given, so building must throw.
    EXPECT_THROW(UI::BuildControls(window, Table, UI::ButtonSize::Template), ostrel::logic_error);
    // A maker that returns no widget is refused too.
    const std::vector<ControlSpec> unknown = {{5, UI::OwnKind(1), {0, 0, 10, 10}, 0}};
    EXPECT_THROW(UI::BuildControls(window, unknown, UI::ButtonSize::Template,
                                   [](const ControlSpec&, QWidget&) -> QWidget* { return nullptr; }),
                 ostrel::logic_error);
}

}  // namespace
