#pragma once
// Small pieces the wizard and its pages share: the controls (named by their numbers,
// texts from the string table: Window/ControlTable.hpp) and handlers whose failures are
// told to the person.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <string>

namespace UI::EntryWizard {

/// "監視ユーザー追加ウィザード": the wizard's caption, and the start of every page's.
inline constexpr unsigned int WizardCaption = 104;

inline QString Str(const std::wstring& text) { return QString::fromStdWString(text); }

/// A handler of `page` run through the wizard, so that a failure is told to the person
/// instead of unwinding through the toolkit.
template <class PageT>
auto Guard(PageT* page, void (PageT::*handler)(), Wizard& wizard)
{
    return [page, handler, &wizard] { wizard.Guarded([page, handler] { (page->*handler)(); }); };
}

}  // namespace UI::EntryWizard
