#include "Norvane/UI/Desktop/DesktopOpener.hpp"

#include "Norvane/UI/Window/GuiThread.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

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

}  // namespace UI
