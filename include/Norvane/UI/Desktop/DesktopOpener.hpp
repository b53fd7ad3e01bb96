#pragma once
// The desktop's "open" of a file or web address: xdg-open where it exists (it reports a
// desktop without a viewer or browser), else QDesktopServices, whose calls from worker
// threads are carried out on the GUI thread.
//
// Opening waits a moment for the desktop to refuse (xdg-open ends at once with a failure
// when nothing on the desktop opens the target), so a window never opens anything on the
// GUI thread itself: OpenOnDesktop runs the open as a job and tells a refusal over the
// window when it comes.

#include "System/System.hpp"

#include <QObject>

#include <functional>

namespace UI {

class Job;

class DesktopOpener : public QObject, public System::Opener {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr) : QObject(parent) {}
    bool Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory) override;

private:
    std::shared_ptr<System::Opener> xdg_ = System::MakeXdgOpener();
};

/// Runs `open` (a call that ends in the desktop's opener, such as
/// QuillhavenServer::OpenInBrowser or System::ShellOpen) as a job of `owner`. When it
/// reports false, string `refusedText` is told over `owner` (168 for a viewer, 169 for
/// a browser); when it fails, the failure's words (a machine error as 180, anything else
/// as 2080). Killing the job, or the owner going, abandons the wait, not the open.
Job* OpenOnDesktop(QObject* owner, std::function<bool()> open, unsigned refusedText);

}  // namespace UI
