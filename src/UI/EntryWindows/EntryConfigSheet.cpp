/*
 * A modal dialog that edits one monitored entry on three tabs: the machine's host and ports, the
 * user's password, and logging and notice settings. Each page reads the entry under the manager's
 * lock only when its tab is first shown. After that, every control change runs OnChanged: the page
 * copies its controls into fields, the sheet refreshes every shown page's fault notes and tab
 * marks, and OK is enabled only while all shown pages are valid. On OK each shown page writes in
 * its own transaction, in tab order; if the entry is gone, PostClose closes the sheet through a
 * queued reject.
 */
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"

#include "Utility/Limits.hpp"
#include "HTTP/Certificates.hpp"
#include "MonitoredEntry/DBException.hpp"
#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/Duplicate.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "Norvane/UI/Window/Icons.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/Fields.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <ostrel/exception.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace UI {

using MonitoredEntry::Entry;
using MonitoredEntry::EntryManager;

namespace {

// Conversions between the string table's wide strings and Qt strings.
QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
QString Text(unsigned int id) { return Q(LoadString(id)); }
std::wstring W(const QString& text) { return text.toStdWString(); }

QLabel* Label(int id, const QString& text = {})
{
    auto* label = MakeControl<QLabel>(nullptr, id);
    label->setText(text);
    return label;
}

// A label from the string table with its value control beside it: an edit named by the
// label, which carries the key `key` to it; a label that shows a value is named by it.
void AddRow(QGridLayout* layout, int row, int labelId, unsigned int textId, QWidget* value, char key = 0)
{
    QLabel* label = nullptr;
    if (key) {
        label = FieldLabel(nullptr, labelId, textId, key, value);
    } else {
        label = Label(labelId, Text(textId));
        label->setBuddy(value);
        // An accessible name already set on the value control is kept; otherwise the label's words
        // become its name.
        if (value->accessibleName().isEmpty()) value->setAccessibleName(label->text());
    }
    layout->addWidget(label, row, 0);
    layout->addWidget(value, row, 1);
}

// The range a number must lie in, as a fault's words.
QString OutOfRange(int min, int max)
{
    return TableText(StringId::OutOfRange).arg(min).arg(max);
}

QString OptionalText(const boost::optional<std::wstring>& text) { return text ? Q(*text) : QString(); }
QString NumberText(const boost::optional<int>& value) { return value ? QString::number(*value) : QString(); }

// An empty edit is an absent number; other text must be a whole number that fits an
// int. False for text that is no such number (the value is then absent).
bool ExchangeNumber(const QLineEdit* edit, boost::optional<int>& value)
{
    // Examples: " 42 " gives 42 and true; an empty edit gives none and true; "4x", or
    // "99999999999" which does not fit an int, gives none and false. The value is cleared first so
    // a failure never leaves the old number behind.
    const QString text = edit->text().trimmed();
    value = boost::none;
    if (text.isEmpty()) return true;
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok) value = number;
    return ok;
}

// What a password may be: at most 28 characters, all plain ASCII.
bool IsValidPasswordText(const std::wstring& text)
{
    // An empty password passes; a character above 127, such as é, fails however short the text.
    return text.size() < 29 &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<unsigned long>(c) <= 127; });
}

}  // namespace

