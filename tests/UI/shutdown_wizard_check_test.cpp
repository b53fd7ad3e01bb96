// Exit while the add-entry wizard asks a machine that hangs (it takes the connection
// and never answers): the program's loop ends with 0, the data file is saved, and the
// wizard's request is ended with its window instead of being waited out.

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/MainFrame/MainFrame.hpp"
#include "QH/TimeoutTable.hpp"
#include "System/InstanceLock.hpp"

#include "EventLoop.hpp"
#include "Fixtures.hpp"
#include "HangServer.hpp"
#include "QtApplication.hpp"
#include "TempDir.hpp"

#include <discovery/Backend.hpp>
#include <discovery/Library.hpp>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

using namespace MonitoredEntry;
namespace Id = UI::EntryWizard::ControlId;

// No machine on the network, and no network asked.
class NoMachines : public Discovery::Backend {
public:
    std::vector<Discovery::Machine> Search() override { return {}; }
};

// Tells nothing to anybody: a box would only stand in the way of the exit.
class Silent : public UI::MessageService {
public:
    void Show(const std::wstring&, UI::MessageIcon) override {}
    bool Ask(const std::wstring&) override { return false; }
};

TEST(ShutdownWithAWizardCheck, ExitWhileTheMachineHangsSavesAndEndsTheRequest)
{
    EnsureApplication();
    IsolatedEnvironment env;
    System::InstanceLock lock{"OsmarkNorvane4"};
    UI::Message::SetService(std::make_shared<Silent>());
    Discovery::Library::Instance().SetBackend(std::make_shared<NoMachines>());
    // Left alone, the request would wait two minutes for the answer.
    QH::Config table;
    for (std::size_t kind = 0; kind < QH::RequestKinds; ++kind)
        table[static_cast<QH::Request>(kind)] = HTTP::Timeout{120000, 0, 120000, 120000};
    QH::Config::Install(table);
    HangServer hung;

    auto frame = std::make_unique<UI::MainFrame>(lock);
    TestData::AppendUnmonitoredEntryWithAScan(*frame->Manager(), L"192.0.2.10");
    bool exitCodeChosen = false;
    QObject::connect(frame.get(), &UI::MainFrame::ExitCodeChosen, [&] { exitCodeChosen = true; });

    // The entry manager, its 追加, the machine typed in, 次へ: the machine is asked.
    bool asking = false;
    QTimer::singleShot(0, [&] {
        frame->ShowWindow(UI::Window::EntryManager);
        frame->OpenWindow(UI::Window::EntryManager)->findChild<QPushButton*>(QStringLiteral("1083"))->click();
        auto* wizard = frame->OpenWindow(UI::Window::EntryManager)->findChild<UI::EntryWizard::Wizard*>();
        ASSERT_NE(wizard, nullptr);
        wizard->findChild<QCheckBox*>(QString::number(Id::Manual))->click();
        wizard->findChild<QLineEdit*>(QString::number(Id::Host))->setText(QStringLiteral("127.0.0.1"));
        wizard->findChild<QLineEdit*>(QString::number(Id::HTTP))->setText(QString::number(hung.Port()));
        wizard->button(QWizard::NextButton)->click();
        asking = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!asking || hung.Accepted() == 0) return;
        poll.stop();
        frame->Shutdown();  // Exit from the menu
    });
    poll.start(5);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(20000);

    const int loopResult = QCoreApplication::exec();
    watchdog.stop();
    frame->Shutdown();  // what Application::Run does once its loop has returned

    EXPECT_TRUE(asking);
    EXPECT_GE(hung.Accepted(), 1) << "the wizard asked the machine";
    EXPECT_EQ(loopResult, 0);
    EXPECT_FALSE(exitCodeChosen);
    EXPECT_TRUE(SpinUntil([] { return UI::Job::RunningWorkers() == 0; }))
        << "the request was ended with its window, not waited out";
    frame.reset();

    auto loaded = std::make_shared<EntryManager>();
    ASSERT_NO_THROW(DataFile::Load(loaded, DataFile::DefaultPath()));
    {
        std::lock_guard guard(*loaded);
        ASSERT_EQ(loaded->GetDB().Count(), 1u);
        EXPECT_EQ(loaded->GetDB().GetEntryList().front()->ReadEventLog().GetEventList().size(), 1u);
    }
    UI::Message::SetService(nullptr);
}

}  // namespace
