#pragma once
// How other instances reach the running one: a local socket named after the main
// window class in the runtime directory. It takes one command per line:
//   "activate"      the running instance comes forward (the window used last, else the
//                   event log viewer); answered "ok"
//   "eventlog"      the event log viewer, as the tray menu opens it; answered "ok"
//   "entrymanager"  the entry manager, as the tray menu opens it; answered "ok"
//   "about"         the About box, likewise; answered "ok"
//   "popup"         the newest popup on screen takes the keyboard; answered "ok"
//   "close"         the orderly shutdown; answered "closed" only after the running
//                   instance has shut down and released the single-instance lock
// Without a tray host these are how the desktop entry's actions reach the menu.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace UI {

inline constexpr const char* InstanceChannelName = "OsmarkNorvane4MainFrame";

/// What a start asks of the running instance (everything but "close").
enum class ChannelRequest { Activate, EventLog, EntryManager, About, Popup };

/// The channel word of a request.
const char* ChannelWord(ChannelRequest request);

/// The full socket path of the channel.
QString InstanceChannelPath();

class InstanceChannelServer : public QObject {
    Q_OBJECT
public:
    /// `request` and `close` run on the GUI thread. `close` starts the shutdown; the
    /// asker's answer waits for AnswerClosed, called once the lock is free. Without a
    /// `close` (an instance that cannot be ended from outside) the word is refused:
    /// answered "busy".
    InstanceChannelServer(std::function<void(ChannelRequest)> request, std::function<void()> close,
                          QObject* parent = nullptr);
    ~InstanceChannelServer() override;

    /// Starts listening. Call only while holding the single-instance lock: a socket file
    /// left behind by a dead instance is removed first.
    bool Listen();
    void StopListening();
    /// Answers every `close` received so far: the running instance is gone.
    void AnswerClosed();

private:
    void onConnection();
    void onReadable(QLocalSocket* socket);

    QLocalServer* server_;
    std::function<void(ChannelRequest)> request_;
    std::function<void()> close_;
    QList<QPointer<QLocalSocket>> closing_;
};

/// Client side, for the other instances. Each call connects, sends one command and
/// waits at most `timeoutMs` for the answer. False when no instance answered.
namespace InstanceChannel {
bool Activate(int timeoutMs = 5000);
/// Sends a request word; true when the running instance answered "ok".
bool Send(ChannelRequest request, int timeoutMs = 5000);
bool Close(int timeoutMs);
/// True when an instance is listening.
bool Reachable(int timeoutMs = 1000);
}  // namespace InstanceChannel

}  // namespace UI