/// Up and down arrows beside an edit: a step moves the edit's number by one within
/// the bounds; an edit without a number starts from the bound in that direction.
class SpinButton : public QWidget {
public:
    /// `name` is what the value is called (its label's words), for the arrows' names.
    SpinButton(int id, QLineEdit* buddy, EntryConfigSettingDlg::Bounds bounds, const QString& name)
        : buddy_(buddy), bounds_(bounds)
    {
        Named(this, id);
        setAccessibleName(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Arrows are created up first, then down; auto-repeat makes a held arrow keep stepping.
        for (int step : {1, -1}) {
            auto* arrow = new QToolButton(this);
            arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
            arrow->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
            arrow->setAccessibleName(TableText(step > 0 ? StringId::SpinUp : StringId::SpinDown).arg(name));
            arrow->setToolTip(arrow->accessibleName());
            // The edit takes the keys (its arrows step too); the arrows are for the mouse
            // and for a screen reader's actions.
            arrow->setFocusPolicy(Qt::NoFocus);
            arrow->setAutoRepeat(true);
            layout->addWidget(arrow);
            connect(arrow, &QToolButton::clicked, this, [this, step] { Step(step); });
        }
        // The filter lets the edit's own Up and Down keys step as well; see eventFilter.
        buddy_->installEventFilter(this);
    }

    /// Up and Down in the edit step as the arrows do.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A read-only edit lets the keys pass unchanged, so an edit that cannot be typed in cannot
        // be stepped from the keyboard either. A handled key returns true, so the edit never sees
        // it.
        if (watched == buddy_ && event->type() == QEvent::KeyPress && !buddy_->isReadOnly()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                Step(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void Step(int step)
    {
        // A disabled spin does nothing, which is how the settings page switches off the popup
        // time's arrows.
        if (!isEnabled()) return;
        boost::optional<int> value;
        // Example with bounds 1 to 10: "5" up gives 6, "10" up stays 10, "0" up gives 1, and empty
        // or unparsable text gives 1 going up and 10 going down. The sum is done in long long so
        // that a typed INT_MAX plus one cannot overflow before the clamp.
        int next = step > 0 ? bounds_.min : bounds_.max;
        if (ExchangeNumber(buddy_, value) && value)
            next = static_cast<int>(std::clamp<long long>(static_cast<long long>(*value) + step, bounds_.min, bounds_.max));
        // Setting the text fires textChanged, so the page revalidates exactly as it does for
        // typing.
        buddy_->setText(QString::number(next));
    }

private:
    QLineEdit* buddy_;
    EntryConfigSettingDlg::Bounds bounds_;
};

// ---------------------------------------------------------------------------------
// Common page behaviour

EntryConfigPage::EntryConfigPage(EntryConfigSheet& sheet, EntryManager& manager, const ID& id)
    : sheet_(sheet), manager_(manager), id_(id)
{
}

bool EntryConfigPage::Initialize()
{
    // Runs once per page; later calls report success without rereading, so edits made on a page
    // survive switching tabs.
    if (initialized_) return true;
    {
        // The manager stays locked while the entry is checked and read, so it cannot be erased
        // between the two steps.
        std::lock_guard lock(manager_);
        if (!manager_.GetDB().Contains(id_)) {
            // An erased entry closes the sheet; false tells OnPageShown to skip showing faults for
            // this page.
            OnErasedEntry();
            return false;
        }
        // Filling the controls must not read them back half-filled.
        filling_ = true;
        try {
            Read(manager_.GetDB().GetEntry(id_));
        } catch (...) {
            // The flag is cleared before the failure leaves; otherwise the page would ignore every
            // later change.
            filling_ = false;
            throw;
        }
        filling_ = false;
    }
    // initialized_ is set only after Read succeeded. Exchange then parses what Read put in the
    // controls, so fields and parse flags match the controls before any fault is shown.
    initialized_ = true;
    Exchange();
    return true;
}

void EntryConfigPage::OnChanged()
{
    // Setting text while filling fires change signals; those calls, and any before Initialize, are
    // ignored.
    if (filling_ || !initialized_) return;
    Exchange();
    // The whole sheet is refreshed, not only this page, because the OK button depends on every
    // shown page.
    sheet_.ShowFaults();
    EnableSheetButton(IsAllValidParams());
}

// Applies this page's Change to a copy of the stored entry and commits it in a transaction of its
// own. Returns false only when the entry is gone, after the sheet's close has been requested,
// which stops accept from writing later pages; a DuplicateEntry failure is absorbed and still
// returns true.
bool EntryConfigPage::Write()
{
    try {
        EntryManager::Transaction transaction(manager_);
        if (!transaction.Contains(id_)) {
            OnErasedEntry();
            return false;
        }
        const std::shared_ptr<Entry> copy = transaction.GetEntryCopy(id_);
        const MonitoredEntry::EntryProperty before = copy->GetProperty();
        Change(*copy);
        // Another machine or password: the keeper subscribes again, and its state
        // starts over until it has, so that a window can follow its answer.
        if (before.GetMonitoring() &&
            !MonitoredEntry::SameSubscription(before.GetMFP(), before.GetUser(), copy->GetProperty().GetMFP(),
                                              copy->GetProperty().GetUser())) {
            auto property = copy->GetProperty();
            property.SetSubscriptionState(0);
            property.SetErrorReason(MonitoredEntry::ErrorReason::None);
            copy->SetProperty(property);
            sheet_.NoteResubscription();
        }
        // Another monitored entry on the same host keeps its monitoring; this one gives it up.
        if (!manager_.Search(MonitoredEntry::Conditions::Duplicate<Entry>(*copy))->empty()) {
            // The search runs on the edited copy, so it compares the host this page has just set.
            auto property = copy->GetProperty();
            property.SetMonitoring(false);
            copy->SetProperty(property);
        }
        transaction.SetEntry(copy);
        transaction.Commit();
    } catch (const MonitoredEntry::DuplicateEntry&) {
        // The transaction rolled this page's change back.
    }
    return true;
}

bool EntryConfigPage::IsAllValidParams() const { return sheet_.IsAllValidParams(); }
void EntryConfigPage::EnableSheetButton(bool enable) { sheet_.EnableSheetButton(enable); }
// The sheet is asked to close later rather than at once; see PostClose.
void EntryConfigPage::OnErasedEntry() { sheet_.PostClose(); }

// ---------------------------------------------------------------------------------
// Machine page

EntryConfigMFPDlg::EntryConfigMFPDlg(EntryConfigSheet& sheet, EntryManager& manager, const ID& id)
    : EntryConfigPage(sheet, manager, id)
{
    setObjectName(QStringLiteral("197"));
    manualCheck_ = Named(new QCheckBox(Text(164)), 1056);
    chooseButton_ = Named(new QPushButton(Text(163)), 1084);
    nameLabel_ = Label(1087);
    hostEdit_ = Named(new QLineEdit, 1060);
    httpEdit_ = Named(new QLineEdit, 1061);
    httpsEdit_ = Named(new QLineEdit, 1062);
    sslCheck_ = Named(new QCheckBox(Text(193)), 1057);

    // Each note sits in the row below its edit and shows the fault text that ShowFaults gives it.
    hostNote_ = new FieldNote(hostEdit_, SheetId::HostNote);
    httpNote_ = new FieldNote(httpEdit_, SheetId::HTTPNote);
    httpsNote_ = new FieldNote(httpsEdit_, SheetId::HTTPSNote);

    auto* layout = new QGridLayout(this);
    layout->addWidget(manualCheck_, 0, 0);
    layout->addWidget(chooseButton_, 0, 1, Qt::AlignRight);
    AddRow(layout, 1, 1086, 121, nameLabel_);
    AddRow(layout, 2, 1088, 130, hostEdit_, 'H');
    layout->addWidget(hostNote_, 3, 1);
    AddRow(layout, 4, 1089, 131, httpEdit_, 'P');
    layout->addWidget(httpNote_, 5, 1);
    AddRow(layout, 6, 1090, 132, httpsEdit_, 'S');
    layout->addWidget(httpsNote_, 7, 1);
    layout->addWidget(sslCheck_, 8, 0, 1, 2);
    // The certificate kept for the machine's HTTPS port, to compare with the machine's own.
    certificateLabel_ = Label(2024);
    certificateLabel_->setWordWrap(true);
    certificateLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AddRow(layout, 9, 2023, StringId::CertificateLabel, certificateLabel_);
    layout->setRowStretch(10, 1);

    // The flag is copied before UpdateManualEntry so that the edits' read-only state follows the
    // click at once; OnChanged then revalidates.
    connect(manualCheck_, &QCheckBox::clicked, this, [this] {
        manual_ = manualCheck_->isChecked();
        UpdateManualEntry();
        OnChanged();
    });
    connect(chooseButton_, &QPushButton::clicked, this,
            [this] { RunGuarded(this, "EntryConfigMFPDlg", [this] { OnChooseMachine(); }); });
    for (QLineEdit* edit : {hostEdit_, httpEdit_, httpsEdit_})
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChanged(); });
    connect(sslCheck_, &QCheckBox::clicked, this, [this] { OnChanged(); });
    // Starts in whatever state manual_ already holds, before any entry is read.
    UpdateManualEntry();
}

// Takes the machine's fields from the entry; manual_ is not part of the entry and keeps its
// current value when Show displays it.
void EntryConfigMFPDlg::Read(const Entry& entry)
{
    const auto& mfp = entry.GetProperty().GetMFP();
    name_ = mfp.GetName();
    host_ = mfp.GetHost();
    http_ = mfp.GetHTTP();
    https_ = mfp.GetHTTPS();
    ssl_ = mfp.GetSSL();
    Show();
}

void EntryConfigMFPDlg::Show()
{
    manualCheck_->setChecked(manual_);
    nameLabel_->setText(OptionalText(name_));
    hostEdit_->setText(Q(host_));
    httpEdit_->setText(NumberText(http_));
    httpsEdit_->setText(NumberText(https_));
    sslCheck_->setChecked(ssl_);
    // The pinned certificate is looked up by host and HTTPS port; with no HTTPS port, or nothing
    // pinned, the label shows the no-certificate text.
    const std::string pinned =
        https_ ? HTTP::Certificates::Instance().Pinned(::Text::Narrow(host_), *https_) : std::string();
    certificateLabel_->setText(pinned.empty() ? Text(StringId::CertificateNone) : QString::fromStdString(pinned));
    UpdateManualEntry();
}

void EntryConfigMFPDlg::UpdateManualEntry()
{
    // Choosing from a search and typing exclude each other: in manual mode the edits are writable
    // and the choose button is off, and otherwise the reverse.
    chooseButton_->setEnabled(!manual_);
    for (QLineEdit* edit : {hostEdit_, httpEdit_, httpsEdit_}) edit->setReadOnly(!manual_);
}

void EntryConfigMFPDlg::Exchange()
{
    // The name is not read back: it has no edit and changes only through Read or OnChooseMachine.
    manual_ = manualCheck_->isChecked();
    host_ = W(hostEdit_->text());
    httpParsed_ = ExchangeNumber(httpEdit_, http_);
    httpsParsed_ = ExchangeNumber(httpsEdit_, https_);
    // Unparsable text leaves a port absent, the same as an empty edit, so these flags are the only
    // record that the text was not a number.
    portsParsed_ = httpParsed_ && httpsParsed_;
    ssl_ = sslCheck_->isChecked();
}

void EntryConfigMFPDlg::ShowFaults()
{
    // The host is judged alone, in a machine with only the host and HTTP port 0 set, so that a
    // port fault does not also mark the host.
    MonitoredEntry::MFP hostOnly;
    hostOnly.SetHost(host_);
    hostOnly.SetHTTP(0);
    hostNote_->Say(hostOnly.IsValid() ? QString() : TableText(StringId::InvalidHost));
    // A port is faulty when its text is not a number, or the number lies outside 0 to 65535. An
    // empty edit is a fault only when the SSL choice needs that port: SSL off with an empty HTTP
    // edit shows HttpNeedsPort, and SSL on with an empty HTTPS edit shows SslNeedsHttpsPort.
    const auto portFault = [](bool parsed, const boost::optional<int>& port) {
        return !parsed || (port && (*port < 0 || *port > 65535));
    };
    if (portFault(httpParsed_, http_))
        httpNote_->Say(TableText(StringId::InvalidPort));
    else
        httpNote_->Say(!ssl_ && !http_ ? TableText(StringId::HttpNeedsPort) : QString());
    if (portFault(httpsParsed_, https_))
        httpsNote_->Say(TableText(StringId::InvalidPort));
    else
        httpsNote_->Say(ssl_ && !https_ ? TableText(StringId::SslNeedsHttpsPort) : QString());
}

MonitoredEntry::MFP EntryConfigMFPDlg::Values() const { return MonitoredEntry::MFP(name_, host_, http_, https_, ssl_); }

// portsParsed_ is needed because unparsable text leaves the port absent, just like an empty edit,
// so Values alone cannot reject it.
bool EntryConfigMFPDlg::IsValidParams() const { return portsParsed_ && Values().IsValid(); }

void EntryConfigMFPDlg::Change(Entry& copy) const
{
    auto property = copy.GetProperty();
    property.SetMFP(Values());
    copy.SetProperty(property);
}

// Lets the user pick a machine from a search and copies its name, host and ports into the fields.
// A cancelled search changes nothing; a communication failure is reported and changes nothing
// either. SSL is only ever switched on here, never off.
void EntryConfigMFPDlg::OnChooseMachine()
{
    try {
        SearchAgent agent(this);
        if (!agent.Choose()) return;
        const MonitoredEntry::MFP chosen = agent.GetChosen();
        name_ = chosen.GetName();
        host_ = chosen.GetHost();
        http_ = chosen.GetHTTP();
        https_ = chosen.GetHTTPS();
        // A machine that answers only over HTTPS is reached over it.
        if (SearchAgent::AnswersOnlyOverHttps(chosen)) ssl_ = true;
    } catch (const ostrel::communication_failure&) {
        Message::Tell(this, StringId::CommunicationError, MessageIcon::Exclamation);
        return;
    }
    // Show runs as filling so the controls' change signals are ignored, and OnChanged then reads
    // all controls together once. The earlier flag is restored rather than cleared in case this
    // runs while the page is already filling.
    const bool wasFilling = filling_;
    filling_ = true;
    Show();
    filling_ = wasFilling;
    OnChanged();
}

// ---------------------------------------------------------------------------------
// User page

EntryConfigUserDlg::EntryConfigUserDlg(EntryConfigSheet& sheet, EntryManager& manager, const ID& id)
    : EntryConfigPage(sheet, manager, id)
{
    setObjectName(QStringLiteral("198"));
    nameLabel_ = Label(1092);
    idLabel_ = Label(1094);
    passwordEdit_ = Named(new QLineEdit, 1063);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordNote_ = new FieldNote(passwordEdit_, SheetId::PasswordNote);
    checkButton_ = MakeControl<QPushButton>(nullptr, SheetId::CheckAccount, StringId::CheckAccount);
    checkAnswer_ = MakeControl<QLabel>(nullptr, SheetId::CheckAnswer);
    checkAnswer_->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    AddRow(layout, 0, 1091, 122, nameLabel_);
    AddRow(layout, 1, 1093, 108, idLabel_);
    AddRow(layout, 2, 1095, 109, passwordEdit_, 'P');
    layout->addWidget(passwordNote_, 3, 1);
    layout->addWidget(checkButton_, 4, 1, Qt::AlignLeft);
    layout->addWidget(checkAnswer_, 5, 1);
    layout->setRowStretch(6, 1);
    // A new password makes the last account check's answer stale, so the answer is cleared before
    // revalidating.
    connect(passwordEdit_, &QLineEdit::textChanged, this, [this] {
        checkAnswer_->clear();
        OnChanged();
    });
    connect(checkButton_, &QPushButton::clicked, this,
            [this] { RunGuarded(this, "EntryConfigUserDlg", [this] { OnCheckAccount(); }); });
}

void EntryConfigUserDlg::ShowFaults()
{
    passwordNote_->Say(IsValidPasswordText(password_) ? QString() : TableText(StringId::InvalidPassword));
}

void EntryConfigUserDlg::OnCheckAccount()
{
    // Starts a background job asking the machine whether the user with the typed password is
    // accepted, and shows the answer beside the button. Nothing happens for a password that fails
    // validation.
    if (!IsValidPasswordText(password_)) return;
    // The machine as the machine page holds it, where it was shown and is valid; the
    // stored one otherwise.
    boost::optional<MonitoredEntry::MFP> mfp;
    MonitoredEntry::User user;
    {
        std::lock_guard lock(manager_);
        // id_ in this class is the user's ID text, so the entry's ID is named through the base
        // class.
        if (!manager_.GetDB().Contains(EntryConfigPage::id_)) return OnErasedEntry();
        const auto& property = manager_.GetDB().GetEntry(EntryConfigPage::id_).GetProperty();
        mfp = property.GetMFP();
        user = property.GetUser();
    }
    // Page 0 is taken to be the machine page; if the cast yields null, or the page is unshown or
    // invalid, the stored machine is used.
    if (auto* machine = dynamic_cast<EntryConfigMFPDlg*>(&sheet_.Page(0));
        machine && machine->Initialized() && machine->IsValidParams())
        mfp = machine->Values();
    user.SetPassword(MonitoredEntry::Password(password_));
    checkAnswer_->clear();
    const MachineRequests requests = MachineRequests::Current();
    // The worker captures copies of the request functions, the machine and the user, so it reads
    // nothing from the page while it runs.
    Job* job = StartRequest<bool>(
        this, [requests, mfp = *mfp, user](JobControl&) { return requests.authenticate(mfp, user); },
        [this](const JobResult& result, const bool* accepted) {
            // A killed job leaves the answer as it was; a missing result means the request itself
            // failed, and its failure text is shown instead of an answer.
            if (result.Killed()) return;
            if (!accepted) {
                checkAnswer_->setText(TableText(RequestFailureText(result)));
                return;
            }
            checkAnswer_->setText(TableText(*accepted ? StringId::AccountAccepted : StringId::PasswordRefused));
            if (!*accepted) passwordNote_->Say(TableText(StringId::PasswordRefused));
        });
    // The sheet's status line follows the job, and the button is marked busy while the job runs.
    sheet_.Status().Follow(job, TableText(StringId::CheckingPassword));
    MarkBusy(checkButton_, job);
}

void EntryConfigUserDlg::Read(const Entry& entry)
{
    // Name and ID are only displayed; the password goes into its edit, whose textChanged is
    // ignored while filling.
    const auto& user = entry.GetProperty().GetUser();
    name_ = user.GetName();
    id_ = user.GetID();
    password_ = user.GetPassword().GetPlainText();
    nameLabel_->setText(OptionalText(name_));
    idLabel_->setText(Q(id_));
    passwordEdit_->setText(Q(password_));
}

void EntryConfigUserDlg::Exchange() { password_ = W(passwordEdit_->text()); }

bool EntryConfigUserDlg::IsValidParams() const { return IsValidPasswordText(password_); }

void EntryConfigUserDlg::Change(Entry& copy) const
{
    auto property = copy.GetProperty();
    auto user = property.GetUser();
    // An unchanged password keeps its stored bytes: enciphered anew it would look changed.
    const MonitoredEntry::Password typed(password_);
    if (!MonitoredEntry::SamePassword(typed, user.GetPassword())) user.SetPassword(typed);
    property.SetUser(user);
    copy.SetProperty(property);
}

// ---------------------------------------------------------------------------------
// Settings page

namespace {

// Bounds come from the process limits; an empty range throws logic_error before the page is built.
EntryConfigSettingDlg::Bounds CheckedBounds(int min, int max)
{
    if (min > max) OSTREL_THROW(ostrel::logic_error() << ostrel::error_message("empty range of an entry setting"));
    return {min, max};
}

}  // namespace

// Bounds are held in the page's units: interval limits in milliseconds become minutes and erase
// limits become seconds, by integer division, so a 90000 ms limit gives 1 minute.
EntryConfigSettingDlg::EntryConfigSettingDlg(EntryConfigSheet& sheet, EntryManager& manager, const ID& id)
    : EntryConfigPage(sheet, manager, id),
      logMaxBounds_(CheckedBounds(1, Limits::Current().eventLogMax)),
      intervalBounds_(CheckedBounds(Limits::Current().checkIntervalMin / 60000, Limits::Current().checkIntervalMax / 60000)),
      eraseTimeBounds_(CheckedBounds(Limits::Current().eraseIntervalMin / 1000, Limits::Current().eraseIntervalMax / 1000))
{
    setObjectName(QStringLiteral("199"));
    logMaxEdit_ = Named(new QLineEdit, 1064);
    intervalEdit_ = Named(new QLineEdit, 1065);
    eraseTimeEdit_ = Named(new QLineEdit, 1118);
    auto* logMaxSpin = new SpinButton(1108, logMaxEdit_, logMaxBounds_, WithoutKey(Text(150)));
    auto* intervalSpin = new SpinButton(1109, intervalEdit_, intervalBounds_, WithoutKey(Text(152)));
    eraseTimeSpin_ = new SpinButton(1119, eraseTimeEdit_, eraseTimeBounds_, WithoutKey(Text(204)));
    logMaxNote_ = new FieldNote(logMaxEdit_, SheetId::LogMaxNote);
    intervalNote_ = new FieldNote(intervalEdit_, SheetId::IntervalNote);
    eraseTimeNote_ = new FieldNote(eraseTimeEdit_, SheetId::EraseTimeNote);
    noticeCheck_ = Named(new QCheckBox(Text(1135)), 1058);
    noticeVoiceCheck_ = Named(new QCheckBox(Text(1134)), 1059);
    thumbnailCheck_ = Named(new QCheckBox(Text(1141)), 1140);
    eventReadCheck_ = Named(new QCheckBox(Text(206)), 1122);
    deleteMsgCheck_ = Named(new QCheckBox(Text(207)), 1123);
    for (int i = 0; i < 3; ++i) notifyRadios_.push_back(Named(new QRadioButton(Text(226 + i)), 1191 + i));

    auto* layout = new QGridLayout(this);
    int row = 0;
    // Each number takes two rows: first the label, the edit with its arrows and the range text,
    // then the fault note underneath.
    auto numberRow = [&](int labelId, unsigned textId, char key, QLineEdit* edit, SpinButton* spin, QLabel* range,
                         FieldNote* note) {
        layout->addWidget(FieldLabel(nullptr, labelId, textId, key, edit), row, 0);
        auto* cell = new QHBoxLayout;
        cell->addWidget(edit);
        cell->addWidget(spin);
        cell->addWidget(range);
        cell->addStretch(1);
        layout->addLayout(cell, row++, 1);
        layout->addWidget(note, row++, 1);
    };
    numberRow(1096, 150, 'M', logMaxEdit_, logMaxSpin,
              Label(1098, QStringLiteral("(%1%2)").arg(Text(151)).arg(logMaxBounds_.max)), logMaxNote_);
    numberRow(1097, 152, 'I', intervalEdit_, intervalSpin,
              Label(1099, QStringLiteral("%1(%2-%3)").arg(Text(153)).arg(intervalBounds_.min).arg(intervalBounds_.max)),
              intervalNote_);
    for (QCheckBox* check : {noticeCheck_, noticeVoiceCheck_, thumbnailCheck_}) layout->addWidget(check, row++, 0, 1, 2);
    numberRow(1117, 204, 'E', eraseTimeEdit_, eraseTimeSpin_,
              Label(1120, QStringLiteral("%1(%2-%3)").arg(Text(203)).arg(eraseTimeBounds_.min).arg(eraseTimeBounds_.max)),
              eraseTimeNote_);
    layout->addWidget(Label(1121, Text(205)), row++, 1);
    for (QCheckBox* check : {eventReadCheck_, deleteMsgCheck_}) layout->addWidget(check, row++, 0, 1, 2);
    auto* notices = new QHBoxLayout;
    for (QRadioButton* radio : notifyRadios_) notices->addWidget(radio);
    notices->addStretch(1);
    // The choice is named by its label; its key moves to the chosen button.
    QLabel* noticeLabel = FieldLabel(nullptr, 1124, 225, 'D', notifyRadios_.front());
    for (QRadioButton* radio : notifyRadios_) radio->setAccessibleDescription(WithoutKey(noticeLabel->text()));
    layout->addWidget(noticeLabel, row, 0);
    layout->addLayout(notices, row++, 1);
    layout->setRowStretch(row, 1);

    for (QLineEdit* edit : {logMaxEdit_, intervalEdit_, eraseTimeEdit_})
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChanged(); });
    for (QCheckBox* check : {noticeVoiceCheck_, thumbnailCheck_, eventReadCheck_, deleteMsgCheck_})
        connect(check, &QCheckBox::clicked, this, [this] { OnChanged(); });
    // UpdateNotice follows the check, so the popup time's edit and arrows turn off or on together
    // with it.
    connect(noticeCheck_, &QCheckBox::clicked, this, [this] {
        OnChanged();
        UpdateNotice();
    });
    for (QRadioButton* radio : notifyRadios_) connect(radio, &QRadioButton::clicked, this, [this] { OnChanged(); });
}

