/*
 * Runs the wizard's commit page. It shows a read-only summary of the entry being added. On Finish
 * it adds the entry to the EntryManager and, if asked, opens its notification items in the
 * browser. LeaveCheck adds the entry in a transaction unless a duplicate exists or the entry limit
 * is reached. For a monitored entry with the items box checked, it waits for the subscription
 * keeper (FollowNewEntry) before opening the items (OpenNotificationItems). These jobs make the
 * leave Pending and end it with LeaveAnswered(true). The checkbox and the wizard's
 * NotificationItemFlag follow each other both ways.
 */
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"

#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/Duplicate.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/SubscriptionWait.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace UI::EntryWizard {

namespace {
constexpr unsigned int prompt = 105;
constexpr unsigned int notificationItemsText = 194;
constexpr unsigned int sameHost = 182;
constexpr unsigned int entryLimit = 120;

// The summary's captions, in ControlId::SummaryFirst order, and the group each opens.
struct SummaryRow {
    unsigned int caption;
    unsigned int group;  // 0: the group of the row before
};
// A row with a group starts a new group box. The first row must have one, since the form pointer
// starts null in the constructor.
constexpr SummaryRow summaryRows[ControlId::SummaryCount] = {
    {121, StringId::SummaryMachine},  // machine name
    {130, 0},                         // host
    {131, 0},                         // HTTP port
    {132, 0},                         // HTTPS port
    {StringId::SummarySsl, 0},
    {122, StringId::SummaryAccount},  // user name
    {108, 0},                         // account ID
    {StringId::SummaryMonitoring, StringId::SummarySettings},
    {152, 0},  // interval
    {150, 0},  // recordable number
    {StringId::SummaryPopup, 0},
    {StringId::SummaryVoice, 0},
};

// An empty optional shows the NothingShown text instead of a blank label.
QString OrNothing(const boost::optional<std::wstring>& text)
{
    return text ? Str(*text) : TableText(StringId::NothingShown);
}
QString OrNothing(const boost::optional<int>& number)
{
    return number ? QString::number(*number) : TableText(StringId::NothingShown);
}
QString OnOff(bool on) { return TableText(on ? StringId::SwitchedOn : StringId::SwitchedOff); }

}  // namespace

CommitPage::CommitPage(Wizard& wizard) : Page(wizard, PageKey::Commit, 3)
{
    notificationItems_ = MakeControl<QCheckBox>(this, ControlId::NotificationItems, notificationItemsText);
    // Starts from the wizard's flag; OnActivate syncs it again each time the page is shown.
    notificationItems_->setChecked(wizard.NotificationItemFlag());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeControl<QLabel>(this, ControlId::CommitPrompt, prompt));
    layout->addWidget(MakeControl<QLabel>(this, ControlId::SummaryPrompt, StringId::SummaryPrompt));
    QFormLayout* form = nullptr;
    for (int i = 0; i < ControlId::SummaryCount; ++i) {
        const SummaryRow& row = summaryRows[i];
        // A nonzero group opens a new group box and form, and later rows with group 0 join it.
        // Here rows 0 to 4 share the machine group and rows 5 and 6 the account group.
        if (row.group != 0) {
            auto* group = new QGroupBox(TableText(row.group), this);
            form = new QFormLayout(group);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            layout->addWidget(group);
        }
        auto* caption = NewControl<QLabel>(this, row.caption);
        // Value label IDs run SummaryFirst + i, so ShowSummary fills summary_ by the same index.
        auto* value = MakeControl<QLabel>(this, ControlId::SummaryFirst + i);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        caption->setBuddy(value);
        // A screen reader announces the value with its caption's text.
        value->setAccessibleName(caption->text());
        form->addRow(caption, value);
        summary_.push_back(value);
    }
    layout->addWidget(notificationItems_);
    layout->addWidget(Status());
    layout->addStretch(1);

    // Each toggle writes through to the wizard, so going back and returning keeps the choice.
    connect(notificationItems_, &QCheckBox::toggled, this, [&wizard](bool on) { wizard.SetNotificationItemFlag(on); });
}

QStringList CommitPage::Summary() const
{
    QStringList texts;
    // Label texts in row order, as ShowSummary last set them.
    for (const QLabel* value : summary_) texts << value->text();
    return texts;
}

void CommitPage::ShowSummary()
{
    const MonitoredEntry::EntryProperty& property = GetEntryProperty();
    const MonitoredEntry::MFP& mfp = property.GetMFP();
    const MonitoredEntry::User& user = property.GetUser();
    const MonitoredEntry::Config& config = property.GetConfig();
    // Must list exactly SummaryCount values in summaryRows order, since the loop below indexes
    // both by i. The interval uses integer division, so 150000 shows as 2 followed by its unit
    // text.
    const QStringList values = {
        OrNothing(mfp.GetName()),
        Str(mfp.GetHost()),
        OrNothing(mfp.GetHTTP()),
        OrNothing(mfp.GetHTTPS()),
        TableText(mfp.GetSSL() ? StringId::Used : StringId::NotUsed),
        OrNothing(user.GetName()),
        Str(user.GetID()),
        OnOff(property.GetMonitoring()),
        QString::number(config.GetInterval() / 60000) + TableText(153),
        QString::number(config.GetLogMax()) + TableText(211),
        OnOff(config.GetNotice()),
        OnOff(config.GetNoticeVoice()),
    };
    for (int i = 0; i < ControlId::SummaryCount; ++i) summary_[static_cast<std::size_t>(i)]->setText(values[i]);
}

