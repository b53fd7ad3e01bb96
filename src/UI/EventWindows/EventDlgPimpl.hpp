#pragma once
// The private part of the event windows, shared by the window and its preview and
// save threads. The threads never touch a widget: they post to the window.

#include "Norvane/UI/EventWindows/EventDlg.hpp"

#include "MonitoredEntry/Config.hpp"
#include "QH/MemoryImage.hpp"

#include <QPointer>
#include <QRect>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class QuillhavenServer;

namespace UI {

struct EventDlg::Pimpl {
    QPointer<EventDlg> dialog;
    std::shared_ptr<const MachineEvent::Event> snapshot;

    MonitoredEntry::EntryManager* entryManager = nullptr;
    ID entryID;
    ID eventID;

    int unreadCount = 0;
    int eraseTime = 0;
    std::atomic<bool> readFlag{false};
    bool deleteConfirmation = false;
    bool leftForLog = false;
    bool closedByTimer = false;
    bool thumbnailHiddenSetting = false;

    std::shared_ptr<QH::MemoryImage> thumbnail;
    bool thumbnailFailed = false;

    bool initialized = false;
    int layoutMode = 0;
    bool closing = false;

    /// Controls by number; the template rectangles in dialog units.
    std::map<int, QWidget*> controls;
    std::map<int, QRect> templateRects;

    // Document actions.
    std::mutex serverLock;                      // guards server and downloadId
    std::shared_ptr<QuillhavenServer> server;   // the download under way, for a cancel
    std::wstring downloadId;
    std::thread worker;
    std::atomic<int> workerState{0};            // 0 none, 1 running, 5 finished
    std::atomic<bool> downloading{false};
    std::atomic<bool> cancelRequested{false};
    std::mutex finishedMutex;
    std::condition_variable finishedCondition;

    /// Window side: the window is closing; a running preview or save gives up.
    void RequestCancel();
    /// Worker side: the worker has ended.
    void MarkFinished();
    /// Window side: waits (showing worker messages meanwhile) until the worker has
    /// finished or `steps` half-second steps have passed; true when it finished.
    bool WaitForWorker(int steps);
    /// Window side: the worker's thread is joined, if there is one.
    void JoinWorker();

    QWidget* Control(int id) const
    {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }
};

}  // namespace UI
