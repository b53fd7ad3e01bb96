#pragma once

#include "Application/CommandLine.hpp"
#include "Application/RunMode.hpp"

#include <memory>

class Application;
namespace UI {
class MainFrame;
}

/// The resident run: the hidden main window with everything it owns.
class NormalMode : public RunMode {
public:
    /// `open`: the window the start asks for (of the running instance if there is one).
    /// `quiet`: a start by the session; a running instance is left alone (code 11).
    explicit NormalMode(Application& application, CommandLine::Open open = CommandLine::Open::None,
                        bool quiet = false);
    ~NormalMode() override;

    bool Begin() override;
    /// Whatever ended the message loop, the main window has shut down in order.
    void End() override;
    bool HasMainWindow() const override { return true; }

private:
    Application& application_;
    CommandLine::Open open_;
    bool quiet_;
    std::unique_ptr<UI::MainFrame> mainFrame_;
};
