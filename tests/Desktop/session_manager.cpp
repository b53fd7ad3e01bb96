// A small X session manager (XSMP over ICE, libSM's manager side) for the session
// test: it takes clients, reports what they tell it and asks them to save and to end
// when told to on standard input.
//
//   standard input:  save | shutdown | die | quit      (one a line; to every client)
//   standard output: address <SESSION_MANAGER value>
//                    registered <client id> previous <id or ->
//                    property <name> <values...>      (RestartStyleHint as a number)
//                    save-done <0|1>
//                    closed
//
// It listens on the local transport only (the TCP listeners ICE opens are closed).

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One per SM session: allocated in newClient and deleted in dropConnection. Commands skip a client
// until registered is set in registerClient.
struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool registered = false;
};

// clients holds only connections that reached newClient. connections holds every accepted ICE
// connection, including ones still negotiating, and it is what the main loop polls.
std::vector<Client*> clients;
std::vector<IceConn> connections;

// Flushes after every line, so a test reading through a pipe sees each report as soon as it is
// made.
void say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
}

// Accepts every host. It is given to SmsInitialize and set on each local listener, so no client is
// refused authentication.
Bool anyHost(char*) { return True; }

// A client that sends a previous id keeps it; otherwise libSM generates one. The reply is sent
// before registered is set.
Status registerClient(SmsConn sms, SmPointer data, char* previousId)
{
    auto* client = static_cast<Client*>(data);
    char* id = previousId ? previousId : SmsGenerateClientID(sms);
    say("registered %s previous %s", id, previousId ? previousId : "-");
    SmsRegisterClientReply(sms, id);
    client->registered = true;
    std::free(id);
    return 1;
}

// Interaction is granted at once, so a client asking to interact during a save is never left
// waiting.
void interactRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// Phase 2 is granted immediately for the same reason.
void phase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }
// Prints 1 or 0 for the client's success flag.
void saveYourselfDone(SmsConn, SmPointer, Bool success) { say("save-done %d", success ? 1 : 0); }

// Declared ahead because closeConnection calls it.
void dropConnection(IceConn ice);

// The reasons are freed without being printed.
void closeConnection(SmsConn sms, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    dropConnection(SmsGetIceConnection(sms));
}

// Prints each property on one line. CARD8 values print as a decimal number, so a byte of 2 prints
// "2"; all other values print as their raw bytes of the given length. Each property, then the
// array, is freed.
void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i) {
        SmProp* property = properties[i];
        std::string line = std::string("property ") + property->name;
        for (int v = 0; v < property->num_vals; ++v) {
            line += ' ';
            if (std::strcmp(property->type, SmCARD8) == 0 && property->vals[v].length >= 1)
                line += std::to_string(*static_cast<unsigned char*>(property->vals[v].value));
            else
                line += std::string(static_cast<char*>(property->vals[v].value), property->vals[v].length);
        }
        say("%s", line.c_str());
        SmFreeProperty(property);
    }
    std::free(properties);
}

// Properties are not kept here, so deletion only frees the names.
void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

// Always answers with an empty property list.
void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

// Wires all ten callbacks with this client as their manager_data and ORs each bit into the mask.
// The memset first leaves any field not set as null.
Status newClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    auto* client = new Client;
    client->sms = sms;
    client->ice = SmsGetIceConnection(sms);
    clients.push_back(client);
    *mask = 0;
    std::memset(callbacks, 0, sizeof *callbacks);
// Sets one callback, its data and its mask bit together, so the three cannot drift apart.
#define NORVANE_CALLBACK(field, function, bit)     \
    callbacks->field.callback = function;          \
    callbacks->field.manager_data = client;        \
    *mask |= bit;
    NORVANE_CALLBACK(register_client, registerClient, SmsRegisterClientProcMask)
    NORVANE_CALLBACK(interact_request, interactRequest, SmsInteractRequestProcMask)
    NORVANE_CALLBACK(interact_done, interactDone, SmsInteractDoneProcMask)
    NORVANE_CALLBACK(save_yourself_request, saveYourselfRequest, SmsSaveYourselfRequestProcMask)
    NORVANE_CALLBACK(save_yourself_phase2_request, phase2Request, SmsSaveYourselfP2RequestProcMask)
    NORVANE_CALLBACK(save_yourself_done, saveYourselfDone, SmsSaveYourselfDoneProcMask)
    NORVANE_CALLBACK(close_connection, closeConnection, SmsCloseConnectionProcMask)
    NORVANE_CALLBACK(set_properties, setProperties, SmsSetPropertiesProcMask)
    NORVANE_CALLBACK(delete_properties, deleteProperties, SmsDeletePropertiesProcMask)
    NORVANE_CALLBACK(get_properties, getProperties, SmsGetPropertiesProcMask)
