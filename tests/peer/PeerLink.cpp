// The link to a second module in another process: starting it, the control connection, the whisper relay.
#include "peer/PeerLink.h"

#include <stdio.h>
#include <string.h>

namespace transfers {

// Starts a second process and exchanges newline-terminated text with it over a loopback socket,
// passing whispers both ways. Start comes first: it accepts the connection and wraps the local
// host's OnSend, so that whisper commands for the peer go out through Send. Inbound bytes gather
// in Pending, where Poll cuts them into lines and OnLine sorts these into answers, whispers and
// other lines. Status and CpuSeconds clear their slot, send the question and let PumpUntil poll
// until the answer fills it.
std::vector<std::string> SplitFields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Empty fields are kept, so "status\t\tx" gives three fields and an empty line gives one.
        // OnLine relies on this when it reads fields[0] unchecked.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

PeerLink::PeerLink(HostCore &local, const std::string &localName, const std::string &peerName)
    : Local(local), LocalName(localName), PeerName(peerName)
{
}

// The peer leaves its loop on "quit" or when the connection closes; it gets 5 seconds to exit
// before it is terminated. The local host must outlive this object, since its OnSend is assigned
// here.
PeerLink::~PeerLink()
{
    if (Control != INVALID_SOCKET) {
        Send("quit");
        closesocket(Control);
    }
    if (Listener != INVALID_SOCKET)
        closesocket(Listener);
    if (Process) {
        if (WaitForSingleObject(Process, 5000) != WAIT_OBJECT_0)
            TerminateProcess(Process, 1);
        CloseHandle(Process);
    }
    Local.OnSend = PreviousOnSend;
}

// On failure, whatever was already opened stays in the members for the destructor to release.
bool PeerLink::Start(const std::string &arguments)
{
    Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(Listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || listen(Listener, 1) != 0)
        return false;
    int length = sizeof local;
    getsockname(Listener, reinterpret_cast<sockaddr *>(&local), &length);

    // The quotes keep a program folder with spaces in one argument. The peer reads the port, its
    // own name and then the extra arguments.
    std::string command = "\"" + ProgramFolder() + "transfer_peer.exe\" " + std::to_string(ntohs(local.sin_port)) +
                          " " + PeerName + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    Process = started.hProcess;
    CloseHandle(started.hThread);

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Listener, &readable);
    // Waiting at most 20 seconds here keeps accept from blocking forever when the peer never
    // connects.
    timeval wait = {20, 0};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
        return false;
    Control = accept(Listener, nullptr, nullptr);
    if (Control == INVALID_SOCKET)
        return false;
    // Non-blocking, so that the recv loop in Poll ends when no more data is there.
    u_long on = 1;
    ioctlsocket(Control, FIONBIO, &on);
    BOOL noDelay = TRUE;
    setsockopt(Control, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);

    PreviousOnSend = Local.OnSend;
    // The earlier handler still sees everything sent. The lambda captures this, so it must not
    // stay installed after the link is gone.
    Local.OnSend = [this](const SentBytes &sent) {
        if (PreviousOnSend)
            PreviousOnSend(sent);
        const std::string prefix = "wh " + PeerName + " ";
        // Empty Bytes already fail the prefix comparison, so back() is not reached for them.
        if (sent.Bytes.compare(0, prefix.size(), prefix) != 0 || sent.Bytes.back() != '\n')
            return;
        // With local name A and peer name B, "wh B hi\n" has 8 bytes and a prefix of 5, so 8 - 5 -
        // 1 = 2 bytes remain and "whisper\tA\thi" is sent.
        Send("whisper\t" + LocalName + "\t" + sent.Bytes.substr(prefix.size(), sent.Bytes.size() - prefix.size() - 1));
    };
    return true;
}

// A partial send moves at forward, and a full socket buffer is retried after 1 ms. The caller is
// not told when the line could not be delivered.
void SendControlLine(SOCKET socket, const std::string &line)
{
    std::string bytes = line + "\n";
    size_t at = 0;
    const DWORD start = GetTickCount();
    while (at < bytes.size() && GetTickCount() - start < 5000) {
        int sent = send(socket, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
        if (sent > 0)
            at += static_cast<size_t>(sent);
        else if (WSAGetLastError() == WSAEWOULDBLOCK)
            Sleep(1);
        else
            break;
    }
}

void PeerLink::Send(const std::string &line)
{
    if (Control != INVALID_SOCKET)
        SendControlLine(Control, line);
}

void PeerLink::OnLine(const std::string &line)
{
    std::vector<std::string> fields = SplitFields(line);
    if (fields[0] == "sent" && fields.size() >= 2) {
        // Skips "sent" and its tab, 5 characters; cutting the line instead of using fields[1]
        // keeps tabs inside the whisper.
        std::string bytes = line.substr(5);
        const std::string prefix = "wh " + LocalName + " ";
        if (bytes.compare(0, prefix.size(), prefix) == 0)
            Relayed.push_back(bytes.substr(prefix.size()));
    } else if (fields[0] == "status" && fields.size() >= 6) {
        LastStatus.Seen = true;
        LastStatus.Title = fields[1];
        LastStatus.Speed = fields[2];
        LastStatus.Bytes = fields[3];
        LastStatus.Cancel = fields[4];
        LastStatus.OpenEnabled = fields[5] == "1";
        LastStatus.MessageBoxes = fields.size() > 6 ? fields[6] : "";
    } else if (fields[0] == "cpu" && fields.size() >= 2) {
        LastCpu = atof(fields[1].c_str());
    } else {
        Received.push_back(line);
    }
}

void PeerLink::Poll()
{
    if (Control == INVALID_SOCKET)
        return;
    char piece[4096];
    for (;;) {
        int got = recv(Control, piece, sizeof piece, 0);
        if (got <= 0)
            break;
        Pending.append(piece, static_cast<size_t>(got));
    }
    size_t end;
    // An incomplete line waits for the next call: "cpu\t1.5\nsta" yields the cpu line and leaves
    // "sta" in Pending.
    while ((end = Pending.find('\n')) != std::string::npos) {
        std::string line = Pending.substr(0, end);
        Pending.erase(0, end + 1);
        OnLine(line);
    }
    // Raised only here, outside any call into the module.
    std::vector<std::string> whispers;
    // The swap empties Relayed before the module runs, so each whisper is raised once and the loop
    // walks a list of its own.
    whispers.swap(Relayed);
    for (const std::string &text : whispers)
        Local.RaiseEvent(HM_WHISPER_RECEIVED, PeerName, text);
}

// The condition is tested before the time, so it gets one test even with a timeout of 0.
bool PeerLink::PumpUntil(const std::function<bool()> &condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HostCore::PumpPending();
        Poll();
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Data on the control socket posts no window message, so the wait is kept to 1 ms before
        // the next poll.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

PeerStatus PeerLink::Status(DWORD timeoutMs)
{
    // Cleared before asking, so an earlier answer is not taken for the new one; after a timeout
    // Seen is still false.
    LastStatus = PeerStatus();
    Send("status");
    PumpUntil([this] { return LastStatus.Seen; }, timeoutMs);
    return LastStatus;
}

double PeerLink::CpuSeconds(DWORD timeoutMs)
{
    // A CPU time is not negative, so -1 can mean "no answer yet" while 0 counts as an answer.
    LastCpu = -1;
    Send("cpu");
    PumpUntil([this] { return LastCpu >= 0; }, timeoutMs);
    return LastCpu;
}

} // namespace transfers
