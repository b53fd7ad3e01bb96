// The requests of the event windows as jobs. The work runs on a worker with copies of
// what it needs (DocumentWork); the result comes back here, on the GUI thread, where
// the window tells the person and becomes usable again. No handler lets a failure out.

#include "UI/EventWindows/EventDlgActions.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Norvane/UI/Window/ControlTable.hpp"
#include "UI/EventWindows/DocumentWork.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>

#include <mutex>

namespace UI {

namespace C = EventControl;
namespace Messages = DocumentWork::Messages;

namespace {

const int DocumentButtons[] = {C::Preview, C::Print, C::Save, C::Delete};

QAbstractButton* Button(EventDlg& dlg, int id) { return qobject_cast<QAbstractButton*>(dlg.Control(id)); }

// Runs a result handler; whatever it throws is told over the window, never passed on.
template <class Handler>
void Guarded(EventDlg& dlg, const char* action, Handler handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportHandlerFailure(&dlg, action, error);
    }
}

// Removes a file on a worker; nothing waits for it, and it outlives the window.
void RemoveLater(const std::wstring& file)
{
    if (file.empty() || !QCoreApplication::instance()) return;
    Job::Start(QCoreApplication::instance(), [file](JobControl&) { DocumentWork::RemoveFile(file); });
}

class DesktopSaveAsChooser : public SaveAsChooser {
public:
    QWidget* Choose(QWidget* owner, const SaveAsOffer& offer, Answer answer) override
    {
        // Qt's own dialog: modal to its window only, in Japanese like every other text.
        auto* dialog = new QFileDialog(owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle(TableText(StringId::SaveAsCaption));
        dialog->setLabelText(QFileDialog::LookIn, TableText(StringId::SaveAsLookIn));
        dialog->setLabelText(QFileDialog::FileName, TableText(StringId::SaveAsFileName));
        dialog->setLabelText(QFileDialog::FileType, TableText(StringId::SaveAsFileType));
        dialog->setLabelText(QFileDialog::Accept, TableText(StringId::SaveAsAccept));
        dialog->setLabelText(QFileDialog::Reject, TableText(StringId::Cancel));
        // Names only: the detail columns would show sizes, dates and file types in the
        // words of the system's own locale, which need not be Japanese.
        dialog->setViewMode(QFileDialog::List);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(QString::fromStdWString(offer.filter));
        QString suffix = QString::fromStdWString(offer.suffix);
        if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
        dialog->setDefaultSuffix(suffix);
        if (!offer.folder.empty()) dialog->setDirectory(QString::fromStdWString(offer.folder));
        dialog->selectFile(QString::fromStdWString(offer.fileName));
        // A window that stays on top (a popup) keeps its dialog above it.
        if (owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int code) {
            const QStringList files = dialog->selectedFiles();
            if (code == QDialog::Accepted && !files.isEmpty())
                answer(files.front().toStdWString());
            else
                answer(std::nullopt);
        });
        dialog->open();
        return dialog;
    }
};

std::mutex chooserMutex;
std::shared_ptr<SaveAsChooser>& ChooserSlot()
{
    static std::shared_ptr<SaveAsChooser> chooser = std::make_shared<DesktopSaveAsChooser>();
    return chooser;
}

// Starts a document action: the document buttons rest while it runs, its own shows that
// it works, the busy line says what it waits for. `onResult` sees the one result.
template <class OnResult>
Job* StartDocumentJob(EventDlg& dlg, EventDlg::Pimpl& p, int button, unsigned waitingFor, Job::Work work,
                      OnResult onResult)
{
    Job* job = Job::Start(&dlg, std::move(work));
    p.documentJob = job;
    EventDlgActions::RefreshDocumentButtons(dlg, p);
    MarkBusy(Button(dlg, button), job);
    p.status->Follow(job, TableText(waitingFor));
    QObject::connect(job, &Job::Finished, &dlg, [&dlg, &p, onResult](const JobResult& result) {
        p.documentJob = nullptr;
        EventDlgActions::RefreshDocumentButtons(dlg, p);
        Guarded(dlg, "document action", [&] { onResult(result); });
        emit dlg.DocumentActionFinished();
    });
    return job;
}

}  // namespace

namespace SaveAs {

void SetChooser(std::shared_ptr<SaveAsChooser> chooser)
{
    std::lock_guard lock(chooserMutex);
    ChooserSlot() = chooser ? std::move(chooser) : std::make_shared<DesktopSaveAsChooser>();
}

std::shared_ptr<SaveAsChooser> CurrentChooser()
{
    std::lock_guard lock(chooserMutex);
    return ChooserSlot();
}

std::wstring FilterFor(const std::wstring& extension)
{
    const wchar_t* kind = extension == L".jpeg" ? L"JPEG"
                          : extension == L".pdf" ? L"PDF"
                          : extension == L".tif" ? L"TIFF"
                          : extension == L".xml" ? L"XML"
                                                 : nullptr;
    if (!kind) return LoadString(StringId::AnyFileFilter);
    return std::wstring(kind) + L" (*" + extension + L")";
}

}  // namespace SaveAs

