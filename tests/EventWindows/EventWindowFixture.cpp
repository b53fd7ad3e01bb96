/*
 * Provides the event window tests with recording doubles and a fixture around a simulated machine.
 * The message and opener doubles append what they are asked under one mutex, so tests can read
 * them from the GUI thread while work runs elsewhere. The save-as double either answers at once or
 * holds the answer callback until Answer is called. The fixture constructor adds the user,
 * installs one timeout for every request kind, registers the three doubles as the global services
 * and builds an empty entry; the destructor unregisters them. The helpers publish scans on the
 * machine, build event properties and entries, and wait on conditions.
 */
#include "EventWindowFixture.hpp"
#include "QtApplication.hpp"

#include "EventLoop.hpp"

#include "MonitoredEntry/Entry.hpp"
#include "MonitoredEntry/EntryDB.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/RSSAnalysis.hpp"
#include "QH/TimeoutTable.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QThread>

#include <thread>

namespace EventWindowsTest {

using namespace MonitoredEntry;

void RecordingMessages::Show(const std::wstring& text, UI::MessageIcon icon)
{
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
    lastIcon_ = icon;
}

bool RecordingMessages::Ask(const std::wstring& text)
{
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
    return answer;
}

// The text is recorded in both lists, since Ask adds it to texts_ as well. The inner scope
// releases mutex_ before calling Ask, which locks it again.
bool RecordingMessages::AskDefaultNo(const std::wstring& text)
{
    {
        std::lock_guard lock(mutex_);
        noByDefault_.push_back(text);
    }
    return Ask(text);
}

std::vector<std::wstring> RecordingMessages::AskedWithNoByDefault() const
{
    std::lock_guard lock(mutex_);
    return noByDefault_;
}

std::vector<unsigned> RecordingMessages::Shown() const
{
    // Texts back to their numbers; 178 and 215 share a text and count as 178.
    static const unsigned known[] = {168, 169, 177, 178, 180, 213, 214, 217, 2080, 2122, 2123, 3051, 3052};
    std::lock_guard lock(mutex_);
    std::vector<unsigned> ids;
    for (const auto& text : texts_) {
        unsigned id = 0;
        for (unsigned candidate : known) {
            // Only the part before the first newline is compared, so a text with extra detail
            // lines still matches. A text matching none of the listed ids records 0.
            if (text.substr(0, text.find(L'\n')) == LoadString(candidate)) {
                id = candidate;
                break;
            }
        }
        ids.push_back(id);
    }
    return ids;
}

std::vector<std::wstring> RecordingMessages::Texts() const
{
    std::lock_guard lock(mutex_);
    return texts_;
}

UI::MessageIcon RecordingMessages::LastIcon() const
{
    std::lock_guard lock(mutex_);
    return lastIcon_;
}

bool RecordingOpener::Open(const std::wstring& fileOrAddress, const std::wstring&)
{
    std::lock_guard lock(mutex_);
    opened_.push_back(fileOrAddress);
    return accepts;
}

std::vector<std::wstring> RecordingOpener::Opened() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

// This must run on the GUI thread. It records the offer and owner, then either answers now or
// keeps the callback for Answer. It returns no window either way.
QWidget* ScriptedSaveAs::Choose(QWidget* owner, const UI::SaveAsOffer& offer, UI::SaveAsChooser::Answer give)
{
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    ++calls;
    offered = offer;
    offeredOwner = owner;
    if (holdBack)
        pending_ = std::move(give);
    else
        give(answer);
    return nullptr;
}

void ScriptedSaveAs::Answer()
{
    // pending_ is cleared before the call, so a second Answer does nothing.
    if (auto give = std::exchange(pending_, nullptr)) give(answer);
}

void EventWindowFixture::SetUpTestSuite()
{
    EnsureApplication();
}

EventWindowFixture::EventWindowFixture()
{
    machine.AddUser("alice", "secret", "Alice & Co");
    machine.SetMachineName("Front desk");
    QH::Config table;
    // Every request kind gets the same timeout.
    for (std::size_t kind = 0; kind < QH::RequestKinds; ++kind)
        table[static_cast<QH::Request>(kind)] = HTTP::Timeout{2000, 0, 3000, 3000};
    QH::Config::Install(table);
    UI::Message::SetService(messages);
    System::SetOpener(opener);
    UI::SaveAs::SetChooser(saveAs);
    // Builds an empty entry so that manager exists before any test body runs.
    MakeEntry({}, 0);
}

EventWindowFixture::~EventWindowFixture()
{
    // Unregistering keeps later tests from reaching doubles that are destroyed with this fixture.
    UI::Message::SetService(nullptr);
    System::SetOpener(nullptr);
    UI::SaveAs::SetChooser(nullptr);
}

MFP EventWindowFixture::Machine() const
{
    return MFP(std::wstring(L"Front & desk"), L"127.0.0.1", int(machine.HttpPort()), int(machine.HttpsPort()), false);
}

User EventWindowFixture::Alice() const { return User(std::wstring(L"Alice"), L"alice", Password(L"secret")); }

EventProperty EventWindowFixture::PublishScan(QuillhavenSim::DocumentFormat format, const std::string& title)
{
    // The scan is published, then read back through the server client's RSS feed. Each item is
    // converted, and the one whose document id equals the published code is returned; if none
    // matches, this throws.
    const std::wstring code = Text::Widen(machine.PublishScan("alice", format, title));
    QuillhavenServer server(Machine());
    const HTTP::Timeout timeout{2000, 0, 3000, 3000};
    const auto feed = server.GetRSSFeed(Alice(), server.SubscribeToRSSFeed(61010, Alice(), timeout));
    for (const auto& item : feed->GetItemList()) {
        EventProperty property = QH::ToEventProperty(item);
        if (property.GetDocID() == code) return property;
    }
    throw std::runtime_error("the published scan is not in the feed");
}

EventProperty EventWindowFixture::MakeProperty(const boost::optional<std::wstring>& thumbnail,
                                               const boost::optional<std::wstring>& detailList,
                                               const std::wstring& notify, const std::string& categorytype)
{
    const RSS::EventTime time("Tue, 10 Jun 2008 04:00:05 +0900");
    return EventProperty(L"Scan <A&B>", L"3", categorytype, L"1", L"Info & more", thumbnail, boost::none, detailList,
                         categorytype, std::wstring(L"0001"), notify, std::wstring(L"Pay the & bill"),
                         std::wstring(L"0"), std::wstring(L"N1"), time, time);
}

void EventWindowFixture::MakeEntry(const std::vector<EventProperty>& events, int unread, const EntrySettings& settings)
{
    const MonitoredEntry::Config config(100, 60000, true, false, settings.thumbnailHidden, settings.eraseTime,
                                        settings.eventRead, settings.deleteMsg, 1);
    auto entry = std::make_shared<Entry>(ID(0), EntryProperty(settings.monitoring, Machine(), Alice(), config));
    EventLog log = entry->GetEventLog();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ID id = log.Append(events[i]);
        // The first `unread` events stay unread and the rest are marked read. For example, with
        // three events and unread 1, event 0 stays unread and events 1 and 2 become read.
        if (int(i) >= unread) {
            Event event = log.GetEvent(id);
            event.SetRead(true);
            log.SetEvent(event);
        }
    }
    entry->SetEventLog(log);
    // Any earlier manager is replaced.
    manager = std::make_unique<EntryManager>(EntryDB(ID(1), {entry}));
}

std::shared_ptr<const MachineEvent::Event> EventWindowFixture::Snapshot(const EventProperty& property) const
{
    // Wraps the property as event ID(0), together with the fixture's machine and user.
    return std::make_shared<const MachineEvent::Event>(Event(ID(0), property), Machine(), Alice());
}

std::vector<char> PngBytes(const QSize& size, const QColor& colour)
{
    // Encodes a solid image of the given size and colour as PNG bytes.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<char>(png.begin(), png.end());
}

void EventWindowFixture::ShowLoaded(UI::EventDlg& window)
{
    window.show();
    // Waits up to ten seconds for the window's thumbnail to stop pending.
    EXPECT_TRUE(WaitUntil([&] { return !window.ThumbnailPending(); }, std::chrono::seconds(10)));
}

bool EventWindowFixture::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return SpinUntil(condition, limit);
}

}  // namespace EventWindowsTest
