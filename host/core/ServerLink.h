// The host's connection to the playground's game server: one TCP socket in asynchronous mode, bounded lines in
// both directions, and a plain message for the user whenever something goes wrong.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>

#include "host/server/LineProtocol.h"

class ServerLink {
public:
    enum State { IDLE, CONNECTING, UP };
    // How long a connection attempt may take before the host gives up on it.
    static const UINT CONNECT_TIMEOUT_MS = 5000;
    // What may wait unsent for a server that does not read.
    static const size_t MAX_OUTGOING = 256 * 1024;
    // After this long without a line sent an empty one goes, which the server takes as a sign of life: it drops
    // players it has heard nothing from for a while, and a module switched off sends nothing.
    static const UINT KEEPALIVE_MS = 60000;

    ServerLink();
    ~ServerLink();
    ServerLink(const ServerLink &) = delete;
    ServerLink &operator=(const ServerLink &) = delete;

    // A well-formed line from the server. Lines are raised one per message of the host's loop, so that the
    // host's input and painting come between them however many the server sends at once.
    std::function<void(const lines::ServerMessage &)> OnMessage;
    // Something the user should know that does not end the connection (a line the host cannot use).
    std::function<void(const std::string &)> OnProblem;
    // The connection is up and hello has been sent.
    std::function<void()> OnOpened;
    // The connection attempt failed or the connection ended; the text says why, for the user.
    std::function<void(const std::string &)> OnClosed;

    // Starts connecting to address:port and says hello with name once connected. False, with why filled in,
    // when the attempt cannot even start.
    bool Connect(const std::string &address, uint16_t port, const std::string &name, std::string &why);
    // Ends the connection without calling OnClosed.
    void Close();
    // Queues one line (a line feed is added). False when the link is not up, the line is too long or holds
    // a line feed, or too much is waiting already.
    bool SendLine(const std::string &line);

    State GetState() const { return Current; }
    std::string Where() const;

private:
    static LRESULT CALLBACK LinkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnSocket(WPARAM socket, LPARAM event);
    void OnConnectTimeout();
    void OnKeepalive();
    // Reads what has arrived while fewer than MAX_WAITING_LINES lines wait to be raised.
    void ReadSome();
    // Raises the oldest waiting line, and arranges for the next.
    void RaiseNext();
    void ScheduleNext();
    void Raise(const lines::LineReader::Item &item);
    void Flush();
    void Fail(const std::string &why);

    HWND Window = nullptr;
    SOCKET Socket = INVALID_SOCKET;
    State Current = IDLE;
    bool SocketsStarted = false;
    std::string Address;
    uint16_t Port = 0;
    std::string Name;
    std::string Outgoing;
    DWORD SentAt = 0;
    lines::LineReader Reader;
    // Lines read and not yet raised; what the server sends beyond them stays in the socket.
    static const size_t MAX_WAITING_LINES = 64;
    std::deque<lines::LineReader::Item> Waiting;
    bool NextScheduled = false;
    static const DWORD REPAINT_MS = 250;
    DWORD YieldedAt = 0; // when a line last waited for input and painting
    // The server has closed: the lines still waiting or unread are raised first, then OnClosed.
    bool PeerClosed = false;
    int CloseError = 0;
    // Counts the connections: a line message posted for an earlier one is dropped.
    unsigned Generation = 0;
};

// A socket error by its Windows Sockets name, as users of the module see them.
std::string SocketErrorName(int error);