void EventDlgActions::RefreshDocumentButtons(EventDlg& dlg, EventDlg::Pimpl& p)
{
    // Before the window is laid out its own rules have not run yet.
    if (p.layoutMode == 0) return;
    const bool usable = p.layoutMode == 1 && !p.thumbnailFailed;
    for (int id : DocumentButtons)
        if (QWidget* button = dlg.Control(id); button && !button->property("busy").toBool())
            button->setEnabled(usable && !p.documentJob);
    if (QWidget* check = dlg.Control(C::ReadCheck)) check->setEnabled(usable);
}

void EventDlgActions::LoadThumbnail(EventDlg& dlg, EventDlg::Pimpl& p)
{
    if (p.thumbnailJob || !p.snapshot->GetProperty().GetThumbNailURL()) return;
    p.thumbnail.reset();
    p.thumbnailFailed = false;
    auto image = std::make_shared<std::shared_ptr<QH::MemoryImage>>();
    Job* job = Job::Start(&dlg, [snapshot = p.snapshot, image](JobControl&) { *image = DocumentWork::Thumbnail(*snapshot); });
    p.thumbnailJob = job;
    p.status->Follow(job, TableText(StringId::FetchingThumbnail));
    QObject::connect(job, &Job::Finished, &dlg, [&dlg, &p, image](const JobResult& result) {
        p.thumbnailJob = nullptr;
        if (result.Killed()) return;  // the person gave up: no picture
        p.thumbnail = *image;
        p.thumbnailFailed = result.Failed();
        if (!p.initialized) return;  // shown with the window
        Guarded(dlg, "thumbnail", [&] {
            dlg.ShowThumbnail();
            RefreshDocumentButtons(dlg, p);
        });
    });
}

void EventDlgActions::Preview(EventDlg& dlg, EventDlg::Pimpl& p)
{
    if (p.documentJob) return;
    StartDocumentJob(dlg, p, C::Preview, StringId::FetchingDocument,
                     [document = DocumentWork::Of(*p.snapshot, p.readFlag)](JobControl& control) {
                         DocumentWork::Preview(document, control);
                     },
                     [&dlg](const JobResult& result) {
                         if (result.Failed())
                             Message::TellText(&dlg, DocumentWork::FailureText(result, Messages::NoData, Messages::NoData));
                     });
}

void EventDlgActions::Print(EventDlg& dlg, EventDlg::Pimpl& p)
{
    if (p.documentJob) return;
    StartDocumentJob(dlg, p, C::Print, StringId::SendingPrint,
                     [document = DocumentWork::Of(*p.snapshot, p.readFlag)](JobControl&) { DocumentWork::Print(document); },
                     [&dlg](const JobResult& result) {
                         if (result.Done()) Message::Tell(&dlg, Messages::PrintSent, MessageIcon::Information);
                         if (result.Failed())
                             Message::TellText(&dlg, DocumentWork::FailureText(result, Messages::NoData, Messages::NoData));
                     });
}

void EventDlgActions::Delete(EventDlg& dlg, EventDlg::Pimpl& p)
{
    if (p.documentJob) return;
    if (!p.deleteConfirmation) {
        StartDelete(dlg, p);
        return;
    }
    QPointer<EventDlg> window(&dlg);
    auto* pimpl = &p;
    // The safe answer is the default: a stray Return keeps the document.
    Message::Ask(
        &dlg, Messages::DeleteQuestion,
        [window, pimpl](bool yes) {
            if (yes && window && !pimpl->closing && !pimpl->documentJob) StartDelete(*window, *pimpl);
        },
        false);
}

void EventDlgActions::StartDelete(EventDlg& dlg, EventDlg::Pimpl& p)
{
    StartDocumentJob(dlg, p, C::Delete, StringId::DeletingDocument,
                     [document = DocumentWork::Of(*p.snapshot, p.readFlag)](JobControl&) { DocumentWork::Delete(document); },
                     [&dlg](const JobResult& result) {
                         if (result.Done()) {
                             dlg.done(QDialog::Accepted);
                         } else if (DocumentWork::Refused(result)) {
                             Message::Tell(&dlg, Messages::NoRightToDelete);
                         } else if (result.Failed()) {
                             Message::TellText(&dlg, DocumentWork::FailureText(result, Messages::NoData, Messages::NoData));
                         }
                     });
}

