#include "Application/Application.hpp"

#include "Application/CommandLine.hpp"
#include "System/ExitCode.hpp"
#include "Application/InstallMode.hpp"
#include "Application/NormalMode.hpp"
#include "Application/UninstallMode.hpp"
#include "Norvane/UI/Desktop/DesktopOpener.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Desktop/SessionConnection.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "System/InstanceLock.hpp"
#include "System/SystemError.hpp"
#include "System/ExecutablePath.hpp"
#include "Utility/Catalogue.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"
#include "Utility/Wipe.hpp"

#include <discovery/Library.hpp>
#include <ostrel/exception.hpp>

#include <QLibraryInfo>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <locale>
#include <thread>

namespace {

Application* theApplication = nullptr;

constexpr const char* instanceLockName = "OsmarkNorvane4";

void TellOnTerminal(const std::wstring& text)
{
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 Text::Narrow(text).c_str());
    std::fflush(stderr);
}

}  // namespace

struct Application::Pimpl {
    std::unique_ptr<System::InstanceLock> lock = System::OpenInstanceLock(instanceLockName);
    std::unique_ptr<RunMode> mode;
};

namespace {

// The command line Qt sees: the program's name and the chosen platform, nothing of the
// person's words. QApplication keeps a reference to it for its whole life.
struct QtArguments {
    int argc = 0;
    std::vector<std::string> storage;
    std::vector<char*> argv;

    QtArguments(const char* program, const std::string& platform, const std::vector<std::string>& qtWords)
    {
        storage.emplace_back(program ? program : "norvane4");
        if (!platform.empty()) {
            storage.emplace_back("-platform");
            storage.push_back(platform);
        }
        // A restoring session manager's "-session <id>": Qt rejoins the session with it.
        storage.insert(storage.end(), qtWords.begin(), qtWords.end());
        for (auto& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(storage.size());
    }
};

QtArguments& qtArguments(const char* program, const std::string& platform, const std::vector<std::string>& qtWords)
{
    static QtArguments arguments(program, platform, qtWords);
    return arguments;
}

}  // namespace

Application::Application(const char* program, const Platform::Choice& platform, std::vector<std::string> words,
                         QtWords qt)
    : QApplication(qtArguments(program, platform.platform, qt.forQt).argc,
                   qtArguments(program, platform.platform, qt.forQt).argv.data()),
      words_(std::move(words)),
      platform_(platform),
      sessionStart_(qt.session)
{
    theApplication = this;
    Platform::ReleaseProbe();  // Qt holds its own connection to the display now
    // Dialogs come and go; only the orderly shutdown ends the program.
    setQuitOnLastWindowClosed(false);
    // Nor does a session manager that goes away.
    UI::KeepRunningWithoutSessionManager();
    // Every text of the program is Japanese; so are Qt's own (wizard and message box
    // buttons, file dialogs). Without the translation they stay as Qt ships them.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
}

Application::~Application()
{
    pimpl_.reset();
    theApplication = nullptr;
}

Application& Application::Instance() { return *theApplication; }

System::InstanceLock& Application::InstanceLock() { return *pimpl_->lock; }

int Application::Run()
{
    const bool loop = InitInstance();
    int quitCode = 0;
    if (loop && pimpl_->mode && pimpl_->mode->HasMainWindow()) quitCode = exec();
    return ExitInstance(quitCode);
}

bool Application::InitInstance()
{
    try {
        std::locale::global(std::locale::classic());
        Catalogue::Load(ExecutablePath());
        const auto name = LoadString(StringId::ApplicationName);
        if (!name.empty()) {
            setApplicationName(QString::fromStdWString(name));
            setApplicationDisplayName(QString::fromStdWString(name));
        }
        pimpl_ = std::make_unique<Pimpl>();
        System::SetOpener(std::make_shared<UI::DesktopOpener>());
        SearchAgent::ListOnlyMachines(Discovery::Library::Instance());

        // The install options' password is enciphered by the mode; the plain copies go.
        const auto wipeWords = [this] {
            for (std::string& word : words_) Text::Wipe(word);
        };
        CommandLine line;
        try {
            line = ParseCommandLine(words_);
        } catch (...) {
            wipeWords();
            throw;
        }
        wipeWords();
        if (line.install)
            pimpl_->mode = std::make_unique<InstallMode>(*this, line);
        else if (line.uninstall)
            pimpl_->mode = std::make_unique<UninstallMode>(*this);
        else
            pimpl_->mode = std::make_unique<NormalMode>(*this, line.open, line.quiet || sessionStart_);
        if (platform_.notice != 0) TellOnTerminal(LoadString(platform_.notice));
        // The notifier lives on the screen: without one it has nothing to show.
        if (platform_.noScreen && pimpl_->mode->HasMainWindow()) {
            UI::Message::Show(StringId::NoScreen);
            exitCode_ = ExitCode::InitializationFailed;
            return false;
        }
        if (line.password) Text::Wipe(*line.password);
    } catch (const CommandLineError& error) {
        // The terminal gets the word and how the program is started; the box (or its line
        // on the terminal) says which word kept it from starting.
        const std::wstring named = QString::fromStdWString(LoadString(StringId::UnknownCommandWord))
                                       .arg(QString::fromStdWString(Text::Widen(error.Word())))
                                       .toStdWString();
        TellOnTerminal(named);
        std::fprintf(stderr, "%s\n", Text::Narrow(CommandLineUsage()).c_str());
        std::fflush(stderr);
        UI::Message::Show(StringId::InitializationFailed, named);
        exitCode_ = ExitCode::InitializationFailed;
        return false;
    } catch (const UnsafeFolder& unsafe) {
        // Waiting would not help: the folder stays someone else's.
        UI::Message::Show(StringId::UnsafeFolder, Text::Widen(unsafe.Folder()));
        exitCode_ = ExitCode::InitializationFailed;
        return false;
    } catch (...) {
        UI::Message::Show(StringId::InitializationFailed);
        exitCode_ = ExitCode::InitializationFailed;
        return false;
    }
    return pimpl_->mode->Begin();
}

int Application::ExitInstance(int loopQuitCode)
{
    if (pimpl_ && pimpl_->mode) pimpl_->mode->End();
    Catalogue::Release();
    if (exitCode_ != 0) return exitCode_;
    return loopQuitCode != 0 ? ExitCode::LoopFailed : ExitCode::Normal;
}
