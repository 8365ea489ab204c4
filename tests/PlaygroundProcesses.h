// The playground's programs run from a test: the game server and host programs as processes of their own, a plain
// line client for the server, and bounded waiting.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace playground {

// Waits, checking every few milliseconds and handling this thread's messages, until condition holds; false when
// it did not within timeoutMs.
bool WaitFor(const std::function<bool()> &condition, DWORD timeoutMs);

// A program started from beside the test program. Its standard handles are NUL, so it never holds the test
// run's pipes; it is ended at destruction, and a test process that dies leaves it to the end of the run, when the
// slot's wineserver goes.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    bool Start(const std::string &program, const std::string &arguments);
    // The same for a program at a path of its own, given wide (a folder named outside the ANSI code page).
    bool StartAt(const std::wstring &program, const std::string &arguments);
    // Asks the program's windows to close (WM_CLOSE), waits a bounded time, then ends it.
    void Stop(DWORD graceMs = 0);
    DWORD Id() const { return Info.dwProcessId; }
    bool Running() const;
    // Waits up to timeoutMs for the program to end; false when it still runs. code gets its exit code.
    bool WaitForExit(DWORD timeoutMs, DWORD &code) const;

private:
    PROCESS_INFORMATION Info = {};
};

// The game server on a free port of 127.0.0.1, its port file in folder.
class GameServer {
public:
    // more: further command-line options for the server.
    bool Start(const std::string &folder, bool bots = false, const std::string &more = "");
    uint16_t Port() const { return ServerPort; }
    Process &Program() { return Server; }

private:
    Process Server;
    uint16_t ServerPort = 0;
};

// A blocking client of the game server with bounded reads.
class LineClient {
public:
    LineClient() = default;
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;
    // Connects to port on 127.0.0.1, from the loopback address source (the system picks one when empty).
    bool Connect(uint16_t port, const std::string &source = "");
    bool Send(const std::string &bytes);
    // The next line without its line feed; false when none came within timeoutMs or the server closed.
    bool ReadLine(std::string &line, DWORD timeoutMs = 5000);
    // Lines that arrived before the answer to a check the server answers in order ("onln" of a name nobody
    // has), so that a test can see that nothing else came.
    std::vector<std::string> Drain();
    // Says hello and reads the welcome; false otherwise.
    bool Login(const std::string &name);
    void Close();
    bool Closed() const { return Socket == INVALID_SOCKET; }

private:
    SOCKET Socket = INVALID_SOCKET;
    std::string Buffer;
};

} // namespace playground