void EntryConfigSettingDlg::Read(const Entry& entry)
{
    const auto& config = entry.GetProperty().GetConfig();
    logMax_ = config.GetLogMax();
    // Stored milliseconds become the page's minutes and seconds, truncated: 90000 ms shows as 1
    // minute.
    interval_ = config.GetInterval() / 60000;
    eraseTime_ = config.GetEraseTime() / 1000;
    notice_ = config.GetNotice();
    noticeVoice_ = config.GetNoticeVoice();
    thumbnailHidden_ = config.GetThumbnailHidden();
    eventRead_ = config.GetEventRead();
    deleteMsg_ = config.GetDeleteMsg();
    notifyDisplay_ = config.GetNotifyDisplay();

    logMaxEdit_->setText(NumberText(logMax_));
    intervalEdit_->setText(NumberText(interval_));
    eraseTimeEdit_->setText(NumberText(eraseTime_));
    noticeCheck_->setChecked(notice_);
    noticeVoiceCheck_->setChecked(noticeVoice_);
    thumbnailCheck_->setChecked(thumbnailHidden_);
    eventReadCheck_->setChecked(eventRead_);
    deleteMsgCheck_->setChecked(deleteMsg_);
    // A stored choice outside 0 to 2 leaves every radio unchecked.
    for (int i = 0; i < 3; ++i) notifyRadios_[static_cast<std::size_t>(i)]->setChecked(notifyDisplay_ == i);
    UpdateNotice();
}

