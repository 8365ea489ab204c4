// Bare WSAAsyncSelect sender and receiver on a message-only window each.
#include <winsock2.h>
#include <windows.h>

#include "peer/BareLoop.h"

#include "host/core/HostCore.h"

#include <vector>

namespace transfers {

namespace {

// Moves one file over a loopback TCP connection, driven by socket notifications that arrive as
// window messages. The sending and the receiving call each keep a BareState on the stack, attach
// it to a message-only window and register their socket there. RunUntilDone then pumps messages,
// BareProc turns each notification into a burst of sends or receives, and the Done flag ends the
// loop. Because the window holds a bare pointer to the state, it is destroyed before the call
// returns. Winsock must already be started.
const UINT BARE_NOTIFY = WM_APP + 0x5F4;

// Done ends the loop whatever the outcome, and Failed decides the result. The notification code
// sets Failed only together with Done; the timeout sets Failed alone.
struct BareState {
    SOCKET Socket = INVALID_SOCKET;
    SOCKET Listener = INVALID_SOCKET;
    HANDLE File = INVALID_HANDLE_VALUE;
    std::vector<char> Piece;
    bool Done = false;
    bool Failed = false;
    bool Sending = false;
    // Sender: bytes read but not yet taken by the socket.
    DWORD Held = 0;
    DWORD HeldAt = 0;
};

// Must go on until send reports WSAEWOULDBLOCK or the file ends: Windows posts the next FD_WRITE
// only after such a refusal, so stopping earlier would leave nothing to resume the transfer.
void SendSome(BareState &state)
{
    for (;;) {
        if (state.Held == 0) {
            state.HeldAt = 0;
            if (!ReadFile(state.File, state.Piece.data(), static_cast<DWORD>(state.Piece.size()), &state.Held,
                          nullptr) ||
                state.Held == 0) {
                shutdown(state.Socket, SD_BOTH);
                closesocket(state.Socket);
                // Marks the socket as closed, so that BareSend does not close it a second time.
                state.Socket = INVALID_SOCKET;
                state.Done = true;
                return;
            }
        }
        int sent = send(state.Socket, state.Piece.data() + state.HeldAt, static_cast<int>(state.Held), 0);
        // On WSAEWOULDBLOCK the unsent rest stays in Piece, and the next FD_WRITE continues from
        // it.
        if (sent <= 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                state.Failed = state.Done = true;
            return;
        }
        // If 20000 of 65536 bytes are taken, Held becomes 45536 and the next send starts at offset
        // 20000. The file is read again only when Held reaches 0.
        state.Held -= static_cast<DWORD>(sent);
        state.HeldAt += static_cast<DWORD>(sent);
    }
}

// Reads until the socket is empty. A result of 0 means that the sender closed and ends the
// transfer normally; WSAEWOULDBLOCK only ends this burst.
void ReceiveSome(BareState &state)
{
    for (;;) {
        int got = recv(state.Socket, state.Piece.data(), static_cast<int>(state.Piece.size()), 0);
        if (got <= 0) {
            if (got == 0)
                state.Done = true;
            else if (WSAGetLastError() != WSAEWOULDBLOCK)
                state.Failed = state.Done = true;
            return;
        }
        DWORD written = 0;
        if (!WriteFile(state.File, state.Piece.data(), static_cast<DWORD>(got), &written, nullptr)) {
            state.Failed = state.Done = true;
            return;
        }
    }
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto state = reinterpret_cast<BareState *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages sent while the window is being created arrive before the state is attached, so they
    // take the default path.
    if (message != BARE_NOTIFY || !state)
        return DefWindowProcA(window, message, wParam, lParam);
    const WORD event = WSAGETSELECTEVENT(lParam);
    // A refused connection arrives here as FD_CONNECT with an error and ends the loop at once.
    // FD_CLOSE passes even with an error, so that the receiver still reads what is queued.
    if (WSAGETSELECTERROR(lParam) && event != FD_CLOSE) {
        state->Failed = state->Done = true;
        return 0;
    }
    switch (event) {
    case FD_ACCEPT:
        // One connection per transfer: once a socket is accepted, further FD_ACCEPT notifications
        // are ignored.
        if (state->Socket == INVALID_SOCKET) {
            state->Socket = accept(state->Listener, nullptr, nullptr);
            // An accepted socket inherits the listener's notification settings, so it needs its
            // own registration for reading and closing.
            if (state->Socket != INVALID_SOCKET)
                WSAAsyncSelect(state->Socket, window, BARE_NOTIFY, FD_READ | FD_CLOSE);
        }
        break;
    case FD_CONNECT:
    case FD_WRITE:
        if (state->Sending && !state->Done)
            SendSome(*state);
        break;
    case FD_READ:
    case FD_CLOSE:
        if (!state->Sending && !state->Done && static_cast<SOCKET>(wParam) == state->Socket)
            ReceiveSome(*state);
        // Set only after the read above, which Done would suppress; bytes that arrived before the
        // close would otherwise be lost.
        if (event == FD_CLOSE && !state->Sending)
            state->Done = true;
        break;
    }
    return 0;
}

HWND BareWindow(BareState *state)
{
    static bool registered;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = BareProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TolvarisBareLoop";
        RegisterClassA(&windowClass);
        registered = true;
    }
    HWND window = CreateWindowA("TolvarisBareLoop", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return window;
}

void RunUntilDone(BareState &state, void (*pump)(void *), void *context)
{
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (!state.Done && GetTickCount() - start < 120000) {
        // The 50 ms limit lets pump run and the deadline be checked even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        // The host's own message loop, which the module's notifications go through as well.
        HostCore::PumpPending();
        if (pump)
            pump(context);
    }
    if (!state.Done)
        state.Failed = true;
}

} // namespace

bool BareSend(uint16_t port, size_t piece, const std::string &path)
{
    BareState state;
    state.Sending = true;
    state.Piece.resize(piece);
    state.File = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (state.File == INVALID_HANDLE_VALUE)
        return false;
    HWND window = BareWindow(&state);
    state.Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Registering also makes the socket non-blocking, so it comes before connect, whose outcome
    // then arrives as FD_CONNECT.
    WSAAsyncSelect(state.Socket, window, BARE_NOTIFY, FD_CONNECT | FD_WRITE | FD_CLOSE);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(port);
    connect(state.Socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
    RunUntilDone(state, nullptr, nullptr);
    if (state.Socket != INVALID_SOCKET)
        closesocket(state.Socket);
    CloseHandle(state.File);
    DestroyWindow(window);
    return !state.Failed;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket listens from here on, so a sender may connect before Receive is called and waits in the
// backlog.
BareReceiver::BareReceiver()
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local);
    listen(listener, 1);
    int length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length);
    ListenPort = ntohs(local.sin_port);
    Listener = listener;
}

BareReceiver::~BareReceiver()
{
    closesocket(static_cast<SOCKET>(Listener));
}

bool BareReceiver::Receive(size_t piece, const std::string &path, void (*pump)(void *), void *context)
{
    BareState state;
    state.Piece.resize(piece);
    state.Listener = static_cast<SOCKET>(Listener);
    state.File = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (state.File == INVALID_HANDLE_VALUE)
        return false;
    HWND window = BareWindow(&state);
    // A connection already waiting in the backlog is also reported as FD_ACCEPT.
    WSAAsyncSelect(state.Listener, window, BARE_NOTIFY, FD_ACCEPT);
    RunUntilDone(state, pump, context);
    if (state.Socket != INVALID_SOCKET)
        closesocket(state.Socket);
    CloseHandle(state.File);
    DestroyWindow(window);
    return !state.Failed;
}

} // namespace transfers
