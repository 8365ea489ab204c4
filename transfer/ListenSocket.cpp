// The listening socket for incoming transfers and its port search.
#include "transfer/ListenSocket.h"

#include <windows.h>

#include "base/Module.h"

SOCKET ListenSocket = INVALID_SOCKET;
uint16_t ListenPort = 1984;

void CloseListenSocket()
{
    if (ListenSocket != INVALID_SOCKET) {
        shutdown(ListenSocket, SD_BOTH);
        closesocket(ListenSocket);
    }
    ListenSocket = INVALID_SOCKET;
}

void RecreateListenSocket()
{
    CloseListenSocket();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The search ends with the port range: a machine on which nothing binds runs without a listening socket,
    // and only incoming transfers fail. A port counts as taken when listening on it fails too: a bind can
    // succeed on a port that another program then listens on, and a socket that is bound but not listening
    // would leave every connection meant for us to that program.
    for (;;) {
        SOCKET made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (made == INVALID_SOCKET)
            return;
        WSAAsyncSelect(made, HostWindow(), SOCKET_NOTIFY, FD_READ | FD_ACCEPT | FD_CLOSE);
        address.sin_port = htons(ListenPort);
        if (bind(made, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(made, 4) == 0) {
            ListenSocket = made;
            return;
        }
        closesocket(made);
        if (ListenPort == 0xFFFF)
            return;
        ++ListenPort;
    }
}