void EntryConfigSettingDlg::UpdateNotice()
{
    // The popup time only matters for popups; its value stays and is written back.
    eraseTimeEdit_->setReadOnly(!noticeCheck_->isChecked());
    eraseTimeSpin_->setEnabled(noticeCheck_->isChecked());
}

void EntryConfigSettingDlg::Exchange()
{
    logMaxParsed_ = ExchangeNumber(logMaxEdit_, logMax_);
    intervalParsed_ = ExchangeNumber(intervalEdit_, interval_);
    eraseTimeParsed_ = ExchangeNumber(eraseTimeEdit_, eraseTime_);
    notice_ = noticeCheck_->isChecked();
    noticeVoice_ = noticeVoiceCheck_->isChecked();
    thumbnailHidden_ = thumbnailCheck_->isChecked();
    eventRead_ = eventReadCheck_->isChecked();
    deleteMsg_ = deleteMsgCheck_->isChecked();
    // With no radio checked, the previous choice stays.
    for (int i = 0; i < 3; ++i)
        if (notifyRadios_[static_cast<std::size_t>(i)]->isChecked()) notifyDisplay_ = i;
}

bool EntryConfigSettingDlg::IsValidParams() const
{
    if (!logMax_ || !interval_ || !eraseTime_) return false;
    // Within the page's bounds first, so that the conversion to milliseconds cannot overflow.
    if (!logMaxBounds_.Contains(*logMax_) || !intervalBounds_.Contains(*interval_) ||
        !eraseTimeBounds_.Contains(*eraseTime_))
        return false;
    // Example: 5 minutes becomes 300000 ms, and 10 seconds becomes 10000 ms.
    return MonitoredEntry::Config(*logMax_, *interval_ * 60000, notice_, noticeVoice_, thumbnailHidden_,
                                  *eraseTime_ * 1000, eventRead_, deleteMsg_, notifyDisplay_)
        .IsValid();
}

