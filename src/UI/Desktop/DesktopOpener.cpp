#include "Norvane/UI/Desktop/DesktopOpener.hpp"

#include "HTTP/Error.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"
#include "Utility/StringIds.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

namespace UI {

bool DesktopOpener::Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory)
{
    // xdg-open tells when nothing on the desktop opens the target; QDesktopServices only
    // tells whether it could start a helper, so it serves where xdg-open is missing.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return xdg_->Open(fileOrAddress, workingDirectory);
    const QString target = QString::fromStdWString(fileOrAddress);
    // A path that exists is a file; anything else is a web address.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl(target, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    bool opened = false;
    GuiThread::Run(this, [&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

Job* OpenOnDesktop(QObject* owner, std::function<bool()> open, unsigned refusedText)
{
    auto opened = std::make_shared<std::atomic<bool>>(false);
    Job* job = Job::Start(owner, [open = std::move(open), opened](JobControl&) { *opened = open(); });
    QPointer<QWidget> window = qobject_cast<QWidget*>(owner);
    QObject::connect(job, &Job::Finished, owner, [window, opened, refusedText](const JobResult& result) {
        if (result.Killed()) return;
        // A box over a window that is not on screen (the hidden main window) would be
        // modal to nothing the person sees: it stands alone then.
        QWidget* over = window && window->isVisible() ? window.data() : nullptr;
        if (result.Failed()) {
            unsigned fallback = StringId::ActionFailed;
            try {
                std::rethrow_exception(result.failure);
            } catch (const HTTP::Error&) {
                fallback = StringId::CommunicationError;
            } catch (...) {
            }
            Message::TellText(over, result.FailureText(fallback));
        } else if (!*opened) {
            Message::Tell(over, refusedText);
        }
    });
    return job;
}

}  // namespace UI
