/*
 * Lets the person pick a machine found by a background search, or type one in with the manual box,
 * and then asks that machine for its security policy to choose the next page. The chosen values
 * live in the nameValue_, hostValue_, httpValue_, httpsValue_ and ssl_ fields. ShowValues copies
 * them into the controls, OnEdited and OnSelectionChanged copy back into them, and CheckValues
 * judges them to set the field notes and Next. A running search appends each machine found to
 * machines_ and to the list in the same order, so a list row indexes machines_. LeaveCheck writes
 * the built MFP into the wizard's entry property only once the machine has answered.
 */
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"

#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "HTTP/Error.hpp"
#include "MonitoredEntry/Duplicate.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/Fields.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"

#include <ostrel/exception.hpp>

#include <QGridLayout>
#include <QListWidget>
#include <QRegularExpressionValidator>

#include <climits>
#include <mutex>

namespace UI::EntryWizard {

namespace {
// String-table ids for this page's texts; the search button's id is the same one UserPages uses
// for its refresh button.
constexpr unsigned int prompt = 110;
constexpr unsigned int searchText = 186;
constexpr unsigned int manualText = 164;
constexpr unsigned int nameText = 121;
constexpr unsigned int hostText = 130;
constexpr unsigned int httpText = 131;
constexpr unsigned int httpsText = 132;
constexpr unsigned int sslText = 193;

// Typed machines start on the web service's usual ports.
constexpr int manualHTTP = 80;
constexpr int manualHTTPS = 443;

// An empty port edit means no port; text that is no port number at all (too large for
// any port) becomes -1, which no machine accepts, so Next stays off.
boost::optional<int> ParsePort(const QString& text)
{
    if (text.isEmpty()) return boost::none;
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    // The validator allows up to ten digits, so "9999999999" still parses as a long long but is
    // above INT_MAX and becomes -1, while "70000" passes here and is caught later by PortFault.
    if (!ok || value < 0 || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

// No port shows as an empty edit, which ParsePort turns back into none.
QString PortText(const boost::optional<int>& port) { return port ? QString::number(*port) : QString(); }

// A missing port is no fault here; CheckValues names a missing port separately, only when the
// chosen protocol needs it.
bool PortFault(const boost::optional<int>& port) { return port && (*port < 0 || *port > 65535); }

}  // namespace

// ssl_ starts from the wizard's default entry, so the SSL box shows that default before anything
// is chosen.
MachineSelectPage::MachineSelectPage(Wizard& wizard)
    : Page(wizard, PageKey::MachineSelect, 1), ssl_(wizard.GetDefaultEntryProperty().GetMFP().GetSSL())
{
    // List rows are added only by AddMachine, in step with machines_, so row i shows machines_[i].
    list_ = new QListWidget(this);
    Named(list_, ControlId::MachineList);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    search_ = MakeControl<QPushButton>(this, ControlId::Search, searchText);
    manualBox_ = MakeControl<QCheckBox>(this, ControlId::Manual, manualText);
    name_ = MakeControl<QLabel>(this, ControlId::Name);
    host_ = MakeControl<QLineEdit>(this, ControlId::Host);
    http_ = MakeControl<QLineEdit>(this, ControlId::HTTP);
    https_ = MakeControl<QLineEdit>(this, ControlId::HTTPS);
    sslBox_ = MakeControl<QCheckBox>(this, ControlId::SSL, sslText);
    host_->setMaxLength(255);
    // Digits only, empty allowed, so ParsePort never sees signs or letters; one validator, owned
    // by the page, serves both port edits.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this);
    http_->setValidator(digits);
    https_->setValidator(digits);
    hostNote_ = new FieldNote(host_, ControlId::HostNote, this);
    httpNote_ = new FieldNote(http_, ControlId::HTTPNote, this);
    httpsNote_ = new FieldNote(https_, ControlId::HTTPSNote, this);
    discoveryNote_ = MakeControl<QLabel>(this, ControlId::DiscoveryNote);
    discoveryNote_->setWordWrap(true);
    // Shown only when a finished search reports discovery unavailable or no machines found.
    discoveryNote_->hide();

    auto* layout = new QGridLayout(this);
    layout->addWidget(FieldLabel(this, ControlId::MachinePrompt, prompt, 'M', list_), 0, 0, 1, 3);
    layout->addWidget(list_, 1, 0, 1, 2);
    layout->addWidget(search_, 1, 2, Qt::AlignTop);
    layout->addWidget(discoveryNote_, 2, 0, 1, 3);
    layout->addWidget(manualBox_, 3, 0, 1, 3);
    auto* nameLabel = MakeControl<QLabel>(this, ControlId::NameLabel, nameText);
    nameLabel->setBuddy(name_);
    // name_ is a plain label, so a screen reader gets its name from the caption explicitly.
    name_->setAccessibleName(nameLabel->text());
    layout->addWidget(nameLabel, 4, 0);
    layout->addWidget(name_, 4, 1, 1, 2);
    layout->addWidget(FieldLabel(this, ControlId::HostLabel, hostText, 'H', host_), 5, 0);
    layout->addWidget(host_, 5, 1, 1, 2);
    layout->addWidget(hostNote_, 6, 1, 1, 2);
    layout->addWidget(FieldLabel(this, ControlId::HTTPLabel, httpText, 'P', http_), 7, 0);
    layout->addWidget(http_, 7, 1);
    layout->addWidget(httpNote_, 8, 1, 1, 2);
    layout->addWidget(FieldLabel(this, ControlId::HTTPSLabel, httpsText, 'S', https_), 9, 0);
    layout->addWidget(https_, 9, 1);
    layout->addWidget(httpsNote_, 10, 1, 1, 2);
    layout->addWidget(sslBox_, 11, 0, 1, 3);
    layout->addWidget(Status(), 12, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    // Every handler connected below runs through Guard, so a throw inside it is reported by the
    // wizard.
    auto guarded = [this, &wizard](void (MachineSelectPage::*handler)()) { return Guard(this, handler, wizard); };
    connect(search_, &QPushButton::clicked, this, guarded(&MachineSelectPage::StartSearch));
    connect(list_, &QListWidget::itemSelectionChanged, this, guarded(&MachineSelectPage::OnSelectionChanged));
    connect(manualBox_, &QCheckBox::clicked, this, guarded(&MachineSelectPage::OnManualClicked));
    connect(sslBox_, &QCheckBox::clicked, this, guarded(&MachineSelectPage::OnEdited));
    // textChanged also fires on setText, which is why ShowValues raises showing_ around its
    // updates.
    for (QLineEdit* edit : {host_, http_, https_})
        connect(edit, &QLineEdit::textChanged, this, guarded(&MachineSelectPage::OnEdited));

    // The machines are searched for once the page is shown: the wizard opens at once.
    ClearValues();
    // manual_ is false here, so values start blank, the list is usable, the edits are read-only
    // and Next is off because the host is empty.
    ShowValues();
    UpdateControls();
    UpdateButtons();
}

MonitoredEntry::MFP MachineSelectPage::BuildMFP() const
{
    // Starting from the default MFP carries over every setting this page does not set.
    MonitoredEntry::MFP mfp = GetDefaultEntryProperty().GetMFP();
    mfp.SetName(nameValue_);
    mfp.SetHost(hostValue_);
    mfp.SetHTTP(httpValue_);
    mfp.SetHTTPS(httpsValue_);
    mfp.SetSSL(ssl_);
    return mfp;
}

void MachineSelectPage::OnActivate()
{
    // The first time only: a search the person left part-way keeps what it found, and
    // "更新" searches again.
    if (!searchStarted_) StartSearch();
    // Next is judged again on each visit, since HostTaken asks the entry manager at that moment.
    UpdateButtons();
}

void MachineSelectPage::StartSearch()
{
    // The killed job's done callback returns at result.Killed(), so it neither sets searched_ nor
    // shows a note.
    if (searchJob_) searchJob_->KillJob();
    {
        // Blocked so clearing fires no selection handler that would read the emptied machines_.
        const QSignalBlocker blocker(list_);
        machines_.clear();
        list_->clear();
    }
    // The old selection went with the old list.
    if (!manual_) {
        // Typed values do not come from the list, so manual mode keeps them.
        ClearValues();
        ShowValues();
    }
    discoveryNote_->hide();
    searchStarted_ = true;
    // searchStarted_ stops OnActivate from searching again; searched_ stays false until this
    // search ends.
    searched_ = false;
    search_->setEnabled(false);
    UpdateButtons();

    // The posted callbacks may run after the page is gone; self is then null and nothing is added.
    QPointer<MachineSelectPage> self(this);
    Job* job = StartRequest<SearchAgent::Browsed>(
        this,
        [self](JobControl& control) {
            // Runs on the job's thread; Browse gets one callback per machine and a check for being
            // killed.
            SearchAgent agent;
            // Each machine joins the list as soon as it is known to be one.
            return agent.Browse(
                [&control, self](const MonitoredEntry::MFP& mfp) {
                    // The machine is copied into the posted callback, so list_ and machines_ are
                    // changed only on the GUI thread.
                    control.OnGuiThread([self, mfp] {
                        if (self) self->AddMachine(mfp);
                    });
                },
                [&control] { return control.Killed(); });
        },
        [this](const JobResult& result, const SearchAgent::Browsed* browsed) {
            // Enabled again even after a kill, except in manual mode.
            search_->setEnabled(!manual_);
            if (result.Killed()) return;
            searched_ = true;
            if (!browsed) {
                // A failed search leaves typing a machine in.
                Message::Tell(this, RequestFailureText(result));
                return;
            }
            // An available search that found machines leaves the note hidden.
            if (*browsed == SearchAgent::Browsed::Unavailable) {
                discoveryNote_->setText(TableText(StringId::DiscoveryUnavailable));
                discoveryNote_->show();
            } else if (machines_.empty()) {
                discoveryNote_->setText(TableText(StringId::NoMachinesFound));
                discoveryNote_->show();
            }
        });
    // Followed only by the status line, not by Page::Follow, so a running search does not make the
    // page Busy and does not block Next or Back.
    searchJob_ = job;
    Status()->Follow(job, TableText(StringId::SearchingMachines));
}

void MachineSelectPage::AddMachine(const MonitoredEntry::MFP& mfp)
{
    const QSignalBlocker blocker(list_);
    // Appended before the row so that row index and machines_ index stay equal.
    machines_.push_back(mfp);
    list_->addItem(Str(SearchAgent::DisplayText(mfp)));
}

bool MachineSelectPage::HostTaken(const std::wstring& host) const
{
    if (host.empty()) return false;
    // The candidate is the default entry with only the host replaced, so the duplicate condition
    // compares full entry properties.
    MonitoredEntry::EntryProperty candidate = GetDefaultEntryProperty();
    MonitoredEntry::MFP mfp = candidate.GetMFP();
    mfp.SetHost(host);
    candidate.SetMFP(mfp);
    MonitoredEntry::EntryManager& manager = GetWizard().Manager();
    // The manager stays locked while Search runs; any match means the host already belongs to an
    // entry.
    std::lock_guard lock(manager);
    return !manager.Search(MonitoredEntry::Conditions::Duplicate<MonitoredEntry::EntryProperty>(candidate))->empty();
}

Page::Leave MachineSelectPage::LeaveCheck()
{
    // CheckValues also refreshes the field notes, so staying shows the person why.
    if (!CheckValues()) return Leave::Stay;
    const MonitoredEntry::MFP mfp = BuildMFP();
    const MachineRequests requests = MachineRequests::Current();
    Job* job = StartRequest<int>(
        this, [requests, mfp](JobControl&) { return requests.securityPolicy(mfp); },
        [this, mfp](const JobResult& result, const int* policy) {
            if (result.Killed()) return;
            int next = PageKey::UserInput;
            if (policy) {
                // Policy 0 leads to choosing from the machine's user list; any other value, say 2,
                // leads to typing the account in.
                next = *policy == 0 ? PageKey::UserSelect : PageKey::UserInput;
            } else if (GetWizard().GetSettings().checkConnect || RequestFailureText(result) == StringId::ActionFailed) {
                Message::Tell(this, RequestFailureText(result));
                return;
            }
            // Without an answer and without the connection check, the account is typed in.
            next_ = next;
            // The machine reaches the entry property only now, so later pages read the machine
            // that answered.
            MonitoredEntry::EntryProperty property = GetEntryProperty();
            property.SetMFP(mfp);
            SetEntryProperty(property);
            // LeaveAnswered approves the move and calls the wizard's next(), which now passes
            // validatePage.
            LeaveAnswered(true);
        });
    Follow(job, StringId::AskingMachine);
    // validatePage refuses for now; the move comes from the callback above.
    return Leave::Pending;
}

void MachineSelectPage::OnSelectionChanged()
{
    const auto selected = list_->selectedItems();
    // -1 when nothing is selected, which falls to clearing the values.
    const int row = selected.isEmpty() ? -1 : list_->row(selected.front());
    if (row >= 0 && static_cast<std::size_t>(row) < machines_.size()) {
        const MonitoredEntry::MFP& mfp = machines_[static_cast<std::size_t>(row)];
        nameValue_ = mfp.GetName();
        hostValue_ = mfp.GetHost();
        httpValue_ = mfp.GetHTTP();
        httpsValue_ = mfp.GetHTTPS();
        // A machine that answers only over HTTPS is reached over it; the next machine
        // chosen gets the person's own choice back.
        if (SearchAgent::AnswersOnlyOverHttps(mfp)) {
            // The flag is set only if discovery turned SSL on: with SSL off, choosing an
            // HTTPS-only machine turns SSL on and sets the flag, and choosing an ordinary machine
            // next turns it off again; had SSL already been on, the flag stays false and SSL stays
            // on.
            sslFromDiscovery_ = !ssl_ || sslFromDiscovery_;
            ssl_ = true;
        } else if (sslFromDiscovery_) {
            ssl_ = false;
            sslFromDiscovery_ = false;
        }
    } else {
        ClearValues();
    }
    ShowValues();
    UpdateButtons();
}

void MachineSelectPage::OnManualClicked()
{
    // The selection is cleared with signals blocked, and the values are cleared directly below.
    manual_ = manualBox_->isChecked();
    {
        const QSignalBlocker blocker(list_);
        list_->clearSelection();
    }
    // Switching either way drops the values: manual mode starts with ports 80 and 443, and list
    // mode starts blank.
    ClearValues();
    ShowValues();
    UpdateControls();
    UpdateButtons();
}

void MachineSelectPage::OnEdited()
{
    // Ignores the signals that ShowValues' own updates raise.
    if (showing_) return;
    if (ssl_ != sslBox_->isChecked()) sslFromDiscovery_ = false;  // the person's own choice now
    ssl_ = sslBox_->isChecked();
    // In list mode the edits are read-only and the values come from machines_, so only the SSL box
    // is read.
    if (manual_) {
        hostValue_ = host_->text().toStdWString();
        httpValue_ = ParsePort(http_->text());
        httpsValue_ = ParsePort(https_->text());
    }
    UpdateButtons();
}

void MachineSelectPage::ClearValues()
{
    nameValue_ = boost::none;
    hostValue_.clear();
    httpValue_ = manual_ ? boost::optional<int>(manualHTTP) : boost::none;
    httpsValue_ = manual_ ? boost::optional<int>(manualHTTPS) : boost::none;
}

void MachineSelectPage::ShowValues()
{
    // setChecked raises no clicked signal, so OnManualClicked is not entered again from here.
    showing_ = true;
    name_->setText(nameValue_ ? Str(*nameValue_) : QString());
    host_->setText(Str(hostValue_));
    http_->setText(PortText(httpValue_));
    https_->setText(PortText(httpsValue_));
    manualBox_->setChecked(manual_);
    sslBox_->setChecked(ssl_);
    showing_ = false;
}

void MachineSelectPage::UpdateControls()
{
    list_->setEnabled(!manual_);
    // Leaving manual mode does not enable the search button while a search job still runs.
    search_->setEnabled(!manual_ && !(searchJob_ && searchJob_->Running()));
    for (QLineEdit* edit : {host_, http_, https_}) edit->setReadOnly(!manual_);
}

bool MachineSelectPage::CheckValues()
{
    // Nothing chosen or typed yet is no fault to name.
    const bool blank = hostValue_.empty();
    // The host is tried on its own with HTTP set to 0, so the host note follows the host and the
    // ports get their own notes below.
    MonitoredEntry::MFP hostOnly;
    hostOnly.SetHost(hostValue_);
    hostOnly.SetHTTP(0);
    if (blank)
        hostNote_->Clear();
    else if (!hostOnly.IsValid())
        hostNote_->Say(TableText(StringId::InvalidHost));
    else if (HostTaken(hostValue_))
        hostNote_->Say(TableText(StringId::HostTaken));
    else
        hostNote_->Clear();

    // Example: with SSL on, an empty HTTPS port gets SslNeedsHttpsPort while an empty HTTP port
    // gets no note; 70000 in either edit gets InvalidPort.
    if (PortFault(httpValue_))
        httpNote_->Say(TableText(StringId::InvalidPort));
    else if (!blank && !ssl_ && !httpValue_)
        httpNote_->Say(TableText(StringId::HttpNeedsPort));
    else
        httpNote_->Clear();
    if (PortFault(httpsValue_))
        httpsNote_->Say(TableText(StringId::InvalidPort));
    else if (!blank && ssl_ && !httpsValue_)
        httpsNote_->Say(TableText(StringId::SslNeedsHttpsPort));
    else
        httpsNote_->Clear();

    // The port notes do not enter here; the ports count only through BuildMFP().IsValid().
    return !blank && !hostNote_->Faulty() && BuildMFP().IsValid();
}

// The first page offers Next or nothing, never Back.
void MachineSelectPage::UpdateButtons() { SetWizardButtons(CheckValues() ? Next : 0); }

}  // namespace UI::EntryWizard