void EntryConfigSettingDlg::ShowFaults()
{
    const auto say = [](FieldNote* note, bool parsed, const boost::optional<int>& value, const Bounds& bounds) {
        // An empty edit shows the range too, because none of these settings may be absent.
        note->Say(parsed && value && bounds.Contains(*value) ? QString() : OutOfRange(bounds.min, bounds.max));
    };
    say(logMaxNote_, logMaxParsed_, logMax_, logMaxBounds_);
    say(intervalNote_, intervalParsed_, interval_, intervalBounds_);
    say(eraseTimeNote_, eraseTimeParsed_, eraseTime_, eraseTimeBounds_);
}

// Dereferences all three numbers, so it relies on IsValidParams having held; accept checks the
// whole sheet before any Write. When the log maximum is lowered, the log is trimmed to the new
// maximum before that maximum is set.
void EntryConfigSettingDlg::Change(Entry& copy) const
{
    auto property = copy.GetProperty();
    property.SetConfig(MonitoredEntry::Config(*logMax_, *interval_ * 60000, notice_, noticeVoice_, thumbnailHidden_,
                                              *eraseTime_ * 1000, eventRead_, deleteMsg_, notifyDisplay_));
    copy.SetProperty(property);

    MonitoredEntry::EventLog log = copy.GetEventLog();
    if (*logMax_ < log.GetMax()) log.Trim(*logMax_);
    log.SetMax(*logMax_);
    copy.SetEventLog(log);
}

