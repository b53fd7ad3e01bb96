/*
 * Lets a second start of the program reach the running instance over a local socket in the user's
 * runtime folder. The server reads newline-ended words: a known request is answered "ok" and
 * handed to the request callback; "close" is answered "busy" when there is no close handler,
 * otherwise its "closed" answer waits until AnswerClosed is called; anything else gets "unknown".
 * The client functions connect, send one word and wait for one answer line, succeeding only on the
 * expected answer.
 */
#include "Norvane/UI/Desktop/InstanceChannel.hpp"

#include "System/System.hpp"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <iterator>
#include <utility>

namespace UI {

QString InstanceChannelPath()
{
    // RuntimeDirectory can throw UnsafeFolder when no private folder of the user's own can be
    // found or made.
    return QString::fromStdWString(System::RuntimeDirectory()) + QLatin1String(InstanceChannelName);
}

namespace {
// The words the server passes to the request callback; "close" is not among them and is handled on
// its own.
constexpr ChannelRequest requests[] = {ChannelRequest::Activate, ChannelRequest::EventLog,
                                       ChannelRequest::EntryManager, ChannelRequest::About,
                                       ChannelRequest::Popup};
}  // namespace

const char* ChannelWord(ChannelRequest request)
{
    // Activate, and any value the switch does not list, come out as "activate".
    switch (request) {
    case ChannelRequest::EventLog: return "eventlog";
    case ChannelRequest::EntryManager: return "entrymanager";
    case ChannelRequest::About: return "about";
    case ChannelRequest::Popup: return "popup";
    case ChannelRequest::Activate: break;
    }
    return "activate";
}

InstanceChannelServer::InstanceChannelServer(std::function<void(ChannelRequest)> request,
                                             std::function<void()> close, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), request_(std::move(request)), close_(std::move(close))
{
    // The socket is made accessible to its owning user only.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannelServer::onConnection);
}

InstanceChannelServer::~InstanceChannelServer() { StopListening(); }

bool InstanceChannelServer::Listen()
{
    const QString path = InstanceChannelPath();
    // Removing the path first clears a socket left by an instance that ended without closing it;
    // it would take the path from an instance that is still listening as well.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void InstanceChannelServer::StopListening()
{
    if (server_->isListening()) server_->close();
}

void InstanceChannelServer::AnswerClosed()
{
    // The list is emptied before answering, so a second call answers nobody twice; sockets already
    // disconnected and deleted are skipped through their null QPointer.
    for (const QPointer<QLocalSocket>& socket : std::exchange(closing_, {})) {
        if (!socket) continue;
        socket->write("closed\n");
        // Waits up to a second so the answer leaves before the disconnect, which may come during
        // shutdown.
        socket->waitForBytesWritten(1000);
        socket->disconnectFromServer();
    }
}

void InstanceChannelServer::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself on disconnect, so the server keeps no list of clients.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void InstanceChannelServer::onReadable(QLocalSocket* socket)
{
    // Several commands in one read are handled in order; a line still without its end waits for
    // the next readyRead.
    while (socket->canReadLine()) {
        const QByteArray command = socket->readLine().trimmed();
        const auto* request = std::find_if(std::begin(requests), std::end(requests),
                                           [&](ChannelRequest r) { return command == ChannelWord(r); });
        if (request != std::end(requests)) {
            socket->write("ok\n");
            socket->flush();
            // The "ok" is flushed before the handler runs, so a slow handler does not delay the
            // client's answer.
            request_(*request);
        } else if (command == "close" && !close_) {
            socket->write("busy\n");
            socket->flush();
        } else if (command == "close") {
            // The shutdown may have to wait for a window's modal loop to end first: the
            // answer goes out from AnswerClosed, once the lock is free.
            closing_.append(socket);
            close_();
            // No further lines of this socket are read once a close is under way.
            return;
        } else {
            socket->write("unknown\n");
        }
    }
    // A client that floods the channel without line ends is dropped.
    if (socket->bytesAvailable() > 256) socket->abort();
}

namespace InstanceChannel {

namespace {

bool send(const char* command, const char* answer, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceChannelPath());
    // Connecting waits at most two seconds even when the caller allows longer.
    if (!socket.waitForConnected(std::min(timeoutMs, 2000))) return false;
    socket.write(command);
    socket.write("\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray received;
    // Reads until a line end arrives; each wait may take up to timeoutMs, so the whole exchange
    // can last longer than timeoutMs.
    while (!received.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        received += socket.readAll();
    }
    // "busy", "unknown" or any other answer makes the call false.
    return received.trimmed() == answer;
}

}  // namespace

bool Activate(int timeoutMs) { return Send(ChannelRequest::Activate, timeoutMs); }
bool Send(ChannelRequest request, int timeoutMs) { return send(ChannelWord(request), "ok", timeoutMs); }
// The "closed" answer comes only after the running instance calls AnswerClosed, so a long shutdown
// can run into the timeout.
bool Close(int timeoutMs) { return send("close", "closed", timeoutMs); }

bool Reachable(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceChannelPath());
    // Only connects and sends nothing; the server sees a connection without commands.
    return socket.waitForConnected(timeoutMs);
}

}  // namespace InstanceChannel

}  // namespace UI
