#pragma once
// The desktop's "open" of a file or web address: xdg-open where it exists (it reports a
// desktop without a viewer or browser), else QDesktopServices, whose calls from worker
// threads are carried out on the GUI thread.

#include "System/System.hpp"

#include <QObject>

namespace UI {

class DesktopOpener : public QObject, public System::Opener {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr) : QObject(parent) {}
    bool Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory) override;

private:
    std::shared_ptr<System::Opener> xdg_ = System::MakeXdgOpener();
};

}  // namespace UI
