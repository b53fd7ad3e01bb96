#include "Application/Application.hpp"
#include "Application/CommandLine.hpp"
#include "Application/Platform.hpp"
#include "Application/QtMessages.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Every word is the program's: Qt gets none of them, so that words it would take
    // for itself ("-reverse", "-style X", "-platform ...") are refused like any other.
    std::vector<std::string> words(argv + 1, argv + argc);
    // The install options may carry the account's password, and every user can read a
    // process's words in the process list: the process's own copy is blanked.
    for (int i = 1; i < argc; ++i) ::explicit_bzero(argv[i], std::strlen(argv[i]));
    // A session manager's words (and the platform's) are Qt's, not the program's.
    QtWords qt = TakeQtWords(words);
    if (!qt.display.empty()) ::setenv("DISPLAY", qt.display.c_str(), 1);
    // Without a display that answers, windows stay offscreen (the modes that need none
    // still run; the resident one says that it needs a screen).
    const Platform::Choice platform = Platform::ChooseForThisProcess(qt.platform);
    KeepQtDiagnosticsQuiet();
    Application application(argv[0], platform, std::move(words), std::move(qt));
    return application.Run();
}
