// transfer_bench.exe: one pass of the transfer benchmark. The module's real receiver here and its real sender in
// transfer_peer.exe move a seeded file over 127.0.0.1; the same file goes between the same two processes by a
// bare WSAAsyncSelect loop with 64 KiB pieces and with the module's old pieces (498 bytes sent, 4096 received).
// The kinds run in an order that rotates with the pass number. Each prints one line:
//   result <kind> <seconds> <cpu seconds> <MiB> <ok|MISMATCH> receiver <s> sender <s> server <s> gap <ms>
// where the CPU seconds are both processes' and Wine's server's (its /proc stat, when its pid is given), and the
// gap is the longest the receiving host's loop spent on one message (module passes only). The file is compared
// after the clock has stopped. tests/benchmarks/transfer.sh runs the passes and prints the figures.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>

#include "TransferFixture.h"
#include "benchmarks/Stopwatch.h"
#include "harness/Harness.h"
#include "peer/BareLoop.h"
#include "peer/PeerLink.h"
#include "res/resource.h"

using namespace harness;
using namespace transfers;

namespace {

double OwnCpu()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Wine's server's CPU seconds from its Linux /proc stat (user and system time, in clock ticks of 1/100 s);
// 0 without a pid.
int ServerPid;
double ServerCpu()
{
    if (!ServerPid)
        return 0;
    char path[64];
    snprintf(path, sizeof path, "Z:\\proc\\%d\\stat", ServerPid);
    FILE *stat = fopen(path, "rb");
    if (!stat)
        return 0;
    char text[1024] = {};
    size_t length = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    text[length] = 0;
    // The fields after the command's closing parenthesis: state is the 3rd field, utime the 14th, stime the 15th.
    const char *at = strrchr(text, ')');
    if (!at)
        return 0;
    unsigned long long utime = 0, stime = 0;
    int field = 2;
    for (const char *p = at + 1; *p && field < 15;) {
        while (*p == ' ')
            ++p;
        ++field;
        if (field == 14)
            utime = strtoull(p, nullptr, 10);
        if (field == 15)
            stime = strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            ++p;
    }
    return static_cast<double>(utime + stime) / 100.0;
}

struct Measure {
    PeerLink &Peer;
    double Start = 0, Seconds = 0, OwnStart = 0, OwnEnd = 0, ServerStart = 0, ServerEnd = 0, PeerStart = 0;
    explicit Measure(PeerLink &peer) : Peer(peer)
    {
        PeerStart = peer.CpuSeconds();
        ServerStart = ServerCpu();
        OwnStart = OwnCpu();
        Start = SecondsNow();
    }
    void Stop()
    {
        Seconds = SecondsNow() - Start;
        OwnEnd = OwnCpu();
        ServerEnd = ServerCpu();
    }
    // After Stop: the peer's figure costs a round trip on the control connection, outside the timed window.
    void Print(const char *kind, size_t bytes, bool ok, DWORD gapMs)
    {
        // The clocks tick in steps; a step never makes a figure negative.
        double own = std::max(0.0, OwnEnd - OwnStart);
        double server = std::max(0.0, ServerEnd - ServerStart);
        double peer = std::max(0.0, Peer.CpuSeconds() - PeerStart);
        printf("result %s %.6f %.6f %.3f %s receiver %.3f sender %.3f server %.3f gap %lu\n", kind, Seconds,
               own + peer + server, bytes / 1048576.0, ok ? "ok" : "MISMATCH", own, peer, server,
               static_cast<unsigned long>(gapMs));
        fflush(stdout);
    }
};

bool SameFile(TestHost &host, const std::string &file, const std::string &expected)
{
    std::string arrived = host.ReadFile(file);
    return arrived.size() == expected.size() && arrived == expected;
}

// The host's loop one message at a time, relaying the peer's lines, until condition holds; keeps the longest
// time one message took in worstMs.
bool PumpTimed(PeerLink &peer, const std::function<bool()> &condition, DWORD timeoutMs, DWORD &worstMs)
{
    const DWORD start = GetTickCount();
    DWORD lastCheck = 0;
    for (;;) {
        MSG message;
        bool handled = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            const double before = SecondsNow();
            TranslateMessage(&message);
            DispatchMessageA(&message);
            worstMs = std::max(worstMs, static_cast<DWORD>((SecondsNow() - before) * 1000.0));
            handled = true;
            if (GetTickCount() - lastCheck >= 5)
                break;
        }
        peer.Poll();
        // Looking for the window costs more than a message: a few times a frame is enough.
        if (!handled || GetTickCount() - lastCheck >= 5) {
            lastCheck = GetTickCount();
            if (condition())
                return true;
        }
        if (GetTickCount() - start >= timeoutMs)
            return false;
        if (!handled)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

bool ModulePass(TestHost &host, PeerLink &peer, const std::string &data)
{
    host.RemoveFile("inbox.bin");
    peer.Send("offer\tAlice\t" + host.PathOf("outbox.bin"));
    if (!peer.PumpUntil([] { return RequestDialog() != nullptr; }))
        return false;
    host.Fakes().AnswerFileDialog(host.PathOf("inbox.bin"));
    Measure measure(peer);
    DWORD gap = 0;
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    bool done = PumpTimed(peer, [] { return FindTransferWindow("Finished downloading.").Window != nullptr; },
                          300000, gap);
    measure.Stop();
    measure.Print("module", data.size(), done && SameFile(host, "inbox.bin", data), gap);
    // The sender finishes on its own; both windows go before the next pass.
    peer.PumpUntil([&] { return peer.Status().Title == "Finished sending."; }, 10000);
    for (HWND window : TransferWindows())
        DestroyWindow(window);
    peer.Send("closeall");
    peer.PumpUntil([&] {
        for (auto &line : peer.Received)
            if (line == "closed")
                return true;
        return false;
    });
    peer.Received.clear();
    return done;
}

bool BarePass(TestHost &host, PeerLink &peer, const std::string &data, size_t sendPiece, size_t receivePiece,
              const char *kind)
{
    host.RemoveFile("inbox.bin");
    BareReceiver receiver;
    Measure measure(peer);
    peer.Send("bare\t" + std::to_string(receiver.Port()) + "\t" + std::to_string(sendPiece) + "\t" +
              host.PathOf("outbox.bin"));
    bool ok = receiver.Receive(receivePiece, host.PathOf("inbox.bin"), [](void *p) { static_cast<PeerLink *>(p)->Poll(); },
                               &peer);
    measure.Stop();
    measure.Print(kind, data.size(), ok && SameFile(host, "inbox.bin", data), 0);
    peer.PumpUntil([&] {
        for (auto &line : peer.Received)
            if (line.compare(0, 4, "bare") == 0)
                return true;
        return false;
    });
    peer.Received.clear();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t size = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 64u * 1024 * 1024;
    const uint32_t pass = argc > 2 ? static_cast<uint32_t>(atol(argv[2])) : 1;
    ServerPid = argc > 3 ? atoi(argv[3]) : 0;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    int status = 0;
    {
        TestHost host;
        if (!LoadWithOptions(host, TRANSFER_TEST_FLAGS))
            return 4;
        UseRealClocks(host.Module());
        host.OwnName("Alice");
        host.Connect();
        host.Activate(true);
        const std::string data = SeededBytes(size, pass);
        host.PutFile("outbox.bin", data);

        PeerLink peer(host.Host(), "Alice", "Bob");
        if (!peer.Start("realclock")) {
            fprintf(stderr, "the peer program did not start\n");
            return 5;
        }
        const std::function<bool()> kinds[] = {
            [&] { return ModulePass(host, peer, data); },
            [&] { return BarePass(host, peer, data, 65536, 65536, "bare-64KiB"); },
            [&] { return BarePass(host, peer, data, 498, 4096, "bare-498/4096"); },
        };
        const size_t count = sizeof kinds / sizeof kinds[0];
        for (size_t i = 0; i < count; ++i) {
            if (!kinds[(i + pass) % count]())
                status = 1;
        }
    }
    WSACleanup();
    return status;
}
