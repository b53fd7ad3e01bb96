#pragma once
// The entry manager dialog: every entry with its machine, status, user and notice
// setting; switching monitoring, the notification-item page, adding through the
// wizard, removing, and the detail settings. Modeless; refreshes on change notices.
// What it asks of a machine or of the desktop runs as a job, shown in its status line.

#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Window/View.hpp"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace UI {

class EntryListCtrl;
class EntryListSource;
class Job;
class JobStatus;
struct SubscriptionOutcome;

class EntryManagerDlg : public View<QDialog> {
public:
    /// Control numbers (objectName) beyond the template's.
    static constexpr int ListId = 1082;

    /// Opens the add-entry wizard over `parent` (it returns at once).
    using WizardOpener = std::function<void(QWidget* parent)>;

    EntryManagerDlg(std::shared_ptr<MonitoredEntry::EntryManager> manager, WizardOpener wizard,
                    QWidget* parent = nullptr);
    ~EntryManagerDlg() override;

    EntryListCtrl& List() const { return *list_; }
    /// True while the dialog follows the subscription keeper after a change.
    bool Waiting() const;
    /// The detail settings open now, if any.
    QDialog* Sheet() const { return sheet_; }

    void OnSwitchMonitoring();
    void OnOpenNotificationItems();
    void OnAdd();
    void OnRemove();
    void OnDetailSettings();

protected:
    void OnUpdate() override;

private:
    void Refresh();
    void UpdateButtons();
    std::optional<ID> Selected() const;
    /// Follows the keeper's work on entry `id` in the status line, the switch button busy.
    void FollowSubscription(const ID& id);
    /// Runs a button's work; a failure is reported and never reaches the toolkit.
    void Guarded(const std::function<void()>& work);

    std::shared_ptr<MonitoredEntry::EntryManager> manager_;
    WizardOpener wizard_;
    std::unique_ptr<EntryListSource> source_;
    EntryListCtrl* list_ = nullptr;
    QPushButton* switchButton_ = nullptr;
    QPushButton* itemsButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* detailButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    JobStatus* status_ = nullptr;
    QPointer<Job> wait_;
    QPointer<QDialog> sheet_;
};

/// The dialog as the main window opens it: deleted when closed, its bottom-right
/// corner at the bottom-right corner of the work area.
QDialog* MakeEntryManagerDlg(std::shared_ptr<MonitoredEntry::EntryManager> manager,
                             EntryManagerDlg::WizardOpener wizard);

}  // namespace UI