// ---------------------------------------------------------------------------------
// The sheet

EntryConfigSheet::EntryConfigSheet(EntryManager& manager, const ID& id, QWidget* parent)
    : QDialog(parent), manager_(manager), id_(id)
{
    setObjectName(QStringLiteral("EntryConfigSheet"));
    setWindowTitle(Text(147));
    setWindowIcon(Icon(IconId::Application));

    tabs_ = new QTabWidget(this);
    // Each page belongs to the tabs at once, so that a page failing to construct leaves
    // nothing behind.
    auto add = [this](EntryConfigPage* page) {
        // Tab titles are string ids counting up from 200 by page index; MarkTab uses the same ids.
        tabs_->addTab(page, Text(200 + static_cast<unsigned>(pages_.size())));
        pages_.push_back(page);
    };
    add(new EntryConfigMFPDlg(*this, manager_, id_));
    add(new EntryConfigUserDlg(*this, manager_, id_));
    add(new EntryConfigSettingDlg(*this, manager_, id_));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &EntryConfigSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EntryConfigSheet::reject);

    status_ = new JobStatus(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnPageShown(index); });
    // currentChanged was connected after the tabs were added, so the first tab's page has to be
    // initialized here.
    OnPageShown(tabs_->currentIndex());
}

EntryConfigSheet::~EntryConfigSheet() = default;