#undef NORVANE_CALLBACK
    return 1;
}

// The client said goodbye or its connection broke: it is forgotten.
void dropConnection(IceConn ice)
{
    // "closed" is printed only if the connection belonged to a client; a connection that never
    // opened a session is closed silently.
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if ((*it)->ice == ice) {
            say("closed");
            SmsCleanUp((*it)->sms);
            delete *it;
            clients.erase(it);
            break;
        }
    // Shutdown negotiation is turned off, so the close does not first ask the peer.
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    for (auto it = connections.begin(); it != connections.end(); ++it)
        if (*it == ice) {
            connections.erase(it);
            break;
        }
}

// Only registered clients receive commands. "save" asks for a save without shutdown, "shutdown"
// asks for a save with shutdown, and "die" ends the client; any other word is ignored.
void command(const std::string& word)
{
    // The loop runs over a copy of the list.
    const std::vector<Client*> now = clients;
    for (Client* client : now) {
        if (!client->registered) continue;
        if (word == "save") SmsSaveYourself(client->sms, SmSaveBoth, False, SmInteractStyleNone, False);
        if (word == "shutdown") SmsSaveYourself(client->sms, SmSaveBoth, True, SmInteractStyleNone, False);
        if (word == "die") SmsDie(client->sms);
    }
}

}  // namespace

int main()
{
    char error[256] = {};
    // Registers newClient as the handler for each new SM session.
    if (!SmsInitialize("norvane-test", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* all = nullptr;
    // Listens on every transport ICE offers; the loop below keeps only local/ and unix/ listeners.
    if (!IceListenForConnections(&count, &all, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        char* address = IceGetListenConnectionString(all[i]);
        const bool isLocal = std::strncmp(address, "local/", 6) == 0 || std::strncmp(address, "unix/", 5) == 0;
        std::free(address);
        if (isLocal) {
            IceSetHostBasedAuthProc(all[i], anyHost);
            local.push_back(all[i]);
        } else {
            ::close(IceGetListenConnectionNumber(all[i]));  // never a network listener
        }
    }
    // With no local listener there is no address to report, so the program exits with 1.
    if (local.empty()) {
        std::fprintf(stderr, "no local transport\n");
        return 1;
    }
    // The composed id list is the value a client needs in SESSION_MANAGER.
    char* ids = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
    say("address %s", ids);
    std::free(ids);

    // Holds a partial line until its newline arrives.
    std::string pending;
    for (;;) {
        // The poll set is rebuilt every round: stdin first, then the listeners, then the polled
        // connections. index walks the results in that same order.
        std::vector<pollfd> fds;
        fds.push_back({0, POLLIN, 0});
        for (IceListenObj listener : local) fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        // The connections polled now: one accepted below waits for the next round.
        const std::vector<IceConn> polled = connections;
        for (IceConn ice : polled) fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, starts the round again.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        std::size_t index = 0;
        if (fds[index++].revents) {
            char buffer[256];
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            // End of input or a read error ends the manager with 0.
            if (got <= 0) return 0;
            pending.append(buffer, static_cast<std::size_t>(got));
            // Handles every complete line; "save\nshut" runs save and keeps "shut" for the next
            // read.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string word = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (word == "quit") return 0;
                command(word);
            }
        }
        for (IceListenObj listener : local) {
            if (!fds[index++].revents) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listener, &status);
            if (ice) connections.push_back(ice);
        }
        for (IceConn ice : polled) {
            if (!fds[index++].revents) continue;
            // A connection still in ICE setup is advanced by processing its messages. If setup
            // fails or is rejected, it is dropped.
            if (IceConnectionStatus(ice) == IceConnectPending) {
                IceProcessMessages(ice, nullptr, nullptr);
                if (IceConnectionStatus(ice) == IceConnectIOError || IceConnectionStatus(ice) == IceConnectRejected)
                    dropConnection(ice);
                continue;
            }
            const IceProcessMessagesStatus status = IceProcessMessages(ice, nullptr, nullptr);
            // An I/O error on an established connection removes it and any client it carried.
            if (status == IceProcessMessagesIOError) dropConnection(ice);
        }
    }
}
