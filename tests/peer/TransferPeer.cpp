// transfer_peer.exe: the far side of the end-to-end transfer tests and of the benchmark. It loads a module copy
// into a stand-in host of its own (the test harness's, with its fakes), and obeys the control connection that
// PeerLink describes. "bare" lines run the benchmark's bare senders instead of the module.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "TransferFixture.h"
#include "harness/Harness.h"
#include "harness/SlotPorts.h"
#include "peer/BareLoop.h"
#include "peer/PeerLink.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

static SOCKET Control = INVALID_SOCKET;

static void SendLine(const std::string &line)
{
    SendControlLine(Control, line);
}

static double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

static void Report(TestHost &host)
{
    std::vector<HWND> windows = TransferWindows();
    if (windows.empty()) {
        SendLine("status\t\t\t\t\t0\t");
        return;
    }
    TransferView view = ReadTransferWindow(windows.front());
    std::string boxes;
    if (auto record = reinterpret_cast<const Transfer *>(GetWindowLongPtrA(windows.front(), GWLP_USERDATA)))
        boxes += "[port " + std::to_string(record->LocalPort) + " state " + std::to_string(record->State) + "] ";
    for (const MessageBoxCall &box : host.MessageBoxes())
        boxes += (boxes.empty() ? "" : " / ") + box.Text;
    SendLine("status\t" + view.Title + "\t" + view.Speed + "\t" + view.Bytes + "\t" + view.CancelText + "\t" +
             (view.OpenEnabled ? "1" : "0") + "\t" + boxes);
}

// One command; false for quit.
static bool Obey(TestHost &host, const std::string &line)
{
    std::vector<std::string> fields = SplitFields(line);
    const std::string &command = fields[0];
    if (command == "quit")
        return false;
    if (command == "whisper" && fields.size() >= 3) {
        host.Raise(HM_WHISPER_RECEIVED, fields[1], line.substr(command.size() + fields[1].size() + 2));
    } else if (command == "offer" && fields.size() >= 3) {
        host.Fakes().AnswerFileDialog(fields[2]);
        host.Command(CMD_SEND_FILE, fields[1]);
    } else if (command == "accept" && fields.size() >= 2) {
        // accept <path>: Yes in the open File Transfer Request, saving to path.
        if (HWND request = RequestDialog()) {
            host.Fakes().AnswerFileDialog(fields[1]);
            ClickButton(request, IDC_REQUEST_YES);
        }
    } else if (command == "status") {
        Report(host);
    } else if (command == "closeall") {
        for (HWND window : TransferWindows())
            DestroyWindow(window);
        SendLine("closed");
    } else if (command == "cpu") {
        char text[64];
        snprintf(text, sizeof text, "cpu\t%.6f", CpuSeconds());
        SendLine(text);
    } else if (command == "bare" && fields.size() >= 4) {
        // bare <port> <piece> <path>: a bare sender to 127.0.0.1:port.
        bool sent = BareSend(static_cast<uint16_t>(atoi(fields[1].c_str())), static_cast<size_t>(atoi(fields[2].c_str())),
                             fields[3]);
        SendLine(sent ? "bare-done" : "bare-failed");
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);

    Control = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in link = {};
    link.sin_family = AF_INET;
    link.sin_addr.s_addr = LOOPBACK;
    link.sin_port = htons(static_cast<u_short>(atoi(argv[1])));
    if (connect(Control, reinterpret_cast<sockaddr *>(&link), sizeof link) != 0)
        return 3;
    BOOL noDelay = TRUE;
    setsockopt(Control, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
    HANDLE readable = WSACreateEvent();
    WSAEventSelect(Control, readable, FD_READ | FD_CLOSE);

    int status = 0;
    {
        TestHost host;
        if (!LoadWithOptions(host, TRANSFER_TEST_FLAGS))
            return 4;
        // The benchmark's modules read the real clocks, so that the window is redrawn as often as in use.
        if (argc > 3 && std::string(argv[3]) == "realclock")
            UseRealClocks(host.Module());
        // A player at an address of its own (127.0.0.2 and up): a receiver tells its senders apart by address.
        if (argc > 4) {
            host.Fakes().OwnAddresses = {argv[4]};
            BindAnyAddressTo(inet_addr(argv[4]));
        }
        host.OwnName(argv[2]);
        host.Connect();
        host.Activate(true);
        host.Host().OnSend = [](const SentBytes &sent) {
            std::string bytes = sent.Bytes;
            if (!bytes.empty() && bytes.back() == '\n')
                bytes.pop_back();
            SendLine("sent\t" + bytes);
        };

        std::string pending;
        bool running = true;
        while (running) {
            MsgWaitForMultipleObjects(1, &readable, FALSE, 50, QS_ALLINPUT);
            // At most 20 ms of messages before the control connection is read: while a transfer moves, the queue
            // is never empty, and the test's next line must not wait for the transfer's end.
            const DWORD pumpStart = GetTickCount();
            MSG message;
            while (GetTickCount() - pumpStart < 20 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                HostCore::DispatchOne(message);
            WSAResetEvent(readable);
            char piece[4096];
            int got;
            while ((got = recv(Control, piece, sizeof piece, 0)) > 0)
                pending.append(piece, static_cast<size_t>(got));
            if (got == 0) {
                running = false;
                status = 5;
            }
            size_t end;
            while (running && (end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                running = Obey(host, line);
            }
        }
        host.Host().OnSend = nullptr;
    }
    closesocket(Control);
    WSACleanup();
    return status;
}
