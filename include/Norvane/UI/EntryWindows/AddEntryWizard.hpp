#pragma once
// Adding an entry: the add-entry wizard opened for the application's entry manager.
// This header is all a caller needs; the wizard itself is in EntryWizard/.

#include <memory>

class QWidget;

namespace MonitoredEntry {
class EntryManager;
}

namespace UI {

/// Opens the add-entry wizard over `parent`, modal to that window only, and returns at
/// once; the wizard deletes itself when it closes. The caller checks the entry limit
/// first (message 120 when it is reached). Whatever fails inside the wizard is told
/// to the person there.
QWidget* OpenAddEntryWizard(QWidget* parent, std::shared_ptr<MonitoredEntry::EntryManager> manager);

}  // namespace UI
