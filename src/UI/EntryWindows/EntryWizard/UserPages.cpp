/*
 * Collects the account the wizard will watch with. UserSelectPage fetches the machine's users,
 * fills the name and account ID labels from the selected record and takes a password;
 * UserInputPage takes a typed account ID and password. Both judge the password with PasswordText
 * and enable Next only for a valid user. On leaving, both store the user in the entry property and
 * return Authenticate's answer.
 */
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"

#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/Fields.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"

#include <QGridLayout>
#include <QItemSelectionModel>

#include <algorithm>

namespace UI::EntryWizard {

namespace {
constexpr unsigned int selectPrompt = 114;
constexpr unsigned int refreshText = 186;
constexpr unsigned int userNameText = 122;
constexpr unsigned int accountIDText = 108;
constexpr unsigned int passwordText = 109;
constexpr unsigned int inputPrompt = 107;
// String-table id of the message shown when the machine lists no users.
constexpr unsigned int noUsers = 161;

// The longest password a machine takes, in plain ASCII.
constexpr std::size_t passwordMax = 28;

QLineEdit* MakePasswordEdit(QWidget* parent, int id)
{
    auto* edit = MakeControl<QLineEdit>(parent, id);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

bool PasswordText(const std::wstring& password)
{
    // At most 28 characters, each a code of 127 or less: "pass1" passes, and 29 letters or any
    // non-ASCII character fail; empty passes here and is left to User::IsValid.
    return password.size() <= passwordMax &&
           std::none_of(password.begin(), password.end(), [](wchar_t c) { return static_cast<unsigned long>(c) > 127; });
}

// A label that shows a value, named for a screen reader by the label before it.
QLabel* ValueLabel(QWidget* parent, int id, QLabel* caption)
{
    auto* value = MakeControl<QLabel>(parent, id);
    // Giving the caption a buddy also links it to its value for keyboard and screen-reader use.
    caption->setBuddy(value);
    value->setAccessibleName(caption->text());
    return value;
}

}  // namespace

// ---------------------------------------------------------------- user selection page

UserSelectPage::UserSelectPage(Wizard& wizard) : Page(wizard, PageKey::UserSelect, 2)
{
    list_ = new UserListControl(this);
    Named(list_, ControlId::UserList);
    list_->SetSource(&source_);
    SetUpUserList(*list_, users_);
    list_->SetErrorHandler([this](std::exception_ptr error) {
        // A throw from the list control is rethrown here so RunGuarded reports it under "user
        // list".
        RunGuarded(this, "user list", [&] { std::rethrow_exception(error); });
    });
    auto* refresh = MakeControl<QPushButton>(this, ControlId::Refresh, refreshText);
    auto* userNameLabel = MakeControl<QLabel>(this, ControlId::UserNameLabel, userNameText);
    auto* accountIDLabel = MakeControl<QLabel>(this, ControlId::AccountIDLabel, accountIDText);
    userName_ = ValueLabel(this, ControlId::UserName, userNameLabel);
    accountID_ = ValueLabel(this, ControlId::AccountID, accountIDLabel);
    password_ = MakePasswordEdit(this, ControlId::UserPassword);
    passwordNote_ = new FieldNote(password_, ControlId::UserPasswordNote, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(FieldLabel(this, ControlId::UserPrompt, selectPrompt, 'L', list_), 0, 0, 1, 3);
    layout->addWidget(list_, 1, 0, 1, 2);
    layout->addWidget(refresh, 1, 2, Qt::AlignTop);
    layout->addWidget(userNameLabel, 2, 0);
    layout->addWidget(userName_, 2, 1, 1, 2);
    layout->addWidget(accountIDLabel, 3, 0);
    layout->addWidget(accountID_, 3, 1, 1, 2);
    layout->addWidget(FieldLabel(this, ControlId::UserPasswordLabel, passwordText, 'P', password_), 4, 0);
    layout->addWidget(password_, 4, 1, 1, 2);
    layout->addWidget(passwordNote_, 5, 1, 1, 2);
    layout->addWidget(Status(), 6, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    connect(refresh, &QPushButton::clicked, this, Guard(this, &UserSelectPage::FetchUserList, wizard));
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            Guard(this, &UserSelectPage::OnSelectionChanged, wizard));
    connect(password_, &QLineEdit::textChanged, this, Guard(this, &UserSelectPage::UpdateButtons, wizard));

    // The list starts empty; OnSelectionChanged then clears the labels and makes the password
    // read-only until a user is chosen.
    list_->Refresh();
    OnSelectionChanged();  // the three texts start empty
}

MonitoredEntry::User UserSelectPage::BuildUser() const
{
    MonitoredEntry::User user;
    const std::wstring name = userName_->text().toStdWString();
    // An empty display name leaves the user's name unset.
    if (!name.empty()) user.SetName(name);
    user.SetID(accountID_->text().toStdWString());
    user.SetPassword(MonitoredEntry::Password(password_->text().toStdWString()));
    return user;
}

void UserSelectPage::OnActivate()
{
    const std::wstring& host = GetEntryProperty().GetMFP().GetHost();
    if (host != listedHost_) {
        // Nobody of another machine's list stays chosen.
        list_->clearSelection();
        // Set before the fetch, so coming back to the same host does not fetch again even if this
        // fetch fails; refresh fetches again.
        listedHost_ = host;
        FetchUserList();
    }
    UpdateButtons();
}

Page::Leave UserSelectPage::LeaveCheck()
{
    const std::wstring password = password_->text().toStdWString();
    // Stays without a message; UpdateButtons already put the InvalidPassword note on the field.
    if (!PasswordText(password)) return Leave::Stay;
    const MonitoredEntry::User user = BuildUser();
    if (!user.IsValid()) return Leave::Stay;
    MonitoredEntry::EntryProperty property = GetEntryProperty();
    property.SetUser(user);
    SetEntryProperty(property);
    return Authenticate(user, passwordNote_);
}

void UserSelectPage::FetchUserList()
{
    const MonitoredEntry::MFP mfp = GetEntryProperty().GetMFP();
    const MachineRequests requests = MachineRequests::Current();
    Job* job = StartRequest<std::vector<UserRecord>>(
        this, [requests, mfp](JobControl&) { return requests.users(mfp); },
        [this](const JobResult& result, const std::vector<UserRecord>* users) {
            if (result.Killed()) return;
            if (!users) {
                // The list stays as it was.
                Message::Tell(this, RequestFailureText(result));
                return;
            }
            // The new list replaces the old one before Refresh redraws it.
            users_ = *users;
            list_->Refresh();
            if (users_.empty()) {
                Message::Tell(this, noUsers, MessageIcon::Information);
            } else if (!list_->SelectedKey()) {
                // The list opens with its current row selected.
                list_->selectRow(0);
            }
            // Called directly so the labels match the new list even when no selection signal
            // fired.
            OnSelectionChanged();
        });
    Follow(job, StringId::FetchingUsers);
}

void UserSelectPage::OnSelectionChanged()
{
    const auto key = list_->SelectedKey();
    // A key left from an earlier list is checked against the current one before it is used.
    if (key && source_.Exists(*key)) {
        const UserRecord& user = users_[*key];
        userName_->setText(Str(user.displayName));
        accountID_->setText(Str(user.userName));
        password_->setReadOnly(false);
    } else {
        userName_->clear();
        accountID_->clear();
        password_->clear();
        // With no user chosen the password is emptied and cannot be typed.
        password_->setReadOnly(true);
    }
    UpdateButtons();
}

void UserSelectPage::UpdateButtons()
{
    // A refusal the machine named goes with the next change.
    const bool passwordFits = PasswordText(password_->text().toStdWString());
    passwordNote_->Say(passwordFits ? QString() : TableText(StringId::InvalidPassword));
    // Back is always on; Next needs a fitting password and a valid user.
    SetWizardButtons(Back | (passwordFits && BuildUser().IsValid() ? Next : 0));
}

// ---------------------------------------------------------------- user input page

UserInputPage::UserInputPage(Wizard& wizard) : Page(wizard, PageKey::UserInput, 2)
{
    accountID_ = MakeControl<QLineEdit>(this, ControlId::InputAccountID);
    password_ = MakePasswordEdit(this, ControlId::InputPassword);
    accountIDNote_ = new FieldNote(accountID_, ControlId::InputAccountIDNote, this);
    passwordNote_ = new FieldNote(password_, ControlId::InputPasswordNote, this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(MakeControl<QLabel>(this, ControlId::InputPrompt, inputPrompt), 0, 0, 1, 2);
    layout->addWidget(FieldLabel(this, ControlId::InputAccountIDLabel, accountIDText, 'A', accountID_), 1, 0);
    layout->addWidget(accountID_, 1, 1);
    layout->addWidget(accountIDNote_, 2, 1);
    layout->addWidget(FieldLabel(this, ControlId::InputPasswordLabel, passwordText, 'P', password_), 3, 0);
    layout->addWidget(password_, 3, 1);
    layout->addWidget(passwordNote_, 4, 1);
    layout->addWidget(Status(), 5, 0, 1, 2);
    layout->setRowStretch(6, 1);
    layout->setColumnStretch(1, 1);

    // textEdited fires only on the person's typing, so text set in code does not mark the ID as
    // touched.
    connect(accountID_, &QLineEdit::textEdited, this, [this] { accountIDTouched_ = true; });
    for (QLineEdit* edit : {accountID_, password_})
        connect(edit, &QLineEdit::textChanged, this, Guard(this, &UserInputPage::UpdateButtons, wizard));
}

boost::optional<MonitoredEntry::User> UserInputPage::BuildUser() const
{
    const std::wstring password = password_->text().toStdWString();
    if (!PasswordText(password)) return boost::none;
    // Starts from the stored user, so fields this page does not set carry over.
    MonitoredEntry::User user = GetEntryProperty().GetUser();
    user.SetID(accountID_->text().toStdWString());
    user.SetPassword(MonitoredEntry::Password(password));
    return user;
}

void UserInputPage::OnActivate()
{
    SetWizardButtons(Back);
    UpdateButtons();
}

Page::Leave UserInputPage::LeaveCheck()
{
    const auto user = BuildUser();
    // A password that fails PasswordText or an invalid user keeps the page.
    if (!user || !user->IsValid()) return Leave::Stay;
    MonitoredEntry::EntryProperty property = GetEntryProperty();
    property.SetUser(*user);
    SetEntryProperty(property);
    return Authenticate(*user, passwordNote_);
}

void UserInputPage::UpdateButtons()
{
    // An account ID the person emptied is named; one not yet typed is not a fault.
    if (accountIDTouched_ && accountID_->text().isEmpty())
        accountIDNote_->Say(TableText(StringId::AccountIdMissing));
    else
        accountIDNote_->Clear();
    passwordNote_->Say(PasswordText(password_->text().toStdWString()) ? QString()
                                                                       : TableText(StringId::InvalidPassword));
    const auto user = BuildUser();
    // Back is always on; Next needs a password that fits and a valid user.
    SetWizardButtons(Back | (user && user->IsValid() ? Next : 0));
}

}  // namespace UI::EntryWizard
