// The listening socket for incoming transfers and its port search.
#include "transfer/ListenSocket.h"

#include <windows.h>

#include "base/Module.h"

SOCKET ListenSocket = INVALID_SOCKET;
uint16_t ListenPort = 1984;

static const long LISTEN_EVENTS = FD_READ | FD_ACCEPT | FD_CLOSE;
// A port that was ours a moment ago can be refused for a moment while the system lets it go.
static const int SAME_PORT_ATTEMPTS = 20;
static const UINT SAME_PORT_PAUSE_MS = 5;
// Tries left at the same port before the search moves on; LISTEN_TIMER runs while there are any.
static int SamePortAttemptsLeft;

void CloseListenSocket()
{
    if (SamePortAttemptsLeft > 0)
        KillTimer(HostWindow(), LISTEN_TIMER);
    SamePortAttemptsLeft = 0;
    if (ListenSocket != INVALID_SOCKET) {
        shutdown(ListenSocket, SD_BOTH);
        closesocket(ListenSocket);
    }
    ListenSocket = INVALID_SOCKET;
}

// A socket listening at port, or INVALID_SOCKET. A port counts as taken when listening on it fails too: a bind
// can succeed on a port that another program then listens on, and a socket that is bound but not listening
// would leave every connection meant for us to that program.
static SOCKET ListenAt(uint16_t port)
{
    SOCKET made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (made == INVALID_SOCKET)
        return INVALID_SOCKET;
    WSAAsyncSelect(made, HostWindow(), SOCKET_NOTIFY, LISTEN_EVENTS);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(made, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(made, 4) == 0)
        return made;
    closesocket(made);
    return INVALID_SOCKET;
}

void OpenListenSocket()
{
    CloseListenSocket();
    // The search ends with the port range: a machine on which nothing binds runs without a listening socket,
    // and only incoming transfers fail.
    for (;;) {
        ListenSocket = ListenAt(ListenPort);
        if (ListenSocket != INVALID_SOCKET || ListenPort == 0xFFFF)
            return;
        ++ListenPort;
    }
}

void RearmListenSocket()
{
    if (ListenSocket != INVALID_SOCKET)
        WSAAsyncSelect(ListenSocket, HostWindow(), SOCKET_NOTIFY, LISTEN_EVENTS);
}

void ReplaceListenSocket()
{
    CloseListenSocket();
    // Peers have been told this port in accept lines: it is kept whenever it can be had again. Waiting for it
    // happens on a timer, never on the host's thread.
    ListenSocket = ListenAt(ListenPort);
    if (ListenSocket != INVALID_SOCKET)
        return;
    SamePortAttemptsLeft = SAME_PORT_ATTEMPTS - 1;
    SetTimer(HostWindow(), LISTEN_TIMER, SAME_PORT_PAUSE_MS, nullptr);
}

void OnListenTimer()
{
    if (ListenSocket == INVALID_SOCKET && SamePortAttemptsLeft > 0) {
        --SamePortAttemptsLeft;
        ListenSocket = ListenAt(ListenPort);
        if (ListenSocket != INVALID_SOCKET)
            SamePortAttemptsLeft = 0;
        else if (SamePortAttemptsLeft == 0)
            OpenListenSocket();
    }
    if (SamePortAttemptsLeft == 0)
        KillTimer(HostWindow(), LISTEN_TIMER);
}