void EventDlgActions::Save(EventDlg& dlg, EventDlg::Pimpl& p)
{
    if (p.documentJob) return;
    auto save = std::make_shared<EventDlg::Pimpl::Save>();
    p.save = save;
    auto download = std::make_shared<DocumentWork::Download>();
    QPointer<EventDlg> window(&dlg);
    auto* pimpl = &p;
    // On the GUI thread, once the machine said which document comes.
    DocumentWork::Offered offered = [window, pimpl, save](const std::wstring& extension, const std::wstring& folder) {
        if (window && pimpl->save == save) AskForFile(*window, *pimpl, extension, folder);
    };
    StartDocumentJob(
        dlg, p, C::Save, StringId::DownloadingDocument,
        [document = DocumentWork::Of(*p.snapshot, p.readFlag), download, offered](JobControl& control) {
            DocumentWork::DownloadForSave(document, control, *download, offered);
        },
        [&dlg, &p, save, download](const JobResult& result) {
            if (p.save != save) return;
            if (!result.Done()) {
                // Cancelled or failed: the Save As dialog has nothing left to save.
                p.save.reset();
                if (save->dialog) save->dialog->close();
                if (result.Failed())
                    Message::TellText(&dlg, DocumentWork::FailureText(result, Messages::NoData, Messages::SaveFailed));
                return;
            }
            save->downloaded = true;
            save->temporaryFile = download->temporaryFile;
            FinishSave(dlg, p);
        });
}

void EventDlgActions::AskForFile(EventDlg& dlg, EventDlg::Pimpl& p, const std::wstring& extension,
                                 const std::wstring& folder)
{
    const SaveAsOffer offer{SaveAs::FilterFor(extension), extension, folder,
                            DocumentWork::ProposedFileName(*p.snapshot, extension)};
    auto save = p.save;
    QPointer<EventDlg> window(&dlg);
    auto* pimpl = &p;
    save->dialog = SaveAs::CurrentChooser()->Choose(&dlg, offer, [window, pimpl, save](std::optional<std::wstring> chosen) {
        // The save may have ended meanwhile (failed, cancelled, the window closing).
        if (!window || pimpl->save != save) return;
        save->answered = true;
        save->dialog = nullptr;
        if (chosen && !chosen->empty()) save->chosen = std::move(chosen);
        // Nobody wants the document any more: the download stops at once.
        if (!save->chosen && !save->downloaded) {
            if (Job* job = pimpl->documentJob) job->KillJob(Job::Kill::WithResult);
            return;
        }
        Guarded(*window, "save", [&] { FinishSave(*window, *pimpl); });
    });
}

void EventDlgActions::FinishSave(EventDlg& dlg, EventDlg::Pimpl& p)
{
    const auto save = p.save;
    if (!save || !save->answered || !save->downloaded) return;
    p.save.reset();
    if (!save->chosen) {
        RemoveLater(save->temporaryFile);
        return;
    }
    StartDocumentJob(dlg, p, C::Save, StringId::WritingFile,
                     [file = save->temporaryFile, chosen = *save->chosen](JobControl&) {
                         DocumentWork::WriteChosenFile(file, chosen);
                     },
                     [&dlg](const JobResult& result) {
                         if (result.Failed())
                             Message::TellText(&dlg, DocumentWork::FailureText(result, Messages::NoData, Messages::SaveFailed));
                     });
}

void EventDlgActions::OpenPage(EventDlg& dlg, EventDlg::Pimpl& p, int button, std::function<bool(QuillhavenServer&)> open)
{
    Job* job = Job::Start(&dlg, [mfp = p.snapshot->GetMFP(), open](JobControl&) { DocumentWork::OpenPage(mfp, open); });
    MarkBusy(Button(dlg, button), job);
    if (!p.documentJob) p.status->Follow(job, TableText(StringId::OpeningMachinePage));
    QObject::connect(job, &Job::Finished, &dlg, [&dlg](const JobResult& result) {
        if (result.Failed())
            Message::TellText(&dlg, DocumentWork::FailureText(result, StringId::CommunicationError, StringId::CommunicationError));
    });
}

void EventDlgActions::CancelAll(EventDlg& dlg, EventDlg::Pimpl& p)
{
    // A download that is complete and waits for its file name goes too.
    if (auto save = std::exchange(p.save, nullptr)) {
        if (save->dialog) save->dialog->close();
        if (save->downloaded) RemoveLater(save->temporaryFile);
    }
    for (Job* job : dlg.findChildren<Job*>(QString(), Qt::FindDirectChildrenOnly)) job->KillJob(Job::Kill::Quietly);
    p.documentJob = nullptr;
    p.thumbnailJob = nullptr;
}

}  // namespace UI
