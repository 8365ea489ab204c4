// The host's connection to the playground's game server.
#include "host/core/ServerLink.h"

#include <vector>

// Keeps a line-based TCP link to a server without blocking the thread: socket notices, timers and
// line messages arrive at a hidden window and are handled by LinkWindowProc. Incoming bytes go
// through ReadSome into Waiting, and ScheduleNext and RaiseNext hand them out singly to OnMessage
// or OnProblem. Outgoing lines are gathered by SendLine and written by Flush as the socket takes
// them. Connect merely starts an attempt; OnOpened or OnClosed tells the outcome later, so the
// thread must pump messages. Close resets the shared state and raises Generation, which marks
// older line messages as stale.
static const char LINK_WINDOW_CLASS[] = "ParlaxaServerLink";
static const UINT LINK_SOCKET_MESSAGE = WM_APP + 1;
static const UINT LINK_LINE_MESSAGE = WM_APP + 2;
static const UINT_PTR CONNECT_TIMER = 1;
static const UINT_PTR KEEPALIVE_TIMER = 2;
static const UINT_PTR LINE_TIMER = 3;

std::string SocketErrorName(int error)
{
    switch (error) {
    case WSAECONNREFUSED:
        return "WSAECONNREFUSED";
    case WSAECONNRESET:
        return "WSAECONNRESET";
    case WSAECONNABORTED:
        return "WSAECONNABORTED";
    case WSAETIMEDOUT:
        return "WSAETIMEDOUT";
    case WSAENETUNREACH:
        return "WSAENETUNREACH";
    case WSAEHOSTUNREACH:
        return "WSAEHOSTUNREACH";
    case WSAEADDRNOTAVAIL:
        return "WSAEADDRNOTAVAIL";
    case WSAENOBUFS:
        return "WSAENOBUFS";
    }
    // Codes without a case keep their number: 10050 becomes "socket error 10050".
    return "socket error " + std::to_string(error);
}

