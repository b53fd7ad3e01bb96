// Renders the popup, the event details, the event log viewer, the entry manager and the
// add-entry wizard with sample data from a simulated machine, each into a PNG file.
//
//   norvane4-screenshots <output folder>

#include "Settings/Config.hpp"
#include "Monitoring/PopupEventManager.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Norvane/UI/EntryWindows/EntryManagerDlg.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Pages.hpp"
#include "Norvane/UI/EntryWindows/EntryWizard/Wizard.hpp"
#include "Norvane/UI/EventWindows/EventDlg.hpp"
#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventLogDlg.hpp"
#include "Norvane/UI/Window/Placement.hpp"
#include "Norvane/UI/EventWindows/PopupEventDlg.hpp"
#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/RSSAnalysis.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "RSS/RSSFeed.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTimer>

#include <cstdio>

namespace {

// On a desktop with a window manager (scripts/screenshots starts one) the shots come
// from the screen, the window manager's frame included, once the window has settled in
// its place; elsewhere each window draws itself.
bool onDesktop() { return qEnvironmentVariableIsSet("NORVANE_SCREENSHOT_DESKTOP"); }

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void write(const QPixmap& shot, const QString& folder, const char* name)
{
    const QString file = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!shot.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    std::printf("%s\n", qPrintable(file));
}

// `desktop`: also the whole screen while the window shows, under that name.
void save(QWidget& window, const QString& folder, const char* name, const char* desktop = nullptr)
{
    window.show();
    settle(onDesktop() ? 2000 : 400);
    if (onDesktop()) {
        QScreen* screen = window.screen();
        const QRect frame = window.frameGeometry();
        write(screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), folder, name);
        if (desktop) write(screen->grabWindow(0), folder, desktop);
    } else {
        write(window.grab(), folder, name);
    }
    window.hide();
}

