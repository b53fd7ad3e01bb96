#pragma once
// The event details window: one logged event with its machine, user, name, related
// information, time, thumbnail or detail list and notice text, and the document
// actions on the machine (preview, print, save, delete). The popup derives from it.
//
// The window belongs to the GUI thread. LoadThumbnail may run on another thread
// before the window is shown; RequestClose may be called from any thread.

#include "MonitoredEntry/BasicID.hpp"
#include "Monitoring/Popup.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace QH {
class MemoryImage;
}

namespace UI {

/// The control numbers of the window (also their objectName).
namespace EventControl {
inline constexpr int Close = 1;
inline constexpr int Preview = 1067;
inline constexpr int MachineLabel = 1068;
inline constexpr int UserLabel = 1069;
inline constexpr int EventLabel = 1070;
inline constexpr int InfoLabel = 1071;
inline constexpr int TimeLabel = 1072;
inline constexpr int Machine = 1073;
inline constexpr int User = 1074;
inline constexpr int Event = 1075;
inline constexpr int Info = 1076;
inline constexpr int Time = 1077;
inline constexpr int Print = 1078;
inline constexpr int Save = 1079;
inline constexpr int Picture = 1080;
inline constexpr int DetailGroup = 1081;
inline constexpr int ThumbnailBlock = 1114;
inline constexpr int CountLabel = 1124;
inline constexpr int UnreadIcon = 1125;
inline constexpr int UnreadCount = 1126;
inline constexpr int Login = 1127;
inline constexpr int EventLog = 1128;
inline constexpr int EventFrame = 1129;
inline constexpr int Delete = 1130;
inline constexpr int ReadCheck = 1131;
inline constexpr int StatusPicture = 1132;
inline constexpr int DetailList = 1138;
inline constexpr int DetailBlock = 1139;
inline constexpr int NoticeLabel = 1160;
inline constexpr int Notice = 1161;
inline constexpr int NoticeContent = 1162;
inline constexpr int StatusValue = 1163;
inline constexpr int StatusFrame = 1164;
inline constexpr int StatusLabel = 1165;
}  // namespace EventControl

/// What a save offers the person in the Save As dialog.
struct SaveAsOffer {
    std::wstring filter;    // the file-type filter ("PDF (*.pdf)")
    std::wstring suffix;    // the default extension with its dot (".pdf")
    std::wstring folder;    // where the dialog opens: the documents folder
    std::wstring fileName;  // the proposed file name
};

/// The Save As dialog of a save; tests put in one that answers by itself.
class SaveAsChooser {
public:
    using Answer = std::function<void(std::optional<std::wstring> chosen)>;
    virtual ~SaveAsChooser() = default;
    /// Runs on the GUI thread and returns at once: the dialog is modal to `owner` only.
    /// `answer` runs later on the GUI thread with the chosen file, or empty when the
    /// person cancelled. Returns the dialog's window (null when it answered at once),
    /// which the owner closes when the save ends without it.
    virtual QWidget* Choose(QWidget* owner, const SaveAsOffer& offer, Answer answer) = 0;
};

namespace SaveAs {
/// Replaces the chooser; an empty pointer restores the desktop's file dialog.
void SetChooser(std::shared_ptr<SaveAsChooser> chooser);
std::shared_ptr<SaveAsChooser> CurrentChooser();
/// The filter shown for a document with this extension.
std::wstring FilterFor(const std::wstring& extension);
}  // namespace SaveAs

class Job;
class JobStatus;

class EventDlg : public QDialog {
    Q_OBJECT
public:
    /// The snapshot: a copy of the logged event and of its entry's machine and user.
    explicit EventDlg(std::shared_ptr<const MachineEvent::Event> snapshot, QWidget* parent = nullptr);
    /// What the window still asks of the machine ends with it.
    ~EventDlg() override;

    void SetEntryManager(MonitoredEntry::EntryManager* manager);
    void SetEntryID(const ID& id);
    void SetEventID(const ID& id);
    const ID& GetEntryID() const;
    const ID& GetEventID() const;
    const MachineEvent::Event& GetSnapshot() const;

    /// The thumbnail of an event as fetched from its machine.
    struct Thumbnail {
        std::shared_ptr<QH::MemoryImage> image;
        bool failed = false;  // the machine could not be reached or refused
    };
    /// Fetches the event's thumbnail on the calling thread, which must not be the GUI
    /// thread (nothing without a thumbnail address); any failure gives `failed`.
    static Thumbnail FetchThumbnail(const MachineEvent::Event& snapshot);
    /// Before the window shows: the thumbnail it shows (or the failure text).
    void SetThumbnail(Thumbnail thumbnail);
    /// Fetches the thumbnail as a job of the window; the picture (or the failure text)
    /// appears when it comes. GUI thread.
    void LoadThumbnail();
    /// A thumbnail is being fetched.
    bool ThumbnailPending() const;

    /// The person left through the event-log button (the window ended with Cancel).
    bool IsLeftForLog() const;
    /// The erase timer closed the window.
    bool IsClosedByTimer() const;
    /// 1 thumbnail, 2 detail list, 3 neither; 0 before the window was initialised.
    int LayoutMode() const;
    /// The entry's erase time in ms (0: the popup stays).
    int EraseTime() const;
    /// The read flag: sent as the document option with every preview, print and save.
    bool ReadFlag() const;

    /// The control with this number, or null.
    QWidget* Control(int id) const;
    /// The window's busy line: what a request waits for, with its Cancel.
    JobStatus& Status() const;
    /// The document action under way (preview, print, save, delete), or null.
    Job* DocumentJob() const;

    /// Dialog units of the window's font to pixels.
    QRect MapDialogRect(const QRect& units) const;

    /// The document actions of the window's buttons.
    enum class DocumentAction { Preview, Print, Save };
    /// What the button's click does (the one way into an action, for the buttons and for
    /// the desktop's notifications alike); nothing where the window does not offer the
    /// button (hidden or disabled). Call once the window is shown.
    void StartAction(DocumentAction action);

    /// Closes the window as the title bar's close box would, from any thread.
    void RequestClose();

    void setVisible(bool visible) override;
    void reject() override;
    /// Every end of the window: what it still asks of the machine is cancelled.
    void done(int result) override;

    struct Pimpl;

signals:
    /// A document action ended (the window is usable for the next one).
    void DocumentActionFinished();
    /// The person asked for the event log at this event (the window then ends with Cancel).
    void EventLogRequested(const ID& entryID, const ID& eventID);

protected:
    /// Texts, header, layout and thumbnail; runs once, right before the window shows.
    virtual void OnInitDialog();
    /// The Close button: the window ends with OK (Cancel when its erase timer ran out).
    void OnOK();
    void closeEvent(QCloseEvent* event) override;
    void SetClosedByTimer();

private:
    void ApplyLayout();
    void PlaceThumbnail();
    void ShowThumbnailFailure();
    void ShowThumbnail();
    void OnPreview();
    void OnPrint();
    void OnSave();
    void OnDelete();
    void OnLogin();
    void OnNotice();
    void OnEventLog();
    void OnReadCheck();

    friend class EventDlgActions;
    std::shared_ptr<Pimpl> pimpl;
};

}  // namespace UI
