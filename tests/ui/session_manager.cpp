// A session manager of the smallest kind, for the tests: it listens for one
// XSMP client, prints "SESSION_MANAGER=<address>" once it does, and when the
// client has registered asks it to save itself as before a logout
// (shutdown, no interaction). When the client reports the save done it
// prints "saved", and tells the client to die once its standard input
// closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

SmsConn Client = nullptr;
bool Registered = false;
bool SaveAsked = false;
bool Saved = false;

Status RegisterClient(SmsConn conn, SmPointer, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    Registered = true;
    return ok;
}

void InteractRequest(SmsConn, SmPointer, int) {}
void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}
void SaveYourselfDone(SmsConn, SmPointer, Bool)
{
    Saved = true;
    std::puts("saved");
    std::fflush(stdout);
}
void CloseConnection(SmsConn conn, SmPointer, int, char** reasons)
{
    SmFreeReasons(0, reasons);
    SmsCleanUp(conn);
    Client = nullptr;
}
void SetProperties(SmsConn, SmPointer, int count, SmProp** props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}
void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}
void GetProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**)
{
    Client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    return 1;
}

// Only clients on this machine, through its local sockets.
bool Local(const char* name)
{
    return std::strncmp(name, "local/", 6) == 0 || std::strncmp(name, "unix/", 5) == 0;
}

Bool LocalHost(char* host)
{
    return Local(host) ? True : False;
}

} // namespace

int main()
{
    // A client that goes is an I/O error on its connection: handled in the
    // loop below, where libICE's default handler would end the manager,
    // leaving its sockets in /tmp/.ICE-unix.
    IceSetIOErrorHandler([](IceConn) {});
    char error[256];
    if (!SmsInitialize("ferlo-test", "1.0", NewClient, nullptr, LocalHost, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    std::string address;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], LocalHost);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (Local(id))
            address += (address.empty() ? "" : ",") + std::string(id);
        std::free(id);
    }
    std::printf("SESSION_MANAGER=%s\n", address.c_str());
    std::fflush(stdout);

    std::vector<IceConn> connections;
    bool inputOpen = true;
    int status = 0;
    for (;;) {
        // Listeners first, then the connections as they are now, then stdin.
        std::vector<pollfd> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        const std::vector<IceConn> polled = connections;
        for (IceConn c : polled)
            fds.push_back({IceConnectionNumber(c), POLLIN, 0});
        const bool pollInput = Saved && inputOpen;
        if (pollInput)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 100) < 0) {
            if (errno == EINTR)
                continue;
            status = 1;
            break;
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if (!(fds[size_t(count) + i].revents & (POLLIN | POLLHUP)))
                continue;
            Bool reply = False;
            if (IceProcessMessages(polled[i], nullptr, &reply) == IceProcessMessagesIOError) {
                IceCloseConnection(polled[i]);
                connections.erase(std::find(connections.begin(), connections.end(), polled[i]));
            }
        }
        if (connections.empty() && (Saved || SaveAsked) && !Client)
            break;
        for (int i = 0; i < count; ++i)
            if (fds[size_t(i)].revents & POLLIN) {
                IceAcceptStatus status;
                if (IceConn c = IceAcceptConnection(listeners[i], &status))
                    connections.push_back(c);
            }
        if (Client && Registered && !SaveAsked) {
            SaveAsked = true;
            SmsSaveYourself(Client, SmSaveLocal, True, SmInteractStyleNone, False);
        }
        if (pollInput && (fds.back().revents & (POLLIN | POLLHUP))) {
            char byte;
            if (read(STDIN_FILENO, &byte, 1) <= 0) {
                inputOpen = false;
                if (Client)
                    SmsDie(Client);
            }
        }
    }
    // Closing the listeners removes their sockets from /tmp/.ICE-unix.
    IceFreeListenObjs(count, listeners);
    return status;
}
