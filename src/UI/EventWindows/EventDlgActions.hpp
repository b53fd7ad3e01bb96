#pragma once
// The document actions of the event windows. They work on the window's state (its
// Pimpl) and its public face; the window calls them, they never reach back into its
// private parts.

#include "UI/EventWindows/EventDlgPimpl.hpp"

#include <memory>

namespace UI {

/// The Preview, Save, Print and Delete buttons and the waiting and cancelling that
/// closing the window involves.
class EventDlgActions {
public:
    static void Preview(const std::shared_ptr<EventDlg::Pimpl>& p);
    static void Save(const std::shared_ptr<EventDlg::Pimpl>& p);
    static void Print(EventDlg::Pimpl& p);
    static void Delete(EventDlg::Pimpl& p);
    /// Asks a running preview or save to give up and waits for it, at most
    /// QH_DOWNLOAD_IMAGE_RECV_TIMEOUT_MS / 500 + 10 half-second steps.
    static void CloseWait(EventDlg::Pimpl& p);
    /// A document still being prepared at the machine is cancelled there.
    static void CancelAtDestruction(EventDlg::Pimpl& p);

    /// The disabling set: Close, 1067, 1078, 1079, 1130, 1131, 1127 and 1128.
    static void EnableDisablingSet(EventDlg& dlg, bool enable);
};

}  // namespace UI
