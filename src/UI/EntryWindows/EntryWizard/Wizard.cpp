#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"

#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/AddEntryWizard.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "MonitoredEntry/EntryManager.hpp"
#include "Settings/Config.hpp"
#include "Utility/LoadString.hpp"

#include <QShowEvent>


namespace UI::EntryWizard {

Settings Settings::Current()
{
    const Config& config = Config::Instance();
    return {config.defaultEntryProperty(), config.checkConnectNewEntry(), config.checkAuthenticateNewEntry()};
}

Wizard::Wizard(std::shared_ptr<MonitoredEntry::EntryManager> manager, Settings settings, QWidget* parent)
    : QWizard(parent), manager_(std::move(manager)), settings_(std::move(settings)),
      property_(settings_.defaultProperty)
{
    setObjectName(QStringLiteral("EntryWizard"));
    setWindowTitle(QString::fromStdWString(LoadString(WizardCaption)));
    setWindowIcon(Icon(IconId::Application));
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::NoBackButtonOnStartPage);

    setPage(PageKey::MachineSelect, new MachineSelectPage(*this));
    setPage(PageKey::UserSelect, new UserSelectPage(*this));
    setPage(PageKey::UserInput, new UserInputPage(*this));
    setPage(PageKey::Commit, new CommitPage(*this));
    setStartId(PageKey::MachineSelect);

    // One size for every page, so that the window does not change its size between them.
    QSize largest;
    for (int key : pageIds()) largest = largest.expandedTo(page(key)->sizeHint());
    for (int key : pageIds()) page(key)->setMinimumSize(largest);

    connect(this, &QWizard::currentIdChanged, this, &Wizard::OnPageChanged);
    // A wizard that closes ends what its pages asked of the machines.
    connect(this, &QDialog::finished, this, &Wizard::KillAllJobs);
}

Wizard::~Wizard() = default;

void Wizard::showEvent(QShowEvent* event)
{
    QWizard::showEvent(event);
    // The toolkit opens a wizard at a size of its own; this one opens at the size every
    // page has, so that it keeps one size from the first page on.
    if (!event->spontaneous()) resize(size().expandedTo(sizeHint()));
}

Page* Wizard::GetPage(int key) const { return qobject_cast<Page*>(page(key)); }

bool Wizard::Guarded(const std::function<void()>& action) { return RunGuarded(this, "EntryWizard", action); }

bool Wizard::validateCurrentPage()
{
    Page* page = GetPage(currentId());
    if (!QWizard::validateCurrentPage()) return false;
    if (page) {
        if (Page* next = GetPage(page->nextId())) next->SetReachedFrom(page->Key());
    }
    return true;
}

void Wizard::OnPageChanged(int key)
{
    // The page left ends its requests.
    if (Page* left = GetPage(current_); left && current_ != key) left->KillJobs();
    current_ = key;
    if (Page* page = GetPage(key)) Guarded([page] { page->OnSetActive(); });
}

void Wizard::KillAllJobs()
{
    for (int key : pageIds())
        if (Page* page = GetPage(key)) page->KillJobs();
}

}  // namespace UI::EntryWizard

namespace UI {

QWidget* OpenAddEntryWizard(QWidget* parent, std::shared_ptr<MonitoredEntry::EntryManager> manager)
{
    auto* wizard = new EntryWizard::Wizard(std::move(manager), EntryWizard::Settings::Current(), parent);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the window that opened it only, so the tray menu (Exit) stays within reach.
    wizard->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    wizard->show();
    return wizard;
}

}  // namespace UI
