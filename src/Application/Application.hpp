#pragma once
// The application object: prepares the process, reads the command line, runs one of
// the three run modes and turns the outcome into the process exit code.

#include "Application/CommandLine.hpp"
#include "Application/Platform.hpp"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace System {
class InstanceLock;
}

class Application : public QApplication {
public:
    /// `program` is argv[0]; `words` the rest of the command line, all of them the
    /// program's own; `platform` the Qt platform chosen for this process.
    /// `qt` the words of the session manager and the platform, handed on to Qt.
    Application(const char* program, const Platform::Choice& platform, std::vector<std::string> words,
                QtWords qt = {});
    ~Application() override;

    /// The one application object of the process.
    static Application& Instance();

    /// Start-up, the message loop if the mode has a main window, then the exit code.
    int Run();

    void SetExitCode(int code) { exitCode_ = code; }
    int GetExitCode() const { return exitCode_; }

    /// The single-instance lock "OsmarkNorvane4" (exists once start-up has created it).
    System::InstanceLock& InstanceLock();

private:
    bool InitInstance();
    int ExitInstance(int loopQuitCode);

    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl_;
    std::vector<std::string> words_;
    Platform::Choice platform_;
    bool sessionStart_ = false;
    int exitCode_ = 0;
};
