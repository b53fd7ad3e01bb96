#pragma once
// Small pieces the wizard and its pages share: the controls (named by their numbers,
// texts from the string table: Window/ControlTable.hpp), handlers whose errors end the
// run, and the wait cursor around calls to a machine.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/WaitCursor.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <string>
#include <type_traits>

namespace UI::EntryWizard {

/// "監視ユーザー追加ウィザード": the wizard's caption, and the start of every page's.
inline constexpr unsigned int WizardCaption = 104;

inline QString Str(const std::wstring& text) { return QString::fromStdWString(text); }

/// A handler of `page` run through the wizard, so that an error ends the wizard's run
/// instead of unwinding through the toolkit.
template <class PageT>
auto Guard(PageT* page, void (PageT::*handler)(), Wizard& wizard)
{
    return [page, handler, &wizard] { wizard.Guarded([page, handler] { (page->*handler)(); }); };
}


}  // namespace UI::EntryWizard
