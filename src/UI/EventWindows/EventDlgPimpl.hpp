#pragma once
// The private part of the event windows. Everything here belongs to the GUI thread:
// the requests to the machine are jobs of the window (their work gets copies).

#include "Norvane/UI/EventWindows/EventDlg.hpp"

#include "MonitoredEntry/Config.hpp"
#include "QH/MemoryImage.hpp"

#include <QPointer>
#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace UI {

class Job;
class JobStatus;

struct EventDlg::Pimpl {
    QPointer<EventDlg> dialog;
    std::shared_ptr<const MachineEvent::Event> snapshot;

    MonitoredEntry::EntryManager* entryManager = nullptr;
    ID entryID;
    ID eventID;

    int unreadCount = 0;
    int eraseTime = 0;
    bool readFlag = false;
    bool deleteConfirmation = false;
    bool leftForLog = false;
    bool closedByTimer = false;
    bool thumbnailHiddenSetting = false;

    std::shared_ptr<QH::MemoryImage> thumbnail;
    bool thumbnailFailed = false;
    QPointer<Job> thumbnailJob;

    bool initialized = false;
    int layoutMode = 0;
    bool closing = false;

    /// Controls by number; the template rectangles in dialog units.
    std::map<int, QWidget*> controls;
    std::map<int, QRect> templateRects;

    // Document actions: one at a time.
    JobStatus* status = nullptr;
    QPointer<Job> documentJob;
    /// A save in progress: the Save As dialog and the download meet here.
    struct Save {
        QPointer<QWidget> dialog;              // the Save As dialog while it is open
        bool answered = false;                 // the person closed the dialog
        std::optional<std::wstring> chosen;    // the file chosen
        bool downloaded = false;               // the download's job is done
        std::wstring temporaryFile;            // where the document lies meanwhile
    };
    std::shared_ptr<Save> save;

    QWidget* Control(int id) const
    {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }
};

}  // namespace UI
