/*
 * Provides the base for the wizard's pages on top of QWizardPage. A page sets its buttons with
 * SetWizardButtons, and isComplete enables Next from those buttons unless a followed job runs.
 * Leaving goes through validatePage to the page's LeaveCheck: Go moves on, Stay keeps the page,
 * and Pending starts a job with Follow whose callback later calls LeaveAnswered. LeaveAnswered
 * sets leaveApproved_ and calls the wizard's next() or accept(), and the flag lets that one
 * validatePage call pass.
 */
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"

#include "UI/EntryWindows/EntryWizard/PageWidgets.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/Fields.hpp"
#include "Norvane/UI/EntryWindows/MachineRequests.hpp"
#include "Norvane/UI/EntryWindows/Request.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Utility/LoadString.hpp"

#include <QAbstractButton>

namespace UI::EntryWizard {

namespace {
constexpr unsigned int authenticationFailed = 216;
// Example: the second page's caption is the wizard caption followed by "2/3".
constexpr int steps = 3;
}  // namespace

Page::Page(Wizard& wizard, int key, int step)
    : QWizardPage(&wizard), wizard_(wizard), key_(key),
      caption_(QStringLiteral("%1 %2/%3").arg(Str(LoadString(WizardCaption))).arg(step).arg(steps)),
      status_(new JobStatus(this))
{
    // The object name is the page key in decimal.
    setObjectName(QString::number(key));
}

void Page::OnSetActive()
{
    leaveApproved_ = false;
    OnActivate();
    wizard_.setWindowTitle(caption_);
    UpdateBackButton();
}

void Page::SetWizardButtons(int buttons)
{
    buttons_ = buttons;
    emit completeChanged();
    UpdateBackButton();
}

bool Page::Busy() const { return job_ && job_->Running(); }

void Page::KillJobs()
{
    // Every Job that is a direct child of the page is killed, not only the followed one.
    for (Job* job : findChildren<Job*>(QString(), Qt::FindDirectChildrenOnly)) job->KillJob();
    job_ = nullptr;
    emit completeChanged();
    UpdateBackButton();
}

// Finish counts like Next, since both move the wizard on.
bool Page::isComplete() const { return !Busy() && (buttons_ & (Next | Finish)) != 0; }

bool Page::validatePage()
{
    // The approval lasts one call: exchange clears it as it is read.
    if (std::exchange(leaveApproved_, false)) return true;
    if (Busy()) return false;
    Leave leave = Leave::Stay;
    // If LeaveCheck throws, leave stays Stay and the page is kept.
    wizard_.Guarded([this, &leave] { leave = LeaveCheck(); });
    return leave == Leave::Go;
}

int Page::nextId() const { return NextKey(); }

void Page::LeaveAnswered(bool go)
{
    if (!go || wizard_.currentPage() != this) return;
    leaveApproved_ = true;
    // nextId -1 marks the last page, which closes the wizard by accepting.
    if (nextId() == -1)
        wizard_.accept();
    else
        wizard_.next();
    // A page that did not let go keeps nothing approved for a later Next.
    leaveApproved_ = false;
}

void Page::Follow(Job* job, unsigned int textId)
{
    // A new job replaces the one followed before and kills it.
    if (job_ && job_ != job) job_->KillJob();
    job_ = job;
    status_->Follow(job, TableText(textId));
    emit completeChanged();
    UpdateBackButton();
    connect(job, &Job::Finished, this, [this] {
        emit completeChanged();
        UpdateBackButton();
    });
}

void Page::UpdateBackButton()
{
    // While a request runs, the page is not left backward either: the request is the
    // person's, and Cancel in the status line ends it.
    if (wizard_.currentPage() != this) return;
    if (QAbstractButton* back = wizard_.button(QWizard::BackButton); back && Busy()) back->setEnabled(false);
}

Page::Leave Page::Authenticate(const MonitoredEntry::User& user, FieldNote* note)
{
    // With password checking off, the page is left at once with no request.
    if (!wizard_.GetSettings().checkAuthenticate) return Leave::Go;
    const MonitoredEntry::MFP mfp = GetEntryProperty().GetMFP();
    const MachineRequests requests = MachineRequests::Current();
    Job* job = StartRequest<bool>(
        this, [requests, mfp, user](JobControl&) { return requests.authenticate(mfp, user); },
        [this, note](const JobResult& result, const bool* accepted) {
            if (result.Killed()) return;
            if (!accepted) {
                // A machine that stopped answering since its page was left: the person
                // may try again or go back.
                Message::Tell(this, RequestFailureText(result));
                return;
            }
            // An answer of false means the machine refused the password, so the note and a message
            // tell the person and the page stays.
            if (!*accepted) {
                note->Say(TableText(StringId::PasswordRefused));
                Message::Tell(this, authenticationFailed);
                return;
            }
            note->Clear();
            LeaveAnswered(true);
        });
    Follow(job, StringId::CheckingPassword);
    return Leave::Pending;
}

}  // namespace UI::EntryWizard
