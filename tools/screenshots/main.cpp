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
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "Norvane/UI/Desktop/SystemTrayIcon.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/RSSAnalysis.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/LoadString.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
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

// Grabs the part of the screen that holds these windows, frames included.
void saveRegion(const std::vector<QWidget*>& windows, const QString& folder, const char* name)
{
    settle(onDesktop() ? 1500 : 400);
    QRect region;
    for (QWidget* window : windows) region |= window->frameGeometry();
    if (onDesktop()) {
        QScreen* screen = windows.front()->screen();
        write(screen->grabWindow(0, region.x(), region.y(), region.width(), region.height()), folder, name);
    } else {
        write(windows.front()->grab(), folder, name);
    }
}

QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->inherits(className)) return window;
    return nullptr;
}

void click(QWidget& window, int id)
{
    if (auto* button = window.findChild<QAbstractButton*>(QString::number(id))) button->click();
}

template <class Dialog>
std::unique_ptr<Dialog> eventWindow(const std::shared_ptr<MonitoredEntry::EntryManager>& manager, ID entry, ID event)
{
    auto window = std::make_unique<Dialog>(MachineEvent::PopupEventManager::LookUp(*manager, entry, event));
    window->SetEntryManager(manager.get());
    window->SetEntryID(entry);
    window->SetEventID(event);
    window->LoadThumbnail();
    window->show();
    while (window->ThumbnailPending()) settle(50);
    return window;
}

MonitoredEntry::EventProperty noticeEvent(const std::wstring& id, const std::wstring& status, const std::wstring& content,
                                          const QDate& due)
{
    const std::string at = QLocale::c().toString(QDateTime(due, QTime(9, 0)), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toStdString() + " +0900";
    return MonitoredEntry::EventProperty(LoadString(222), L"9", "0", L"16", L"notice", boost::none, boost::none,
                                         boost::none, "0", std::wstring(L"0001"), std::wstring(L"1"), content, status,
                                         id, RSS::EventTime(at), RSS::EventTime(at));
}

void EventWindowShots(const QString& folder, QuillhavenSim::Machine& machine,
                      const std::shared_ptr<MonitoredEntry::EntryManager>& manager, ID entry, ID event)
{
    namespace C = UI::EventControl;
    {
        // The machine holds the print's answer back: the window says what it waits for.
        auto details = eventWindow<UI::EventDlg>(manager, entry, event);
        machine.InjectFault(QuillhavenSim::FaultKind::Slow, 1, 30000);
        click(*details, C::Print);
        saveRegion({details.get()}, folder, "event-details-busy");
    }
    {
        // The machine fails the print: the box lies over the popup, which stays on top.
        auto popup = eventWindow<UI::PopupEventDlg>(manager, entry, event);
        settle(500);
        machine.InjectFault(QuillhavenSim::FaultKind::Failure, 1);
        click(*popup, C::Print);
        QWidget* box = nullptr;
        for (int i = 0; i < 100 && !(box = visibleTopLevel("QMessageBox")); ++i) settle(50);
        if (box) saveRegion({popup.get(), box}, folder, "popup-failure-box");
        if (box) box->close();
    }
    {
        // Given the keyboard (the tray's "newest popup" or the keyboard route).
        auto popup = eventWindow<UI::PopupEventDlg>(manager, entry, event);
        settle(500);
        popup->TakeFocus();
        settle(800);
        // The person goes on with Tab: the keyboard focus shows on the next button.
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(focus, &tab);
        }
        saveRegion({popup.get()}, folder, "popup-keyboard-focus");
    }
    {
        // Save As in the documents folder with the document's name, in Japanese.
        auto details = eventWindow<UI::EventDlg>(manager, entry, event);
        click(*details, C::Save);
        QWidget* dialog = nullptr;
        for (int i = 0; i < 100 && !(dialog = visibleTopLevel("QFileDialog")); ++i) settle(50);
        if (dialog) saveRegion({details.get(), dialog}, folder, "save-as");
        if (dialog) dialog->close();
    }
    {
        // The notices view of the second entry, chosen after the first one.
        ID other;
        {
            MonitoredEntry::EntryManager::Transaction t(*manager);
            for (const ID id : {entry, ID(entry.GetValue() + 1)}) {
                if (!t.Contains(id)) continue;
                auto copy = t.GetEntryCopy(id);
                auto log = copy->GetEventLog();
                const QDate today = QDate::currentDate();
                if (id == entry) {
                    log.Append(noticeEvent(L"A1", L"0", L"月次報告書の提出", today));
                } else {
                    other = id;
                    log.Append(noticeEvent(L"B1", L"2", L"複合機の消耗品の発注", today.addDays(-3)));
                    log.Append(noticeEvent(L"B2", L"0", L"会議資料の印刷", today));
                    log.Append(noticeEvent(L"B3", L"2", L"経費精算の承認", today.addDays(-1)));
                }
                copy->SetEventLog(log);
                t.SetEntry(copy);
            }
            t.Commit();
        }
        std::unique_ptr<QDialog> dialog(UI::MakeEventLogDlg(manager, nullptr));
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* viewer = static_cast<UI::EventLogDlg*>(dialog.get());
        viewer->show();
        viewer->ShowEvent(entry, event);
        viewer->SwitchView(true);
        settle(300);
        // The person chooses the other entry in the list.
        auto& entries = viewer->EntryList();
        entries.AdjustSelectedItem(other, *entries.Keys());
        saveRegion({viewer}, folder, "notices-after-switching-entries");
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
    // Message boxes carry the program's name as their caption.
    QCoreApplication::setApplicationName(QString::fromStdWString(LoadString(1136)));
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
    // The event windows at work: an action waiting with its Cancel, a failure told over a
    // popup, a popup given the keyboard, Save As with its proposed name, and the notices
    // view after another entry was chosen.
    EventWindowShots(folder, machine, manager, entry, lastEvent);
    return 0;
}
