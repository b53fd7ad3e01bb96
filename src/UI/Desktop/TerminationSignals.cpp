/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on the Qt event loop through a self-pipe. The
 * handler writes one byte into one end of a socketpair. A QSocketNotifier on the other end reads
 * that byte and calls `onSignal_`. The destructor restores the default dispositions.
 */
#include "Norvane/UI/Desktop/TerminationSignals.hpp"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace UI {

namespace {

// Shared by the whole process, made by the first instance that succeeds, and never closed.
int signalPipe[2] = {-1, -1};
const int watched[] = {SIGTERM, SIGINT, SIGHUP};

// Uses only write(), which may be called in a signal handler. The write end is non-blocking, so
// with a full buffer the byte is dropped rather than the handler stalling.
extern "C" void forwardSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    // A pair made by an earlier instance is reused. If socketpair fails, the object has no
    // notifier and installs no handlers.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte;
        // One byte is read per activation, so each signal still pending triggers another
        // activation; the byte's value is ignored.
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        onSignal_();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : watched) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Afterwards these signals terminate the process again; the socketpair stays open.
    for (const int number : watched) std::signal(number, SIG_DFL);
}

}  // namespace UI
