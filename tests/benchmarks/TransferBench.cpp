// transfer_bench.exe: one pass of the transfer benchmark. The module's real receiver here and its real sender in
// transfer_peer.exe move a seeded file over 127.0.0.1; then the same file goes between the same two processes
// by a bare WSAAsyncSelect loop with the module's pieces (498 bytes sent, 4096 received) and with 64 KiB
// pieces. Each run prints one line per kind: "result <kind> <seconds> <cpu seconds of both processes> <MiB>".
// tests/benchmarks/transfer.sh runs the passes, interleaves the native loop and prints the figures.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "TransferFixture.h"
#include "harness/Harness.h"
#include "peer/BareLoop.h"
#include "peer/PeerLink.h"
#include "res/resource.h"

using namespace harness;
using namespace transfers;

namespace {

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double OwnCpu()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

struct Measure {
    PeerLink &Peer;
    double Start, OwnStart, PeerStart;
    explicit Measure(PeerLink &peer) : Peer(peer)
    {
        PeerStart = peer.CpuSeconds();
        OwnStart = OwnCpu();
        Start = Now();
    }
    void Print(const char *kind, size_t bytes, bool ok)
    {
        double seconds = Now() - Start;
        // The clocks tick in steps; a step never makes a figure negative.
        double own = std::max(0.0, OwnCpu() - OwnStart);
        double peer = std::max(0.0, Peer.CpuSeconds() - PeerStart);
        printf("result %s %.6f %.6f %.3f %s receiver %.3f sender %.3f\n", kind, seconds, own + peer,
               bytes / 1048576.0, ok ? "ok" : "MISMATCH", own, peer);
        fflush(stdout);
    }
};

bool SameFile(TestHost &host, const std::string &file, const std::string &expected)
{
    std::string arrived = host.ReadFile(file);
    return arrived.size() == expected.size() && arrived == expected;
}

bool ModulePass(TestHost &host, PeerLink &peer, const std::string &data)
{
    host.RemoveFile("inbox.bin");
    peer.Send("offer\tAlice\t" + host.PathOf("outbox.bin"));
    if (!peer.PumpUntil([] { return RequestDialog() != nullptr; }))
        return false;
    host.Fakes().AnswerFileDialog(host.PathOf("inbox.bin"));
    Measure measure(peer);
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    bool done = peer.PumpUntil([] { return FindTransferWindow("Finished downloading.").Window != nullptr; }, 300000);
    measure.Print("module", data.size(), done && SameFile(host, "inbox.bin", data));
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
    measure.Print(kind, data.size(), ok && SameFile(host, "inbox.bin", data));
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
    const size_t size = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 16u * 1024 * 1024;
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(atol(argv[2])) : 1;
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
        UseRealCalendar(host.Module());
        host.OwnName("Alice");
        host.Connect();
        host.Activate(true);
        const std::string data = SeededBytes(size, seed);
        host.PutFile("outbox.bin", data);

        PeerLink peer(host.Host(), "Alice", "Bob");
        if (!peer.Start("realclock")) {
            fprintf(stderr, "the peer program did not start\n");
            return 5;
        }
        if (!ModulePass(host, peer, data))
            status = 1;
        if (!BarePass(host, peer, data, 498, 4096, "bare-498/4096"))
            status = 1;
        if (!BarePass(host, peer, data, 65536, 65536, "bare-64KiB"))
            status = 1;
    }
    WSACleanup();
    return status;
}