int EntryConfigSheet::Run()
{
    // On the offscreen and minimal platforms no dialog is shown: the result is Accepted when the
    // entry still exists and has not been marked erased, and nothing is written.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        std::lock_guard lock(manager_);
        return !erased_ && manager_.GetDB().Contains(id_) ? QDialog::Accepted : QDialog::Rejected;
    }
    return exec();
}

void EntryConfigSheet::SetActivePage(int index) { tabs_->setCurrentIndex(index); }

void EntryConfigSheet::OnPageShown(int index)
{
    // Index -1 occurs when there are no tabs. A page whose entry is gone has already asked the
    // sheet to close; a failed read is reported and closes the sheet as well.
    if (index < 0 || index >= PageCount()) return;
    try {
        if (!Page(index).Initialize()) return;
    } catch (const std::exception& error) {
        ReportHandlerFailure(this, "EntryConfigSheet", error);
        PostClose();
        return;
    }
    ShowFaults();
    EnableSheetButton(IsAllValidParams());
}

void EntryConfigSheet::ShowFaults()
{
    for (int i = 0; i < PageCount(); ++i) {
        EntryConfigPage& page = Page(i);
        // Pages not yet shown are skipped, so their tabs carry no fault mark.
        if (!page.Initialized()) continue;
        page.ShowFaults();
        MarkTab(*tabs_, i, 200 + static_cast<unsigned>(i), !page.IsValidParams());
    }
}

bool EntryConfigSheet::IsAllValidParams() const
{
    // A page never shown counts as valid, since it writes nothing.
    return std::all_of(pages_.begin(), pages_.end(),
                       [](const EntryConfigPage* page) { return !page->Initialized() || page->IsValidParams(); });
}

void EntryConfigSheet::EnableSheetButton(bool enable) { ok_->setEnabled(enable); }

void EntryConfigSheet::PostClose()
{
    erased_ = true;
    // The reject is queued so the sheet closes after the current handler returns, not from inside
    // a page's call; erased_ also turns a later OK into a cancel.
    QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
}

void EntryConfigSheet::accept()
{
    // Pages write in tab order, each in its own transaction, and writing stops at the first page
    // that finds the entry gone. On an exception the failure is reported and the sheet stays open.
    if (!IsAllValidParams()) return;
    try {
        for (EntryConfigPage* page : pages_)
            if (page->Initialized() && !page->Write()) break;
    } catch (const std::exception& error) {
        ReportHandlerFailure(this, "EntryConfigSheet", error);
        return;
    }
    // The entry vanished during the writes, so the sheet ends as cancelled.
    if (erased_)
        reject();
    else
        QDialog::accept();
}

}  // namespace UI