void CommitPage::OnActivate()
{
    notificationItems_->setChecked(GetWizard().NotificationItemFlag());
    ShowSummary();
    // Back and Finish only, as this is the commit page.
    SetWizardButtons(Back | Finish);
}

Page::Leave CommitPage::LeaveCheck()
{
    Wizard& wizard = GetWizard();
    // Added already: what follows the add was cut short, the wizard just closes.
    if (wizard.AddedEntry()) return Leave::Go;

    MonitoredEntry::EntryManager& manager = wizard.Manager();
    const MonitoredEntry::EntryProperty property = GetEntryProperty();
    std::optional<ID> added;
    try {
        MonitoredEntry::EntryManager::Transaction transaction(manager);
        // A host taken since the machine page was left.
        if (manager.Search(MonitoredEntry::Conditions::Duplicate<MonitoredEntry::EntryProperty>(property))->empty()) {
            // Append returns the new entry's ID. If a duplicate is found, added stays empty and
            // nothing is committed.
            added = transaction.Append(property);
            transaction.Commit();
        }
    } catch (const MonitoredEntry::OverLimitEntryCount&) {
        // Another window took the last place meanwhile: the run ends without adding.
        Message::Tell(wizard.parentWidget(), entryLimit, MessageIcon::Stop);
        // Queued, so the wizard is rejected after LeaveCheck has returned rather than while it is
        // still running.
        QMetaObject::invokeMethod(&wizard, &QWizard::reject, Qt::QueuedConnection);
        return Leave::Stay;
    }

    if (!added) {
        // One account per machine: the person may end here or go back and pick another.
        QPointer<Wizard> guarded(&wizard);
        Message::Ask(this, sameHost, [guarded](bool yes) {
            if (yes && guarded) guarded->reject();
        });
        // Stays on the page either way; an answer of no leaves the wizard open for Back.
        return Leave::Stay;
    }

    // Recorded before any wait, so a later LeaveCheck goes straight to Go instead of adding the
    // entry again.
    wizard.SetAddedEntry(*added);
    // Items not wanted: the wizard finishes at once.
    if (!wizard.NotificationItemFlag()) return Leave::Go;
    // An entry that is not monitored is never subscribed: nothing to wait for.
    if (!property.GetMonitoring()) {
        OpenNotificationItems();
        // Pending: the page waits for LeaveAnswered from the job's callback.
        return Leave::Pending;
    }
    FollowNewEntry(*added);
    return Leave::Pending;
}

void CommitPage::FollowNewEntry(const ID& id)
{
    // The shared manager is copied into the worker's lambda, so it stays alive while the wait
    // runs.
    const auto manager = GetWizard().SharedManager();
    Job* job = StartRequest<SubscriptionOutcome>(
        this, [manager, id](JobControl& control) { return WaitForKeeper(control, *manager, id); },
        [this](const JobResult& result, const SubscriptionOutcome* outcome) {
            // Cancelled: the entry stays added, the page can be opened from the entry
            // manager later.
            if (!outcome) return LeaveAnswered(true);
            // The wizard closes: what is said goes over the window that opened it.
            if (TellRefusal(GetWizard().parentWidget(), *outcome)) return LeaveAnswered(true);
            // Subscribed with no refusal told: go on to open the items, and that job answers the
            // leave.
            OpenNotificationItems();
        });
    Follow(job, StringId::WaitingForSubscription);
}

void CommitPage::OpenNotificationItems()
{
    const MonitoredEntry::EntryProperty property = GetEntryProperty();
    const MachineRequests requests = MachineRequests::Current();
    Job* job = StartRequest<bool>(
        this,
        [requests, property](JobControl&) {
            // Reads the property copy captured above, not the wizard's own.
            return requests.openNotificationItems(property.GetMFP(), property.GetUser());
        },
        [this](const JobResult& result, const bool* opened) {
            // Shows a message only for a real failure; a killed job or an opened browser says
            // nothing.
            if (!result.Killed() && !(opened && *opened))
                Message::Tell(GetWizard().parentWidget(), opened ? StringId::BrowserNotOpened : RequestFailureText(result));
            // Answered true in every case, so the wizard closes even when the browser did not
            // open; the entry is already added.
            LeaveAnswered(true);
        });
    Follow(job, StringId::OpeningBrowser);
}

}  // namespace UI::EntryWizard
