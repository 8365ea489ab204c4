// The playground's programs run from a test, and a plain line client for the game server.
#include "PlaygroundProcesses.h"

#include <stdlib.h>

#include "host/core/HostCore.h"

namespace playground {

// Bounds the wait for the port file in GameServer::Start, not the life of the server.
static const DWORD SERVER_START_MS = 15000;

// The condition is tested before the clock, so it runs at least once even with a timeout of 0.
bool WaitFor(const std::function<bool()> &condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        // Windows owned by this thread get their messages handled between checks; without this, a
        // program that waits on one of them would stall while the test polls.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (condition())
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
}

Process::~Process()
{
    Stop();
}

bool Process::Start(const std::string &program, const std::string &arguments)
{
    wchar_t name[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, program.c_str(), -1, name, MAX_PATH);
    return StartAt(ProgramFolderW() + name, arguments);
}

bool Process::StartAt(const std::wstring &program, const std::string &arguments)
{
    // The extra element holds the terminating zero, which the length of -1 makes the conversion
    // write. Appending through c_str() below then stops at that zero, so no padding gets into the
    // command line.
    std::wstring wideArguments(arguments.size() + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, arguments.c_str(), -1, &wideArguments[0], static_cast<int>(wideArguments.size()));
    // The quotes keep a path with spaces in one piece, since CreateProcessW gets no separate
    // program name and takes it from here. The string must be writable, because that call may
    // change it in place.
    std::wstring commandLine = L"\"" + program + L"\" " + wideArguments.c_str();
    // The TRUE makes the NUL handle inheritable; together with the inherit flag of CreateProcessW
    // it lets the child use it as its standard handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &Info);
    // The child has its own inherited copy, so this one can go whether or not the start succeeded.
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return started != FALSE;
}

bool Process::Running() const
{
    return Info.hProcess && WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT;
}

// Also false when no program was started; code is written only after the process has ended.
bool Process::WaitForExit(DWORD timeoutMs, DWORD &code) const
{
    if (!Info.hProcess || WaitForSingleObject(Info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(Info.hProcess, &code) != FALSE;
}

// Posting instead of sending keeps a hung program from blocking the caller. Returning TRUE carries
// the enumeration on, so a program with several visible windows gets a request for each.
static BOOL CALLBACK CloseWindowOf(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// With a grace of 0 no window is asked and a running program is ended at once. Clearing Info at
// the end makes a second call, such as the destructor's after an explicit Stop, return at the
// first check.
void Process::Stop(DWORD graceMs)
{
    if (!Info.hProcess)
        return;
    if (graceMs && Running()) {
        EnumWindows(CloseWindowOf, static_cast<LPARAM>(Info.dwProcessId));
        WaitForSingleObject(Info.hProcess, graceMs);
    }
    if (Running()) {
        TerminateProcess(Info.hProcess, 1);
        // TerminateProcess only starts the ending, so this waits for it, at most five seconds.
        WaitForSingleObject(Info.hProcess, 5000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
    Info = {};
}

bool GameServer::Start(const std::string &folder, bool bots, const std::string &more)
{
    std::string portFile = folder + "port.txt";
    // A port file left by an earlier server in the same folder would otherwise satisfy the wait
    // below with the old port.
    DeleteFileA(portFile.c_str());
    std::string arguments = "--port 0 --port-file \"" + portFile + "\"" + (bots ? "" : " --no-bots") + " " + more;
    if (!Server.Start("GameServer.exe", arguments))
        return false;
    return WaitFor(
        [&] {
            HANDLE file = CreateFileA(portFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return false;
            char text[16] = {};
            DWORD got = 0;
            // One byte less than the buffer keeps a zero at the end for atoi.
            ReadFile(file, text, sizeof text - 1, &got, nullptr);
            CloseHandle(file);
            // A file that exists but is still empty gives 0, so the wait goes on.
            ServerPort = static_cast<uint16_t>(atoi(text));
            return ServerPort != 0;
        },
        SERVER_START_MS);
}

LineClient::~LineClient()
{
    Close();
}

void LineClient::Close()
{
    if (Socket != INVALID_SOCKET) {
        closesocket(Socket);
        Socket = INVALID_SOCKET;
    }
}

bool LineClient::Connect(uint16_t port, const std::string &source)
{
    Close();
    // Bytes left from an earlier connection must not be read as lines of the new one.
    Buffer.clear();
    Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (Socket == INVALID_SOCKET)
        return false;
    // The port in from stays 0, so the system chooses it and only the source address is fixed.
    if (!source.empty()) {
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr(source.c_str());
        if (bind(Socket, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            Close();
            return false;
        }
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(Socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

bool LineClient::Send(const std::string &bytes)
{
    size_t done = 0;
    while (Socket != INVALID_SOCKET && done < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from the first one not yet
        // taken.
        int put = send(Socket, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return done == bytes.size();
}

// Serves from Buffer first and reads the socket only when no whole line is there. With "a\nb\nc"
// buffered, two calls give "a" and "b", and "c" waits for its line feed. Whole lines already
// received are still returned after the connection has closed.
bool LineClient::ReadLine(std::string &line, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        size_t end = Buffer.find('\n');
        if (end != std::string::npos) {
            line = Buffer.substr(0, end);
            Buffer.erase(0, end + 1);
            return true;
        }
        DWORD elapsed = GetTickCount() - start;
        if (Socket == INVALID_SOCKET || elapsed >= timeoutMs)
            return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(Socket, &readable);
        DWORD left = timeoutMs - elapsed;
        // Splits the remaining milliseconds into seconds and microseconds: 1500 becomes 1 and
        // 500000.
        timeval wait = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
            return false;
        char chunk[4096];
        int got = recv(Socket, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection, a negative value an error; closing here
        // makes Closed() report either.
        if (got <= 0) {
            Close();
            return false;
        }
        Buffer.append(chunk, static_cast<size_t>(got));
    }
}

std::vector<std::string> LineClient::Drain()
{
    static const char MARK[] = "Nobody|Here|Mark";
    std::vector<std::string> before;
    Send(std::string("onln ") + MARK + "\n");
    std::string line;
    while (ReadLine(line)) {
        if (line == std::string("online ") + MARK + " 0")
            return before;
        before.push_back(line);
    }
    // The added line keeps a missing answer from looking like an empty, quiet connection.
    before.push_back("(no answer to the check)");
    return before;
}

bool LineClient::Login(const std::string &name)
{
    std::string line;
    // The welcome must be the very next line and match exactly; any other line first makes the
    // login fail.
    return Send("hello " + name + "\n") && ReadLine(line) && line == "welcome " + name;
}

} // namespace playground
