#pragma once
// What the event-window tests share: the application object, a simulated machine with
// the account "alice", an entry manager holding one entry for it, fakes for message
// boxes, the desktop's opener and the Save As dialog, and a short timeout table.

#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Monitoring/Popup.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "MonitoredEntry/EventProperty.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "System/System.hpp"

#include "TempDir.hpp"

#include <QColor>
#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace EventWindowsTest {

/// Records every message box and answers questions with a preset answer.
class RecordingMessages : public UI::MessageService {
public:
    void Show(const std::wstring& text, UI::MessageIcon icon) override;
    bool Ask(const std::wstring& text) override;
    bool AskDefaultNo(const std::wstring& text) override;
    /// The questions asked with No as their default answer.
    std::vector<std::wstring> AskedWithNoByDefault() const;
    /// The string numbers shown so far (questions included), in order; a message with a
    /// detail line counts by its first line.
    std::vector<unsigned> Shown() const;
    /// The texts shown so far, whole.
    std::vector<std::wstring> Texts() const;
    UI::MessageIcon LastIcon() const;
    bool answer = true;

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::vector<std::wstring> noByDefault_;
    UI::MessageIcon lastIcon_ = UI::MessageIcon::Exclamation;
};

class RecordingOpener : public System::Opener {
public:
    bool Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory) override;
    std::vector<std::wstring> Opened() const;
    /// False: the desktop has nothing to open files or addresses with (they are still recorded).
    std::atomic<bool> accepts{true};

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> opened_;
};

/// Answers the Save As dialog with a preset path (or a cancel) and records what it was
/// offered; held back, it answers only when the test says so (Answer).
class ScriptedSaveAs : public UI::SaveAsChooser {
public:
    QWidget* Choose(QWidget* owner, const UI::SaveAsOffer& offer, Answer answer) override;
    /// Gives the held-back answer now.
    void Answer();
    std::optional<std::wstring> answer;
    bool holdBack = false;
    UI::SaveAsOffer offered;
    QWidget* offeredOwner = nullptr;
    int calls = 0;

private:
    UI::SaveAsChooser::Answer pending_;
};

struct EntrySettings {
    bool monitoring = true;
    int eraseTime = 0;
    bool eventRead = false;
    bool deleteMsg = false;
    bool thumbnailHidden = false;
};

class EventWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    EventWindowFixture();
    ~EventWindowFixture() override;

    MonitoredEntry::MFP Machine() const;
    MonitoredEntry::User Alice() const;

    /// A scan published for alice, read back from her feed as the event monitor maps it.
    MonitoredEntry::EventProperty PublishScan(QuillhavenSim::DocumentFormat format = QuillhavenSim::DocumentFormat::Pdf,
                                              const std::string& title = {});
    /// A property written here: every optional text is given or absent as asked.
    static MonitoredEntry::EventProperty MakeProperty(const boost::optional<std::wstring>& thumbnail,
                                                      const boost::optional<std::wstring>& detailList,
                                                      const std::wstring& notify = L"-1",
                                                      const std::string& categorytype = "0");

    /// Puts one entry for alice with these events (the first `unread` of them unread,
    /// the rest read) into a new entry manager; the events get IDs 0, 1, ...
    void MakeEntry(const std::vector<MonitoredEntry::EventProperty>& events, int unread,
                   const EntrySettings& settings = {});
    std::shared_ptr<const MachineEvent::Event> Snapshot(const MonitoredEntry::EventProperty& property) const;

    /// A window for the event, wired to the entry (not shown yet).
    template <class Dialog>
    std::unique_ptr<Dialog> MakeWindow(const MonitoredEntry::EventProperty& property, bool loadThumbnail = true)
    {
        auto window = std::make_unique<Dialog>(Snapshot(property));
        window->SetEntryManager(manager.get());
        window->SetEntryID(ID(0));
        window->SetEventID(ID(0));
        if (loadThumbnail) window->LoadThumbnail();
        return window;
    }

    /// Shows the window and waits until its thumbnail (if it fetches one) is in place.
    static void ShowLoaded(UI::EventDlg& window);

    /// Processes events until the condition holds; false after the time limit.
    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

    IsolatedEnvironment env;
    QuillhavenSim::Machine machine;
    std::unique_ptr<MonitoredEntry::EntryManager> manager;
    std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<ScriptedSaveAs> saveAs = std::make_shared<ScriptedSaveAs>();
};

/// A plain picture of one colour, encoded as PNG.
std::vector<char> PngBytes(const QSize& size, const QColor& colour);

/// A control of the window by number.
template <class T = QWidget>
T* ControlOf(const QWidget& window, int id)
{
    return window.findChild<T*>(QString::number(id));
}

}  // namespace EventWindowsTest
