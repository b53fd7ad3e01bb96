/*
 * Runs the resident mode. Begin either stops a session-started copy when another instance holds
 * the lock, or builds the main window with the window the command line asked for. While the window
 * runs, every exit code it picks is passed on to the application. End does nothing unless Begin
 * built the window; otherwise it shuts the window down and removes the temporary folder.
 */
#include "Application/NormalMode.hpp"

#include "Application/Application.hpp"
#include "System/ExitCode.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "System/InstanceLock.hpp"
#include "System/System.hpp"
#include "System/SystemError.hpp"
#include "Utility/StringIds.hpp"

NormalMode::NormalMode(Application& application, CommandLine::Open open, bool quiet)
    : application_(application), open_(open), quiet_(quiet)
{
}

NormalMode::~NormalMode() = default;

bool NormalMode::Begin()
{
    try {
        // The session starts the program (its autostart entry, a restored session, or
        // both at one log-in): the one already running is all the person wants, as it is.
        if (quiet_ && !application_.InstanceLock().TryTake()) {
            // Only a quiet start gives up at this point. Any other start goes on to the main
            // window whether or not it got the lock.
            application_.SetExitCode(ExitCode::AlreadyRunning);
            return false;
        }
        // Each Open value maps to the channel request of the same name; None, and any value not
        // listed, asks only for Activate.
        const UI::ChannelRequest request = open_ == CommandLine::Open::EventLog       ? UI::ChannelRequest::EventLog
                                           : open_ == CommandLine::Open::EntryManager ? UI::ChannelRequest::EntryManager
                                           : open_ == CommandLine::Open::About        ? UI::ChannelRequest::About
                                           : open_ == CommandLine::Open::Popup        ? UI::ChannelRequest::Popup
                                                                                      : UI::ChannelRequest::Activate;
        mainFrame_ = std::make_unique<UI::MainFrame>(application_.InstanceLock(), request);
        QObject::connect(mainFrame_.get(), &UI::MainFrame::ExitCodeChosen,
                         [this](int code) { application_.SetExitCode(code); });
        // Normal stays the exit code unless the window emits ExitCodeChosen later in the run,
        // which replaces it through the connection above.
        application_.SetExitCode(ExitCode::Normal);
        return true;
    } catch (const ApplicationBusy&) {
        // An ApplicationBusy thrown anywhere above ends the start with the same code as the quiet
        // case, and the person is told nothing.
        application_.SetExitCode(ExitCode::AlreadyRunning);
    } catch (...) {
        // Any other failure is shown to the person before the exit code is set.
        UI::Message::Show(StringId::InitializationFailed);
        application_.SetExitCode(ExitCode::InitializationFailed);
    }
    return false;
}

void NormalMode::End()
{
    // End also runs after a failed Begin; with no window there is nothing to shut down, and the
    // temporary folder is left as it is.
    if (!mainFrame_) return;
    mainFrame_->Shutdown();
    // The documents opened for preview go with the program that fetched them.
    System::RemoveTempDirectory();
}
