#pragma once
// The list of monitored entries: one row per entry of the entry manager, keyed by the
// entry's identifier. The dialogs that show entries pick their columns by name.

#include "MonitoredEntry/BasicID.hpp"
#include "Norvane/UI/VirtualList/Control.hpp"
#include "Norvane/UI/VirtualList/Source.hpp"

#include <memory>
#include <string>
#include <vector>

namespace MonitoredEntry {
class EntryManager;
class EntryProperty;
class MFP;
}  // namespace MonitoredEntry

namespace UI {

/// The images of the entry and event lists: icons 139, 142 and 140 (an event, read,
/// unread) as images 0, 1 and 2. A missing icon raises SystemError.
std::vector<QIcon> EntryListImages();

/// All entries of the entry manager, in store order.
class EntryListSource : public VirtualList::Source<ID> {
public:
    explicit EntryListSource(const MonitoredEntry::EntryManager& manager) : manager_(manager) {}

    std::shared_ptr<container_type> Keys() const override;
    bool Exists(const ID& key) const override;
    void Lock() const override;
    void Unlock() const override;

private:
    const MonitoredEntry::EntryManager& manager_;
};

/// What an entry's status cell says: 0 monitoring, 1 not monitored, 2 error.
enum class EntryStatus { Monitoring = 0, NotMonitored = 1, Error = 2 };
EntryStatus StatusOf(const MonitoredEntry::EntryProperty& property);
/// The words for a status: "監視中", "監視しない", "エラー".
std::wstring StatusText(EntryStatus status);
/// The words for an entry's status, naming why where the machine said why: a refused
/// password is "認証エラー", not only "エラー".
std::wstring StatusText(const MonitoredEntry::EntryProperty& property);
/// What more there is to say about an entry's status (a tip): what to do about a
/// refused password; empty otherwise.
std::wstring StatusAdvice(const MonitoredEntry::EntryProperty& property);
/// How the entry list names a machine: its name with its host, so that two entries of
/// one machine under different host spellings are told apart; the host alone when the
/// machine has no name.
std::wstring MachineText(const MonitoredEntry::MFP& mfp);

class EntryListCtrl : public VirtualList::Control<EntryListSource> {
    Q_OBJECT
public:
    using column_ptr = std::shared_ptr<column_type>;

    /// Full-row selection and the list images (icons 139, 142 and 140).
    explicit EntryListCtrl(QWidget* parent = nullptr);

    /// The column called `name` at `index`: "UnreadIconColumn", "MFPNameColumn" (name,
    /// else host), "MFPNameHostColumn" (MachineText), "StatusColumn", "UserNameColumn" or
    /// "EnableNoticeColumn". Another name raises ostrel::logic_error.
    static column_ptr MakeColumn(MonitoredEntry::EntryManager& manager, const std::string& name, int index, int width);
    /// Appends the named columns with these widths (missing widths count as 0).
    void AddColumns(MonitoredEntry::EntryManager& manager, const std::vector<std::string>& names,
                    const std::vector<int>& widths);
    /// The entry manager dialog's columns: machine, status, user and notice setting.
    /// A row's tip says what its status means where there is more to say.
    void CreateColumns(MonitoredEntry::EntryManager& manager);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    MonitoredEntry::EntryManager* tipped_ = nullptr;  // the manager the tips read
};

}  // namespace UI
