#include "Application/Application.hpp"
#include "Application/Platform.hpp"
#include "Application/QtMessages.hpp"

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
    // Without a display that answers, windows stay offscreen (the modes that need none
    // still run; the resident one says that it needs a screen).
    const Platform::Choice platform = Platform::ChooseForThisProcess();
    KeepQtDiagnosticsQuiet();
    Application application(argv[0], platform, std::move(words));
    return application.Run();
}
