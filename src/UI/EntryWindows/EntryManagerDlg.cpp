/*
 * Builds the entry manager window: a list of monitored entries beside buttons that switch
 * monitoring, open an entry's notification items, add, remove or edit entries. Button handlers run
 * through Guarded. Entry changes go through an EntryManager::Transaction, and Refresh reloads the
 * list and re-enables the buttons from the selected entry's state. Slow work runs as a Job that
 * the status bar follows while its button is marked busy: waiting for the subscription after a
 * switch, and opening the browser. wait_ holds the current subscription wait so that only one runs
 * at a time.
 */
#include "Norvane/UI/EntryWindows/EntryManagerDlg.hpp"

#include "MonitoredEntry/Duplicate.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/SubscriptionWait.hpp"
#include "Norvane/UI/Desktop/NotificationStyle.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Norvane/UI/Window/Placement.hpp"
#include "Utility/Limits.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>


namespace UI {

using MonitoredEntry::Entry;
using MonitoredEntry::EntryManager;

namespace {

constexpr unsigned int removeQuestion = 115;
constexpr unsigned int entryLimit = 120;

// Buttons start without a parent; adding them to the dialog's layouts below reparents them to it.
QPushButton* Button(int id, unsigned int textId) { return MakeControl<QPushButton>(nullptr, id, textId); }

}  // namespace

EntryManagerDlg::EntryManagerDlg(std::shared_ptr<EntryManager> manager, WizardOpener wizard, QWidget* parent)
    : View<QDialog>(parent), manager_(std::move(manager)), wizard_(std::move(wizard))
{
    setObjectName(QStringLiteral("132"));
    setWindowTitle(QString::fromStdWString(LoadString(126)));
    setWindowIcon(Icon(IconId::Application));
    // A window of its own in the task bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // The source reads the manager the dialog holds; manager_ is already set from the initializer
    // list.
    source_ = std::make_unique<EntryListSource>(*manager_);
    list_ = Named(new EntryListCtrl(this), ListId);
    list_->setAccessibleName(TableText(StringId::EntryListName));
    list_->SetSource(source_.get());
    list_->CreateColumns(*manager_);
    // List errors are rethrown inside RunGuarded, so they are reported like the dialog's own but
    // tagged with the list's name.
    list_->SetErrorHandler([this](std::exception_ptr error) {
        RunGuarded(this, "EntryListCtrl", [&] { std::rethrow_exception(error); });
    });
    // The columns fit whole: no scroll bar to see the last one.
    list_->horizontalHeader()->setStretchLastSection(true);
    // Header length plus both frame edges plus a vertical scroll bar's width keeps every column
    // visible even when the scroll bar appears.
    list_->setMinimumWidth(list_->horizontalHeader()->length() + 2 * list_->frameWidth() +
                           list_->verticalScrollBar()->sizeHint().width());

    switchButton_ = Button(1055, 191);
    itemsButton_ = Button(1054, 188);
    addButton_ = Button(1083, 187);
    removeButton_ = Button(1053, 190);
    detailButton_ = Button(1052, 189);
    closeButton_ = Button(1, 192);
    status_ = new JobStatus(this);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {switchButton_, itemsButton_, addButton_, removeButton_, detailButton_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    // How events reach the person: a setting of the program, kept beside its entries.
    layout->addWidget(new NotificationStyleBox(this));
    layout->addWidget(status_);
    // At least the header length plus 180 wide and 240 high, or the layout's own hint where that
    // is larger.
    resize(sizeHint().expandedTo(QSize(list_->horizontalHeader()->length() + 180, 240)));

    // Every handler wired through this helper runs inside Guarded, so an exception from it is
    // reported, not thrown into Qt's signal dispatch.
    auto on = [this](QPushButton* button, void (EntryManagerDlg::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(switchButton_, &EntryManagerDlg::OnSwitchMonitoring);
    on(itemsButton_, &EntryManagerDlg::OnOpenNotificationItems);
    on(addButton_, &EntryManagerDlg::OnAdd);
    on(removeButton_, &EntryManagerDlg::OnRemove);
    on(detailButton_, &EntryManagerDlg::OnDetailSettings);
    connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        Guarded([this] { UpdateButtons(); });
    });

    // Refresh runs before AttachView, so every widget that OnUpdate touches is in place and filled
    // by then.
    Refresh();
    AttachView(manager_);
}

// Pairs the AttachView at the end of the constructor.
EntryManagerDlg::~EntryManagerDlg() { DetachView(); }

// A finished wait still held in wait_ counts as not waiting.
bool EntryManagerDlg::Waiting() const { return wait_ && wait_->Running(); }

void EntryManagerDlg::OnUpdate()
{
    Guarded([this] { Refresh(); });
}

void EntryManagerDlg::Refresh()
{
    list_->Refresh();
    // The list always has its current row selected while it has rows, so that the
    // buttons work at once, from the keyboard too.
    if (!list_->SelectedKey() && list_->ItemCount() > 0) list_->selectRow(0);
    UpdateButtons();
}

std::optional<ID> EntryManagerDlg::Selected() const { return list_->SelectedKey(); }

void EntryManagerDlg::UpdateButtons()
{
    const std::optional<ID> selected = Selected();
    bool monitoring = false;
    if (selected) {
        std::lock_guard lock(*manager_);
        const auto& db = manager_->GetDB();
        // A stale selection whose entry was removed leaves monitoring false, so the items button
        // stays off.
        monitoring = db.Contains(*selected) && db.GetEntry(*selected).IsMonitoring();
    }
    // Switching is refused while a subscription wait runs; remove and detail need only a
    // selection.
    switchButton_->setEnabled(selected.has_value() && !Waiting());
    itemsButton_->setEnabled(monitoring);
    removeButton_->setEnabled(selected.has_value());
    detailButton_->setEnabled(selected.has_value());
    addButton_->setEnabled(true);
    closeButton_->setEnabled(true);
}

void EntryManagerDlg::OnSwitchMonitoring()
{
    // Repeats the button's rule, so the handler itself never starts a second wait.
    if (Waiting()) return;
    const std::optional<ID> selected = Selected();
    if (!selected) return;
    {
        EntryManager::Transaction transaction(*manager_);
        // If the entry was removed meanwhile, the transaction ends without Commit and nothing
        // changes.
        if (!transaction.Contains(*selected)) return;
        // Changes go to a copy; the stored entry changes only through SetEntry and Commit.
        const std::shared_ptr<Entry> copy = transaction.GetEntryCopy(*selected);
        auto property = copy->GetProperty();
        property.SetMonitoring(!property.GetMonitoring());
        // Stored on the copy before the search, so the Duplicate condition is built from the
        // updated entry.
        copy->SetProperty(property);
        if (property.GetMonitoring()) {
            // One monitored entry per host: the others on this host stop.
            const auto others = manager_->Search(MonitoredEntry::Conditions::Duplicate<Entry>(*copy));
            for (const Entry& other : *others) {
                const std::shared_ptr<Entry> stopped = transaction.GetEntryCopy(other.GetID());
                auto stoppedProperty = stopped->GetProperty();
                stoppedProperty.SetMonitoring(false);
                stopped->SetProperty(stoppedProperty);
                transaction.SetEntry(stopped);
            }
        }
        // Every switch, on or off, resets the subscription state to 0 before the commit.
        property.SetSubscriptionState(0);
        copy->SetProperty(property);
        transaction.SetEntry(copy);
        // One commit covers the switched entry and every entry stopped with it.
        transaction.Commit();
    }
    // The button stays busy until the subscription keeper has acted on the entry, or the
    // wait limit has passed; the rest of the window works meanwhile.
    FollowSubscription(*selected);
}

void EntryManagerDlg::FollowSubscription(const ID& id)
{
    // Only one wait at a time: a running wait is killed before the new job starts.
    if (wait_) wait_->KillJob();
    Job* job = UI::FollowSubscription(this, manager_, id, [this](const SubscriptionOutcome& outcome) {
        TellRefusal(this, outcome);
    });
    // Stored so that Waiting and the next FollowSubscription see this job.
    wait_ = job;
    status_->Follow(job, TableText(StringId::WaitingForSubscription));
    MarkBusy(switchButton_, job);
    // Once the wait is over, the switch follows the selection again.
    connect(job, &Job::Finished, this, [this] { Guarded([this] { UpdateButtons(); }); });
}

void EntryManagerDlg::OnOpenNotificationItems()
{
    const std::optional<ID> selected = Selected();
    if (!selected) return;
    // Copies are taken under the lock, so the worker reads no shared entry.
    std::optional<MonitoredEntry::MFP> mfp;
    MonitoredEntry::User user;
    {
        std::lock_guard lock(*manager_);
        const auto& db = manager_->GetDB();
        if (!db.Contains(*selected)) return;
        const auto& property = db.GetEntry(*selected).GetProperty();
        mfp = property.GetMFP();
        user = property.GetUser();
    }
    // The browser starts on a worker, without the entry lock held.
    const MachineRequests requests = MachineRequests::Current();
    Job* job = StartRequest<bool>(
        this, [requests, mfp = *mfp, user](JobControl&) { return requests.openNotificationItems(mfp, user); },
        [this](const JobResult& result, const bool* opened) {
            // A killed job or an opened browser ends quietly. A result of false means the request
            // ran but the browser did not open. No result at all shows the request's failure text.
            if (result.Killed() || (opened && *opened)) return;
            Message::Tell(this, opened ? StringId::BrowserNotOpened : RequestFailureText(result));
        });
    status_->Follow(job, TableText(StringId::OpeningBrowser));
    MarkBusy(itemsButton_, job);
}

void EntryManagerDlg::OnAdd()
{
    std::size_t count = 0;
    {
        std::lock_guard lock(*manager_);
        count = manager_->GetDB().Count();
    }
    // A negative entryMax is taken as 0, so any count blocks adding. With entryMax 5, a click at
    // count 5 is stopped.
    if (count >= static_cast<std::size_t>(std::max(0, Limits::Current().entryMax))) {
        Message::Tell(this, entryLimit, MessageIcon::Stop);
        return;
    }
    // Without a wizard opener, the click does nothing past the limit check.
    if (wizard_) wizard_(this);
}

void EntryManagerDlg::OnRemove()
{
    const std::optional<ID> selected = Selected();
    if (!selected) return;
    const ID id = *selected;
    // The safe answer is the default one: the entry stays.
    Message::Ask(
        this, removeQuestion,
        [this, id](bool yes) {
            if (!yes) return;
            Guarded([this, id] {
                {
                    EntryManager::Transaction transaction(*manager_);
                    // Commits only if the erase found the entry; an ID already removed changes
                    // nothing.
                    if (transaction.Erase(id)) transaction.Commit();
                }
                // Runs after the transaction block has closed, so the list shows the removal.
                Refresh();
            });
        },
        false);
}

void EntryManagerDlg::OnDetailSettings()
{
    const std::optional<ID> selected = Selected();
    // Only one settings sheet at a time: a click while sheet_ is set does nothing.
    if (!selected || sheet_) return;
    auto* sheet = new EntryConfigSheet(*manager_, *selected, this);
    // Deleted when closed, so the dialog never deletes it itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the entry manager only, so the tray menu (Exit) stays within reach.
    sheet->setWindowModality(Qt::WindowModal);
    const ID id = *selected;
    // id is copied, so the callback follows the entry that was edited, not whatever is selected
    // when the sheet closes.
    connect(sheet, &QDialog::accepted, this, [this, sheet, id] {
        // Another machine or password: the keeper subscribes again; its answer is told.
        if (sheet->Resubscribes()) Guarded([this, id] { FollowSubscription(id); });
    });
    sheet_ = sheet;
    // open shows the sheet without blocking; its result arrives through the accepted signal.
    sheet->open();
}

// Every guarded call is reported under the name EntryManagerDlg.
void EntryManagerDlg::Guarded(const std::function<void()>& work) { RunGuarded(this, "EntryManagerDlg", work); }

QDialog* MakeEntryManagerDlg(std::shared_ptr<EntryManager> manager, EntryManagerDlg::WizardOpener wizard)
{
    // Created without a parent, so it is a top-level window; Placement puts it at a corner before
    // it is returned.
    auto* dialog = new EntryManagerDlg(std::move(manager), std::move(wizard));
    Placement::AtCorner(dialog);
    return dialog;
}

}  // namespace UI
