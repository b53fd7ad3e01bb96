/*
 * Shows a modal list of machines for the user to pick one, either from a given list or from a
 * search run through the injected runner. StartSearch creates a shared Run that both the window
 * and the search work hold. Each machine found is queued to the window thread and added through
 * Found. When the work ends, SearchEnded installs the final list, shows the unavailable note, or
 * stores the failure and rejects. Fill rebuilds the rows from machines_ and stores each row's
 * index as user data, which accept reads to set chosen_.
 */
#include "discovery/SelectionDialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

namespace Discovery {
namespace {

QString Qt16(const std::wstring& text) { return QString::fromStdWString(text); }

// One Texts for the whole process; the constructor reads it, so SetTexts only affects dialogs made
// afterwards.
SelectionDialog::Texts& CurrentTexts()
{
    static SelectionDialog::Texts texts;
    return texts;
}

}  // namespace

// One search: shared by the window (window thread) and the search's work.
struct SelectionDialog::Run {
    std::atomic<bool> stop{false};
    // Becomes null when the dialog is destroyed, so queued Found calls and the end callback are
    // dropped instead of reaching a deleted window.
    QPointer<SelectionDialog> window;  // window thread only
    // Written by the work before `done` runs, read by the window afterwards.
    std::vector<Machine> machines;
    std::exception_ptr failure;
    // Set when the search throws NoDiscoveryService; SearchEnded then shows note_ and keeps
    // whatever list it had.
    bool unavailable = false;
};

// A given list, even an empty one, is shown without searching; nullopt starts a search at once.
SelectionDialog::SelectionDialog(std::optional<std::vector<Machine>> known, SearchFunction search, Runner runner,
                                 QWidget* parent)
    : QDialog(parent), machines_(known.value_or(std::vector<Machine>{})), search_(std::move(search)),
      runner_(std::move(runner))
{
    const Texts& texts = CurrentTexts();
    setWindowTitle(texts.caption);
    setModal(true);

    auto* prompt = new QLabel(texts.prompt, this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("machineList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels(texts.columns);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    prompt->setBuddy(list_);

    searchLine_ = new QWidget(this);
    searchLine_->setObjectName(QStringLiteral("searchLine"));
    auto* searching = new QLabel(texts.searching, searchLine_);
    auto* bar = new QProgressBar(searchLine_);
    // A range of 0..0 makes the bar a busy indicator with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    bar->setAccessibleName(texts.searching);
    auto* stop = new QPushButton(texts.stop, searchLine_);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setAutoDefault(false);
    auto* line = new QHBoxLayout(searchLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(searching, 1);
    line->addWidget(bar);
    line->addWidget(stop);
    searchLine_->hide();

    note_ = new QLabel(texts.unavailable, this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    note_->hide();

    searchButton_ = new QPushButton(texts.search, this);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    searchButton_->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    auto* cancel = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* row = new QHBoxLayout;
    row->addWidget(searchButton_);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list_);
    layout->addWidget(searchLine_);
    layout->addWidget(note_);
    layout->addLayout(row);
    resize(560, 320);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &SelectionDialog::UpdateButtons);
    // Routed through accept so that chosen_ is set exactly as with the OK button.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(searchButton_, &QPushButton::clicked, this, &SelectionDialog::StartSearch);
    connect(stop, &QPushButton::clicked, this, &SelectionDialog::StopSearch);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SelectionDialog::reject);
    Fill();
    // Runs after Fill, so the window already shows an empty list while the search begins.
    if (!known) StartSearch();
}

// Only raises the stop flag; the work may go on, but its callbacks find window null once the
// dialog is gone.
SelectionDialog::~SelectionDialog() { StopSearch(); }

void SelectionDialog::SetTexts(const Texts& texts) { CurrentTexts() = texts; }

void SelectionDialog::Fill()
{
    // The row chosen stays chosen when the list is made again.
    std::optional<Machine> selected;
    // The index is checked because machines_ may already be cleared, as in StartSearch, which
    // empties it before calling Fill.
    if (const auto items = list_->selectedItems(); !items.isEmpty()) {
        const auto index = items.front()->data(0, Qt::UserRole).toULongLong();
        if (index < machines_.size()) selected = machines_[index];
    }
    // Clearing and refilling would emit itemSelectionChanged for every row; UpdateButtons is
    // called once at the end instead.
    const QSignalBlocker blocker(list_);
    list_->clear();
    QTreeWidgetItem* reselect = nullptr;
    for (std::size_t i = 0; i < machines_.size(); ++i) {
        const Machine& machine = machines_[i];
        const std::wstring& name = machine.firstName.empty() ? machine.secondName : machine.firstName;
        auto* item = new QTreeWidgetItem(list_, {Qt16(name), Qt16(machine.host), QString::number(machine.http),
                                                 QString::number(machine.https)});
        item->setData(0, Qt::UserRole, qulonglong(i));
        // Rows are matched by equality, so with duplicate machines the last equal row is the one
        // reselected.
        if (selected && machine == *selected) reselect = item;
    }
    // The list opens with its current row selected, for the keyboard as for the eye.
    if (!reselect && list_->topLevelItemCount() > 0) reselect = list_->topLevelItem(0);
    if (reselect) list_->setCurrentItem(reselect);
    UpdateButtons();
}

void SelectionDialog::StartSearch()
{
    // Only one search runs at a time; a second click while run_ is set does nothing.
    if (run_) return;
    auto run = std::make_shared<Run>();
    run->window = this;
    run_ = run;
    machines_.clear();
    Fill();
    note_->hide();
    searchLine_->show();
    searchButton_->setEnabled(false);

    // Copied into the work so that the work never has to reach the dialog for it.
    auto search = search_;
    SearchWork work = [run, search](const Stopped& killed) {
        // Stops on either the window's flag or the runner's check; an empty killed function counts
        // as never killed.
        const Stopped stopped = [run, killed] { return run->stop.load() || (killed && killed()); };
        try {
            run->machines = search(
                [run](const Machine& machine) {
                    // Each machine goes to the window as soon as it is known.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [run, machine] {
                            // A machine queued before Stop was pressed is dropped once stop is
                            // set, so a stopped list no longer grows.
                            if (run->window && !run->stop) run->window->Found(machine);
                        },
                        Qt::QueuedConnection);
                },
                stopped);
        } catch (const NoDiscoveryService&) {
            run->unavailable = true;
        } catch (...) {
            run->failure = std::current_exception();
        }
    };
    runner_(this, std::move(work), [run] {
        if (run->window) run->window->SearchEnded(run);
    });
}

