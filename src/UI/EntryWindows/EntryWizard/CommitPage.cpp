#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"

#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "MonitoredEntry/Duplicate.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/SubscriptionWait.hpp"
#include "Utility/StringIds.hpp"
#include "QH/QuillhavenServer.hpp"

#include <QEventLoop>
#include <QGridLayout>
#include <QTimer>

#include <chrono>
#include <mutex>

namespace UI::EntryWizard {

namespace {
constexpr unsigned int prompt = 105;
constexpr unsigned int notificationItemsText = 194;
constexpr unsigned int sameHost = 182;

// The machine's page where the person picks the events to be told about.
constexpr int notificationItemPage = 4;

}  // namespace

CommitPage::CommitPage(Wizard& wizard) : Page(wizard, PageKey::Commit, 3)
{
    notificationItems_ = MakeControl<QCheckBox>(this, ControlId::NotificationItems, notificationItemsText);
    notificationItems_->setChecked(wizard.NotificationItemFlag());

    auto* layout = new QGridLayout(this);
    layout->addWidget(MakeControl<QLabel>(this, ControlId::CommitPrompt, prompt), 0, 0);
    layout->addWidget(notificationItems_, 1, 0);
    layout->setRowStretch(2, 1);

    connect(notificationItems_, &QCheckBox::toggled, this, [&wizard](bool on) { wizard.SetNotificationItemFlag(on); });
}

void CommitPage::OnActivate()
{
    notificationItems_->setChecked(GetWizard().NotificationItemFlag());
    SetWizardButtons(Back | Finish);
}

bool CommitPage::LeaveCheck()
{
    Wizard& wizard = GetWizard();
    MonitoredEntry::EntryManager& manager = wizard.Manager();
    const MonitoredEntry::EntryProperty property = GetEntryProperty();

    // The limit and a host taken meanwhile are the manager's to refuse: its error ends
    // the run and reaches whoever started the wizard.
    std::optional<ID> added;
    {
        MonitoredEntry::EntryManager::Transaction transaction(manager);
        if (manager.Search(MonitoredEntry::Conditions::Duplicate<MonitoredEntry::EntryProperty>(property))->empty()) {
            added = transaction.Append(property);
            transaction.Commit();
        }
    }

    if (!added) {
        // One account per machine: the person may end here or go back and pick another.
        if (Message::Affirmation(sameHost)) QMetaObject::invokeMethod(&wizard, &QWizard::reject, Qt::QueuedConnection);
        return false;
    }

    wizard.SetAddedEntry(*added);
    if (wizard.NotificationItemFlag()) {
        WaitCursor wait;
        // An entry that is not monitored is never subscribed: nothing to wait for.
        if (property.GetMonitoring() && !WaitForSubscription(*added)) return true;
        QuillhavenServer server(property.GetMFP());
        if (!server.OpenInBrowser(property.GetUser(), notificationItemPage)) Message::Show(StringId::BrowserNotOpened);
    }
    return true;
}

bool CommitPage::WaitForSubscription(const ID& id) const
{
    MonitoredEntry::EntryManager& manager = GetWizard().Manager();
    const auto deadline = SubscriptionWaitEnd();
    // An entry gone meanwhile, or that cannot be read, ends the wait: the page opens all the same.
    const auto over = [&] { return std::chrono::steady_clock::now() >= deadline || SubscriptionSettled(manager, id); };
    if (over()) return true;

    // The keeper subscribes on its own thread; the windows keep being drawn meanwhile and
    // the wizard takes no clicks until the wait is over.
    constexpr int subscribedOrLate = 1;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(subscriptionPollInterval);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (over()) loop.exit(subscribedOrLate);
    });
    poll.start();
    Wizard& wizard = GetWizard();
    wizard.setEnabled(false);
    const int result = loop.exec();
    wizard.setEnabled(true);
    // Any other result: the program is ending and has ended every loop.
    return result == subscribedOrLate;
}

}  // namespace UI::EntryWizard