ServerLink::ServerLink()
{
    WSADATA data;
    // Remembered because WSACleanup must balance a successful WSAStartup and nothing else.
    SocketsStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = LinkWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = LINK_WINDOW_CLASS;
    // The result is not needed: a second link finds the class already registered, and if no window
    // can be made, Window stays null and Connect reports it.
    RegisterClassA(&windowClass);
    // A message-only window of its own keeps the link's socket messages and timer away from the module's share
    // of the host window.
    Window = CreateWindowExA(0, LINK_WINDOW_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

ServerLink::~ServerLink()
{
    // Close needs the window and a running socket library, so it comes before both are given up.
    Close();
    if (Window) {
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
    if (SocketsStarted)
        WSACleanup();
}

std::string ServerLink::Where() const
{
    return Address + ":" + std::to_string(Port);
}

// The old link is closed even when the new arguments are then refused. Failures found here are
// returned in why and do not call OnClosed; true means that the attempt is under way.
bool ServerLink::Connect(const std::string &address, uint16_t port, const std::string &name, std::string &why)
{
    Close();
    Address = address;
    Port = port;
    Name = name;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = inet_addr(address.c_str());
    if (peer.sin_addr.s_addr == INADDR_NONE || port == 0) {
        why = "\"" + Where() + "\" is not an address and port such as 127.0.0.1:5150.";
        return false;
    }
    if (!lines::IsPlayerName(name)) {
        why = "\"" + lines::Printable(name, 40) + "\" is not a player name (1 to 29 characters).";
        return false;
    }
    if (!Window || !SocketsStarted) {
        why = "The host cannot use Windows Sockets.";
        return false;
    }
    Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (Socket == INVALID_SOCKET) {
        why = "No socket for the game server (" + SocketErrorName(WSAGetLastError()) + ").";
        return false;
    }
    // This also makes the socket non-blocking, so it must precede connect, which then normally
    // returns at once with WSAEWOULDBLOCK and reports its result as FD_CONNECT.
    WSAAsyncSelect(Socket, Window, LINK_SOCKET_MESSAGE, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
    if (connect(Socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        why = "Cannot reach the game server at " + Where() + " (" + SocketErrorName(WSAGetLastError()) + ").";
        Close();
        return false;
    }
    Current = CONNECTING;
    SetTimer(Window, CONNECT_TIMER, CONNECT_TIMEOUT_MS, nullptr);
    return true;
}

// Can be called in any state, also before the first Connect, and does not call OnClosed. A partly
// received line is lost with the old Reader, and unsent output is dropped.
void ServerLink::Close()
{
    if (Window) {
        KillTimer(Window, CONNECT_TIMER);
        KillTimer(Window, KEEPALIVE_TIMER);
        KillTimer(Window, LINE_TIMER);
    }
    if (Socket != INVALID_SOCKET) {
        WSAAsyncSelect(Socket, Window, 0, 0);
        closesocket(Socket);
        Socket = INVALID_SOCKET;
    }
    Current = IDLE;
    Outgoing.clear();
    Reader = lines::LineReader();
    Waiting.clear();
    NextScheduled = false;
    PeerClosed = false;
    CloseError = 0;
    ++Generation;
    // Notifications already queued for the old socket are recognised by its handle and dropped, line messages by
    // the generation they carry.
}

void ServerLink::Fail(const std::string &why)
{
    // The link is idle again before the handler runs, so OnClosed may call Connect at once without
    // its new link being torn down afterwards.
    Close();
    if (OnClosed)
        OnClosed(why);
}

// True means that the line was accepted into Outgoing, not that the server has it. The added 1
// counts the newline, so the longest accepted line has MAX_LINE - 1 characters; an embedded
// newline is refused because it would split the line in two.
bool ServerLink::SendLine(const std::string &line)
{
    if (Current != UP || line.find('\n') != std::string::npos || line.size() + 1 > lines::MAX_LINE ||
        Outgoing.size() + line.size() + 1 > MAX_OUTGOING)
        return false;
    Outgoing += line;
    Outgoing += '\n';
    SentAt = GetTickCount();
    Flush();
    return true;
}

void ServerLink::Flush()
{
    while (Socket != INVALID_SOCKET && !Outgoing.empty()) {
        int put = send(Socket, Outgoing.data(), static_cast<int>(Outgoing.size()), 0);
        if (put == SOCKET_ERROR) {
            // WSAEWOULDBLOCK: FD_WRITE comes when there is room again.
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                Fail("The connection to the game server broke (" + SocketErrorName(WSAGetLastError()) + ").");
            return;
        }
        // send may take just a part: with 100 bytes pending and 60 taken, 40 stay at the front and
        // the loop tries again, until the buffer is empty or the socket is full.
        Outgoing.erase(0, static_cast<size_t>(put));
    }
}

void ServerLink::ReadSome()
{
    char buffer[4096];
    std::vector<lines::LineReader::Item> items;
    // With enough lines waiting, further data stays in the socket, and TCP flow control slows the
    // server down. The limit is tested between reads, so the lines from one buffer may carry the
    // queue past it.
    while (Socket != INVALID_SOCKET && Waiting.size() < MAX_WAITING_LINES) {
        // Wine posts a new read notice after each recv while data remains, so stopping here loses nothing.
        int got = recv(Socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return; // the end and errors arrive as FD_CLOSE
        items.clear();
        Reader.Feed(buffer, static_cast<size_t>(got), items);
        Waiting.insert(Waiting.end(), items.begin(), items.end());
    }
}

// One line per message. Posted messages come out of the queue before input, painting and timers, so the next
// line waits for a timer of the shortest period instead whenever input waits, and whenever windows have waited
// a quarter of a second to be repainted; otherwise it is posted, which costs no timer's delay.
void ServerLink::ScheduleNext()
{
    // One pending wake-up is enough, as RaiseNext schedules the following one itself.
    if (NextScheduled || !Window)
        return;
    NextScheduled = true;
    const DWORD now = GetTickCount();
    const bool input = HIWORD(GetQueueStatus(QS_INPUT)) != 0;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFB to 5 it gives
    // 10.
    const bool paint = HIWORD(GetQueueStatus(QS_PAINT)) != 0 && now - YieldedAt >= REPAINT_MS;
    if (input || paint) {
        YieldedAt = now;
        SetTimer(Window, LINE_TIMER, USER_TIMER_MINIMUM, nullptr);
    } else {
        // The message carries the current generation, so one still queued when the link closes is
        // ignored by LinkWindowProc.
        PostMessageA(Window, LINK_LINE_MESSAGE, Generation, 0);
    }
}

void ServerLink::RaiseNext()
{
    // FD_CLOSE can come while data is still unread. Reading once more before looking at PeerClosed
    // delivers the server's last lines ahead of OnClosed.
    if (Waiting.empty())
        ReadSome();
    if (Waiting.empty()) {
        if (PeerClosed)
            Fail(CloseError ? "The connection to the game server broke (" + SocketErrorName(CloseError) + ")."
                            : "The game server closed the connection.");
        return;
    }
    // Copied and removed before the handler runs, since the handler may change or clear Waiting.
    lines::LineReader::Item item = Waiting.front();
    Waiting.pop_front();
    // The handler may close the link, or run a modal loop in which further lines are raised, or in which the link
    // is closed and opened again.
    const unsigned generation = Generation;
    Raise(item);
    // A different generation means the link was closed meanwhile; whatever is in Waiting now
    // belongs to a newer link, which does its own scheduling.
    if (generation != Generation)
        return;
    // Refilling below half the limit resumes the reading that stopped at a full queue, without a
    // recv after each line of a long backlog.
    if (Waiting.size() < MAX_WAITING_LINES / 2)
        ReadSome();
    if (!Waiting.empty() || PeerClosed)
        ScheduleNext();
}

// An overlong or malformed line costs just that line: it is reported through OnProblem and the
// link stays up.
void ServerLink::Raise(const lines::LineReader::Item &item)
{
    if (item.What == lines::LineReader::OVERLONG) {
        if (OnProblem)
            OnProblem("The game server sent a line longer than " + std::to_string(lines::MAX_LINE) +
                      " bytes; the host ignored it.");
        return;
    }
    lines::ServerMessage message = lines::ParseServerLine(item.Text);
    if (message.Kind == lines::ServerKind::Malformed) {
        if (OnProblem)
            OnProblem("The game server sent a line the host does not understand: \"" +
                      lines::Printable(item.Text, 80) + "\"");
        return;
    }
    if (OnMessage)
        OnMessage(message);
}

void ServerLink::OnSocket(WPARAM socket, LPARAM event)
{
    if (static_cast<SOCKET>(socket) != Socket || Socket == INVALID_SOCKET)
        return;
    int error = WSAGETSELECTERROR(event);
    switch (WSAGETSELECTEVENT(event)) {
    case FD_CONNECT:
        KillTimer(Window, CONNECT_TIMER);
        if (error) {
            Fail("Cannot reach the game server at " + Where() + " (" + SocketErrorName(error) + ").");
            return;
        }
        // SendLine refuses lines unless the state is UP, so this comes first. The greeting is then
        // queued before OnOpened gives others a chance to send.
        Current = UP;
        SendLine("hello " + Name);
        // Checking four times per period limits the delay: with a period of 20 seconds, an idle
        // link would send its blank line after about 20 to 25 seconds.
        SetTimer(Window, KEEPALIVE_TIMER, KEEPALIVE_MS / 4, nullptr);
        if (OnOpened)
            OnOpened();
        break;
    case FD_READ:
        ReadSome();
        if (!Waiting.empty())
            ScheduleNext();
        break;
    case FD_WRITE:
        Flush();
        break;
    case FD_CLOSE:
        // The end is just noted here; RaiseNext reports it once the waiting lines have been handed
        // out.
        PeerClosed = true;
        CloseError = error;
        ScheduleNext();
        break;
    }
}

void ServerLink::OnConnectTimeout()
{
    KillTimer(Window, CONNECT_TIMER);
    // The state is tested because a timer message may still arrive after the connection has been
    // made or closed.
    if (Current == CONNECTING)
        Fail("The game server at " + Where() + " did not answer within " +
             std::to_string(CONNECT_TIMEOUT_MS / 1000) + " seconds.");
}

void ServerLink::OnKeepalive()
{
    // SendLine sets SentAt for ordinary lines too, so a busy link sends no extra ones. The empty
    // string goes out as a single newline.
    if (Current == UP && GetTickCount() - SentAt >= KEEPALIVE_MS)
        SendLine("");
}

LRESULT CALLBACK ServerLink::LinkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto create = reinterpret_cast<CREATESTRUCTA *>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto link = reinterpret_cast<ServerLink *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (link && message == LINK_SOCKET_MESSAGE) {
        link->OnSocket(wParam, lParam);
        return 0;
    }
    if (link && message == WM_TIMER && wParam == CONNECT_TIMER) {
        link->OnConnectTimeout();
        return 0;
    }
    if (link && message == WM_TIMER && wParam == KEEPALIVE_TIMER) {
        link->OnKeepalive();
        return 0;
    }
    if (link && ((message == WM_TIMER && wParam == LINE_TIMER) ||
                 (message == LINK_LINE_MESSAGE && wParam == link->Generation))) {
        // SetTimer repeats until killed, so this makes the line timer fire once; after a posted
        // message there is simply nothing to kill.
        KillTimer(window, LINE_TIMER);
        // Cleared before RaiseNext, so that lines arriving while a handler runs a modal loop can
        // be scheduled again.
        link->NextScheduled = false;
        link->RaiseNext();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