void SelectionDialog::StopSearch()
{
    if (run_) run_->stop = true;
}

void SelectionDialog::Found(const Machine& machine)
{
    machines_.push_back(machine);
    Fill();
}

void SelectionDialog::SearchEnded(const std::shared_ptr<Run>& run)
{
    // Only the end of the current run is handled.
    if (run != run_) return;
    run_.reset();
    searchLine_->hide();
    searchButton_->setEnabled(true);
    if (run->failure) {
        // No exception may cross the event loop; the caller learns of it after the window.
        failure_ = run->failure;
        // Closes the dialog with chosen_ unset; failure_ keeps the exception for the caller.
        reject();
        return;
    }
    if (run->unavailable) {
        note_->show();
        return;
    }
    // A search that was stopped keeps what it had found; one that ended shows its order.
    if (!run->stop) machines_ = run->machines;
    Fill();
}

void SelectionDialog::UpdateButtons() { ok_->setEnabled(!list_->selectedItems().isEmpty()); }

void SelectionDialog::accept()
{
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // The row's index is valid, because every change to machines_ is followed by Fill, which
    // renumbers the rows.
    chosen_ = machines_.at(selected.front()->data(0, Qt::UserRole).toULongLong());
    QDialog::accept();
}

}  // namespace Discovery
