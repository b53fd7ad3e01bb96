/*
 * Builds the shared setup for the event log viewer tests. Free helpers turn local date-times into
 * RFC 822 text and wrap them in document or notice event properties. The fixture registers a user
 * on the simulated machine, installs a timeout table and the fake message and opener services, and
 * clears the notice flags. A test calls MakeManager to fill a fresh entry manager, then OpenViewer
 * to build a dialog over it; the other helpers read back the dialog's lists and controls and the
 * manager's read flags. The destructor deletes any viewer, flushes deferred deletions and unhooks
 * the services.
 */
#include "EventLogFixture.hpp"
#include "QtApplication.hpp"

#include "Norvane/UI/EntryWindows/EntryListCtrl.hpp"
#include "Norvane/UI/EventWindows/EventListCtrl.hpp"
#include "MonitoredEntry/Entry.hpp"
#include "MonitoredEntry/EntryDB.hpp"
#include "Monitoring/NoticeFlags.hpp"
#include "QH/TimeoutTable.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QLocale>
#include <QTreeWidget>


namespace EventLogTest {

using namespace MonitoredEntry;

std::string Rfc822(const QDateTime& time)
{
    // The C locale keeps day and month names in English whatever the machine's locale, and the
    // zone suffix is fixed text, not taken from time. Example: 09:00 on Tuesday 10 June 2008
    // becomes "Tue, 10 Jun 2008 09:00:00 +0900".
    return QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toStdString() + " +0900";
}

QDateTime Day(int days, int hour, int minute, int second)
{
    // Counted from the current date, so results move with the clock; days may be negative, as in
    // Day(-3, 8) for three days ago at 08:00:00.
    return QDateTime(QDate::currentDate().addDays(days), QTime(hour, minute, second));
}

EventProperty DocumentEvent(const std::wstring& category, const std::wstring& info, const QDateTime& time)
{
    // One parsed time fills both trailing time arguments, whereas NoticeEvent passes the notify
    // date and the event time separately.
    const RSS::EventTime at(Rfc822(time));
    return EventProperty(category, L"3", "0", L"1", info, boost::none, boost::none, boost::none, "0",
                         std::wstring(L"0001"), std::wstring(L"-1"), boost::none, boost::none, boost::none, at, at);
}

EventProperty NoticeEvent(const std::wstring& notifyId, const std::wstring& status, const std::wstring& content,
                          const QDateTime& notifyDate, const QDateTime& time, const std::wstring& docId)
{
    // The category text comes from resource string 222, not from a caller; notifyDate and time
    // fill the two trailing time arguments in that order.
    return EventProperty(LoadString(222), L"9", "0", L"16", L"notice info", boost::none, boost::none, boost::none, "0",
                         docId, std::wstring(L"1"), content, status, notifyId, RSS::EventTime(Rfc822(notifyDate)),
                         RSS::EventTime(Rfc822(time)));
}

void EventLogFixture::SetUpTestSuite()
{
    // Runs once before any test of the suite, ahead of the widgets the tests create.
    EnsureApplication();
}

EventLogFixture::EventLogFixture()
{
    // The account that EntrySpec's default userId and MakeManager's password L"secret" refer to.
    machine.AddUser("alice", "secret", "Alice & Co");
    QH::Config table;
    // Writes one timeout entry for each request kind from 0 up to QH::RequestKinds, then installs
    // the whole table at once.
    for (std::size_t kind = 0; kind < QH::RequestKinds; ++kind)
        table[static_cast<QH::Request>(kind)] = HTTP::Timeout{2000, 0, 3000, 3000};
    QH::Config::Install(table);
    // Installed before any viewer exists, so a viewer's message boxes and page openings are
    // recorded in messages and opener.
    UI::Message::SetService(messages);
    System::SetOpener(opener);
    // Cleared here and again in the destructor, so a flag set by one test cannot carry into the
    // next.
    MachineEvent::GetNoticeFlags().Reset();
}

EventLogFixture::~EventLogFixture()
{
    // A QPointer turns null once its dialog is deleted, for example by the Close button, and
    // deleting null does nothing.
    delete viewer.data();
    // Flushes deleteLater requests while the services below are still installed, so objects
    // scheduled by the viewer are destroyed first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UI::Message::SetService(nullptr);
    System::SetOpener(nullptr);
    MachineEvent::GetNoticeFlags().Reset();
}

void EventLogFixture::MakeManager(const std::vector<EntrySpec>& entries)
{
    EntryDB::EntryList list;
    // Entry IDs are handed out 0, 1, ... in spec order; the count after the loop goes to EntryDB
    // alongside the list.
    long id = 0;
    for (const EntrySpec& setup : entries) {
        const MonitoredEntry::Config config(200, 60000, true, false, false, 0, false, false, setup.notifyDisplay);
        // A port of 0 falls back to the simulated machine's HTTP port; the HTTPS port always comes
        // from the machine.
        const MFP mfp(setup.machineName, setup.host, setup.port ? setup.port : int(machine.HttpPort()),
                      int(machine.HttpsPort()), false);
        const User user(std::wstring(L"Alice"), setup.userId, Password(L"secret"));
        auto entry = std::make_shared<Entry>(ID(id++), EntryProperty(setup.monitoring, mfp, user, config));
        EventLog log = entry->GetEventLog();
        // Each event is appended, fetched back by the ID Append returns, given its read flag and
        // stored again, since the flag is set on an Event and not on the property.
        for (const LoggedEvent& logged : setup.events) {
            Event event = log.GetEvent(log.Append(logged.property));
            event.SetRead(logged.read);
            log.SetEvent(event);
        }
        // The edited log is handed back to the entry before the entry joins the list.
        entry->SetEventLog(log);
        list.push_back(entry);
    }
    // Replaces any earlier manager, so MakeManager must run before OpenViewer.
    manager = std::make_shared<EntryManager>(EntryDB(ID(id), list));
}

UI::EventLogDlg& EventLogFixture::OpenViewer()
{
    // Any earlier viewer is deleted first; the new dialog gets the manager and the recording
    // monitors and is not shown.
    delete viewer.data();
    viewer = new UI::EventLogDlg(manager, &monitors);
    return *viewer;
}

bool EventLogFixture::EventRead(long entry, long event) const
{
    // The manager is locked around the read, as the tests do wherever they read the database
    // directly.
    std::lock_guard lock(*manager);
    return manager->GetDB().GetEntry(ID(entry)).ReadEventLog().GetEvent(ID(event)).GetRead();
}

std::vector<std::pair<long, long>> EventLogFixture::EventRows() const
{
    std::vector<std::pair<long, long>> rows;
    // Each key pairs an entry ID with an event ID, flattened to plain numbers in the list's row
    // order.
    for (const auto& key : *viewer->EventList().Keys()) rows.emplace_back(key.first.GetValue(), key.second.GetValue());
    return rows;
}

std::wstring EventLogFixture::EventCell(int row, int column) const
{
    const auto& list = viewer->EventList();
    // Reads the display role at that index, the text the row shows in the column.
    return list.model()->data(list.model()->index(row, column)).toString().toStdWString();
}

std::vector<std::wstring> EventLogFixture::NoticeColumnTexts(int column) const
{
    std::vector<std::wstring> texts;
    const QTreeWidget& list = viewer->NoticeList();
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.push_back(list.topLevelItem(row)->text(column).toStdWString());
    return texts;
}

bool EventLogFixture::Enabled(int control) const { return viewer->Control(control)->isEnabled(); }

void EventLogFixture::ClickEntryRow(int row)
{
    auto& list = viewer->EntryList();
    // ClearAndSelect with Rows replaces the selection and makes the row current, the way a click
    // would, with no need for the dialog to be shown.
    list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace EventLogTest
