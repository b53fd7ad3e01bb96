#pragma once
// The requests of the event windows: the thumbnail, the document actions (preview,
// print, save, delete) and the machine's pages, each a job of the window. The window
// says what it waits for on its busy line, the action's button shows that it works, and
// closing the window cancels what it asked for.

#include "UI/EventWindows/EventDlgPimpl.hpp"

#include <functional>

class QuillhavenServer;

namespace UI {

class EventDlgActions {
public:
    static void LoadThumbnail(EventDlg& dlg, EventDlg::Pimpl& p);
    static void Preview(EventDlg& dlg, EventDlg::Pimpl& p);
    static void Save(EventDlg& dlg, EventDlg::Pimpl& p);
    static void Print(EventDlg& dlg, EventDlg::Pimpl& p);
    /// Asks first when the entry wants it (No is the default answer).
    static void Delete(EventDlg& dlg, EventDlg::Pimpl& p);
    /// Opens one of the machine's pages in the browser; `button` shows that it works.
    static void OpenPage(EventDlg& dlg, EventDlg::Pimpl& p, int button,
                         std::function<bool(QuillhavenServer&)> open);

    /// Ends everything the window still asks of the machine (the window is closing).
    static void CancelAll(EventDlg& dlg, EventDlg::Pimpl& p);
    /// Preview, Print, Save and Delete usable exactly when the event has a document, its
    /// thumbnail did not fail and no document action runs.
    static void RefreshDocumentButtons(EventDlg& dlg, EventDlg::Pimpl& p);

private:
    static void StartDelete(EventDlg& dlg, EventDlg::Pimpl& p);
    static void AskForFile(EventDlg& dlg, EventDlg::Pimpl& p, const std::wstring& extension,
                           const std::wstring& folder);
    static void FinishSave(EventDlg& dlg, EventDlg::Pimpl& p);
};

}  // namespace UI
