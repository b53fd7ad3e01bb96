#include "Norvane/UI/Desktop/SessionConnection.hpp"

#include <X11/ICE/ICElib.h>

#include <fcntl.h>
#include <unistd.h>

namespace UI {

namespace {

// A pipe whose writer stays open: its reading end never has anything to read.
int QuietReader()
{
    static const int reader = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
        return ends[0];  // ends[1] is kept open for the life of the process
    }();
    return reader;
}

// libICE's own handler calls exit(). Here the dead socket is replaced by the quiet pipe:
// Qt's watch on it stays silent instead of waking on the closed socket forever, and the
// session manager's connection simply says nothing more.
void QuietenDeadConnection(IceConn connection)
{
    const int socket = IceConnectionNumber(connection);
    const int reader = QuietReader();
    if (socket >= 0 && reader >= 0 && socket != reader) ::dup3(reader, socket, O_CLOEXEC);
}

}  // namespace

void KeepRunningWithoutSessionManager()
{
    QuietReader();
    IceSetIOErrorHandler(QuietenDeadConnection);
}

}  // namespace UI
