#pragma once
// Every message box of the program goes through here. The text comes from the string
// table by number; the caption is the application name.

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace UI {

enum class MessageIcon { Exclamation, Information, Stop };

/// What shows the boxes: the desktop's message boxes, the terminal where no screen
/// can be seen, or a test's recorder.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void Show(const std::wstring& text, MessageIcon icon) = 0;
    /// A Yes/No question; true for Yes.
    virtual bool Ask(const std::wstring& text) = 0;
    /// A Yes/No question whose safe answer is No: No is the default button, and
    /// where no screen can be seen the answer is No.
    virtual bool AskDefaultNo(const std::wstring& text) { return Ask(text); }

    /// An OK box over `owner` (null: a window of its own) that does not wait: modal to
    /// that window only, none for information. A recorder may simply Show.
    virtual void ShowOver(QWidget* owner, const std::wstring& text, MessageIcon icon)
    {
        (void)owner;
        Show(text, icon);
    }
    /// A Yes/No question over `owner` that does not wait: `answer` runs later on the GUI
    /// thread, or not at all when the owner goes first. A recorder may answer at once.
    virtual void AskOver(QWidget* owner, const std::wstring& text, bool defaultYes, std::function<void(bool yes)> answer)
    {
        (void)owner;
        answer(defaultYes ? Ask(text) : AskDefaultNo(text));
    }
};

namespace Message {

/// An OK box with string `textId`.
void Show(unsigned int textId, MessageIcon icon = MessageIcon::Exclamation);
/// An OK box with string `textId` and, on a line of its own, what it concerns (a file).
void Show(unsigned int textId, const std::wstring& detail, MessageIcon icon = MessageIcon::Exclamation);
/// A Yes/No question with string `textId`; true for Yes.
bool Affirmation(unsigned int textId);

/// A Yes/No question with a text already made; No by default and without a screen.
bool QuestionDefaultNo(const std::wstring& text);

// The forms windows use, on the GUI thread: the box belongs to the window it speaks
// for, lies over it and blocks that window only; the caller never waits for it.

/// Tells string `textId` over `owner`.
void Tell(QWidget* owner, unsigned int textId, MessageIcon icon = MessageIcon::Exclamation);
/// Tells string `textId` over `owner`, with what it concerns on a line of its own.
void Tell(QWidget* owner, unsigned int textId, const std::wstring& detail, MessageIcon icon = MessageIcon::Exclamation);
/// Tells a text already made over `owner`.
void TellText(QWidget* owner, const std::wstring& text, MessageIcon icon = MessageIcon::Exclamation);
/// Asks string `textId` over `owner`; `answer` runs with true for Yes (not at all when
/// the owner goes first). `defaultYes` false makes No the default and the answer where
/// no screen can be seen.
void Ask(QWidget* owner, unsigned int textId, std::function<void(bool yes)> answer, bool defaultYes = true);

/// Asks a text already made over `owner` (null: a window of its own, modal to nothing),
/// as Ask does.
void AskText(QWidget* owner, const std::wstring& text, std::function<void(bool yes)> answer, bool defaultYes = true);

/// Replaces the service (tests); an empty pointer restores the default one.
void SetService(std::shared_ptr<MessageService> service);

}  // namespace Message

/// Reports a failure of a window's handler: a message box tells the person that the
/// action was not done (one box at a time, however many fail while it is open) and the
/// error's text goes to standard error. The failure never reaches the toolkit.
void ReportHandlerFailure(const char* handler, const std::exception& error);
/// The same, told over the window whose handler failed.
void ReportHandlerFailure(QWidget* owner, const char* handler, const std::exception& error);

/// The default service: QMessageBox on a visible screen; without one (the offscreen
/// platform, or before any application object exists) each message becomes one line
/// "Norvane4: <text>" on standard error and a question takes its default answer, Yes.
std::shared_ptr<MessageService> MakeDefaultMessageService();

}  // namespace UI