// Runs the event loop until `done` holds (a window's request has been answered).
template <class Condition>
void settleUntil(Condition done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The detail settings with a value that cannot be taken, named beside its field and on
// its tab; the wizard's last page with what it will add.
void ShootEntryWindows(const std::shared_ptr<MonitoredEntry::EntryManager>& manager, const ID& entry, int httpPort,
                       const QString& folder)
{
    {
        UI::EntryConfigSheet sheet(*manager, entry);
        sheet.SetActivePage(2);
        sheet.findChild<QLineEdit*>(QStringLiteral("1065"))->setText(QStringLiteral("90"));
        save(sheet, folder, "entry-settings-invalid-value");
    }
    {
        namespace Id = UI::EntryWizard::ControlId;
        UI::EntryWizard::Wizard wizard(manager, UI::EntryWizard::Settings::Current());
        wizard.show();
        auto* machinePage = static_cast<UI::EntryWizard::MachineSelectPage*>(
            wizard.GetPage(UI::EntryWizard::PageKey::MachineSelect));
        settleUntil([&] { return machinePage->Searched(); });
        wizard.findChild<QCheckBox*>(QString::number(Id::Manual))->click();
        wizard.findChild<QLineEdit*>(QString::number(Id::Host))->setText(QStringLiteral("localhost"));
        wizard.findChild<QLineEdit*>(QString::number(Id::HTTP))->setText(QString::number(httpPort));
        wizard.button(QWizard::NextButton)->click();
        settleUntil([&] { return wizard.currentId() == UI::EntryWizard::PageKey::UserSelect && !wizard.currentPage()->findChild<QLineEdit*>(QString::number(Id::UserPassword))->isReadOnly(); });
        wizard.findChild<QLineEdit*>(QString::number(Id::UserPassword))->setText(QStringLiteral("secret"));
        wizard.button(QWizard::NextButton)->click();
        settleUntil([&] { return wizard.currentId() == UI::EntryWizard::PageKey::Commit; });
        save(wizard, folder, "add-entry-wizard-summary");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // "--grab <file>": the whole screen as it is now (what another program shows on the
    // desktop, the desktop's notifications for one).
    if (argc > 2 && QByteArray(argv[1]) == "--grab") {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTexts);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    UI::Placement::KeepInsideWorkArea();
    // The tray icon as the program shows it, with unread events, in the panel's corner.
    UI::SystemTrayIcon tray;
    tray.Initialize(QStringLiteral("Norvane4"));
    tray.Show(UI::StatusTag::Unread);
    UI::Placement::SetTrayLocator([&tray] { return tray.Geometry(); });

    // Sample data: a machine with a scan, a fax and a detail list for alice.
    QuillhavenSim::Machine machine;
    machine.SetMachineName("複合機 3F-East");
    machine.AddUser("alice", "secret", "田中 アリス");
    machine.PublishScan("alice");
    machine.PublishFax("alice");
    machine.PublishScan("alice");

    auto manager = std::make_shared<MonitoredEntry::EntryManager>();
    const MonitoredEntry::MFP mfp(std::wstring(L"複合機 3F-East"), L"127.0.0.1", int(machine.HttpPort()), 443, false);
    const MonitoredEntry::User user(std::wstring(L"田中 アリス"), L"alice", MonitoredEntry::Password(L"secret"));
    const MonitoredEntry::Config config(200, 1800000, true, true, false, 0, false, true, 1);
    ID entry;
    {
        MonitoredEntry::EntryManager::Transaction t(*manager);
        entry = t.Append(MonitoredEntry::EntryProperty(true, mfp, user, config, 1, 0));
        t.Append(MonitoredEntry::EntryProperty(false,
                                               MonitoredEntry::MFP(std::wstring(L"Copy & Print 1F"), L"192.0.2.20", 80,
                                                                   443, false),
                                               MonitoredEntry::User(boost::none, L"bob", MonitoredEntry::Password(L"x")),
                                               config));
        t.Commit();
    }
    QuillhavenServer server(mfp);
    const auto location = server.SubscribeToRSSFeed(61010, user, QH::Config::CurrentRecord(QH::Request::Subscribe));
    const auto feed = server.GetRSSFeed(user, location);
    ID lastEvent;
    {
        MonitoredEntry::EntryManager::Transaction t(*manager);
        auto copy = t.GetEntryCopy(entry);
        auto log = copy->GetEventLog();
        for (const auto& item : feed->GetItemList()) lastEvent = log.Append(QH::ToEventProperty(item));
        copy->SetEventLog(log);
        t.SetEntry(copy);
        t.Commit();
    }

    const auto snapshot = MachineEvent::PopupEventManager::LookUp(*manager, entry, lastEvent);
    {
        UI::PopupEventDlg popup(snapshot);
        popup.SetEntryManager(manager.get());
        popup.SetEntryID(entry);
        popup.SetEventID(lastEvent);
        popup.LoadThumbnail();
        save(popup, folder, "popup", "desktop");
    }
    {
        UI::EventDlg details(snapshot);
        details.SetEntryManager(manager.get());
        details.SetEntryID(entry);
        details.SetEventID(lastEvent);
        details.LoadThumbnail();
        save(details, folder, "event-details");
    }
    {
        std::unique_ptr<QDialog> viewer(UI::MakeEventLogDlg(manager, nullptr));
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->show();
        auto& entries = static_cast<UI::EventLogDlg*>(viewer.get())->EntryList();
        entries.AdjustSelectedItem(entry, *entries.Keys());
        save(*viewer, folder, "event-log");
    }
    {
        std::unique_ptr<QDialog> entries(UI::MakeEntryManagerDlg(manager, [](QWidget*) {}));
        entries->setAttribute(Qt::WA_DeleteOnClose, false);
        save(*entries, folder, "entry-manager");
    }
    {
        UI::EntryWizard::Wizard wizard(manager, UI::EntryWizard::Settings::Current());
        save(wizard, folder, "add-entry-wizard");
    }
    ShootEntryWindows(manager, entry, machine.HttpPort(), folder);
    return 0;
}
