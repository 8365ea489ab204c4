// transfer_bench.exe: one pass of the transfer benchmark. The module's real receiver here and its real sender in
// transfer_peer.exe move a seeded file over 127.0.0.1 ("module"), and the other way round ("module-send": the
// module here sends); the same file goes between the same two processes by a bare WSAAsyncSelect loop with 1 MiB
// pieces, with 64 KiB pieces, and with the module's old pieces (498 bytes sent, 4096 received). The kinds run in
// an order that rotates with the pass number. Each prints one line:
//   result <kind> <seconds> <cpu seconds> <MiB> <ok|MISMATCH> receiver <s> sender <s> server <s> gap <ms>
//          [ticks <got> <expected> key <worst ms> <count> paint <worst ms> <count> counters <changed> <samples>
//          [first <ms>]]
// where the CPU seconds are both processes' and Wine's server's (its /proc stat, when its pid is given), and the
// gap is the longest this host's loop spent on one message (module passes only). During the module's passes this
// host also plays a user: a 50 ms timer of its own (ticks got and expected), a key pressed by real input every
// 250 ms (the longest wait until its WM_KEYDOWN came out of the queue), a repaint asked for every 250 ms (the
// longest wait for its WM_PAINT), and the transfer window's byte counter read every 250 ms (samples at which it
// had changed within the last second, of all samples), and how long after the Yes (here, or the peer's) the first
// bytes were seen moved. Before the module's receiving pass a bare floor is measured:
//   floor <ms>
// the time this program takes to make, dress, show and first paint the transfer window from the module's
// resources, with nothing else going on: the part of the fixed cost before the first byte that no transfer code
// can save. The file is compared after the clock has stopped. The files live in TRANSFER_BENCH_FOLDER when it is
// set. tests/benchmarks/transfer.sh runs the passes and prints the figures.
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
#include "transfer/Transfer.h"

#include <memory>
#include <vector>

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
    void Print(const char *kind, size_t bytes, bool ok, DWORD gapMs, const std::string &user = "")
    {
        // The clocks tick in steps; a step never makes a figure negative.
        double own = std::max(0.0, OwnEnd - OwnStart);
        double server = std::max(0.0, ServerEnd - ServerStart);
        double peer = std::max(0.0, Peer.CpuSeconds() - PeerStart);
        printf("result %s %.6f %.6f %.3f %s receiver %.3f sender %.3f server %.3f gap %lu%s\n", kind, Seconds,
               own + peer + server, bytes / 1048576.0, ok ? "ok" : "MISMATCH", own, peer, server,
               static_cast<unsigned long>(gapMs), user.c_str());
        fflush(stdout);
    }
};

// The user at this host: a window with a 50 ms timer, keys pressed and repaints asked for while the host's loop
// is busy with a transfer, and the transfer window's counter watched.
class UserProbe {
public:
    UserProbe()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TolvarisBenchUser";
        RegisterClassA(&windowClass);
        Window = CreateWindowExA(WS_EX_TOPMOST, "TolvarisBenchUser", "user", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        UpdateWindow(Window);
        SetForegroundWindow(Window);
        SetFocus(Window);
    }
    // The user starts with the clock: making the window and bringing it to the front is the probe's own cost.
    void Begin()
    {
        Start = GetTickCount();
        NextKey = NextPaint = NextCounter = Start + 250;
        Counters.assign(1, std::string());
        SetTimer(Window, 1, 50, nullptr);
    }
    ~UserProbe()
    {
        KillTimer(Window, 1);
        DestroyWindow(Window);
    }
    // Between two messages of the loop: what the user does next.
    void Act()
    {
        const DWORD now = GetTickCount();
        if (!KeyAt && now >= NextKey) {
            // The peer's windows take the foreground when they come up; the keys are this host's.
            SetForegroundWindow(Window);
            SetFocus(Window);
            INPUT key[2] = {};
            key[0].type = key[1].type = INPUT_KEYBOARD;
            key[0].ki.wVk = key[1].ki.wVk = 'A';
            key[1].ki.dwFlags = KEYEVENTF_KEYUP;
            KeyAt = now;
            SendInput(2, key, sizeof key[0]);
            NextKey = now + 250;
        }
        if (!PaintAt && now >= NextPaint) {
            PaintAt = now;
            InvalidateRect(Window, nullptr, FALSE);
            NextPaint = now + 250;
        }
        // Every 250 ms: has the counter changed within the last second (since the start, in the first second)?
        if (now >= NextCounter) {
            std::vector<HWND> windows = TransferWindows();
            Counters.push_back(windows.empty() ? "" : ReadTransferWindow(windows[0]).Bytes);
            ++CounterSamples;
            const size_t back = Counters.size() > 4 ? Counters.size() - 5 : 0;
            if (Counters.back() != Counters[back])
                ++CounterChanges;
            NextCounter += 250;
        }
    }
    // A message as the loop takes it out of the queue, before it is handled.
    void Saw(const MSG &message)
    {
        const DWORD now = GetTickCount();
        if (message.message == WM_KEYDOWN && KeyAt) {
            WorstKey = std::max(WorstKey, now - KeyAt);
            ++Keys;
            KeyAt = 0;
        } else if (message.message == WM_PAINT && message.hwnd == Window && PaintAt) {
            WorstPaint = std::max(WorstPaint, now - PaintAt);
            ++Paints;
            PaintAt = 0;
        } else if (message.message == WM_TIMER && message.hwnd == Window) {
            ++Ticks;
        }
    }
    std::string Figures() const
    {
        char text[160];
        snprintf(text, sizeof text, " ticks %lu %lu key %lu %lu paint %lu %lu counters %lu %lu",
                 static_cast<unsigned long>(Ticks), static_cast<unsigned long>((GetTickCount() - Start) / 50),
                 static_cast<unsigned long>(WorstKey), static_cast<unsigned long>(Keys),
                 static_cast<unsigned long>(WorstPaint), static_cast<unsigned long>(Paints),
                 static_cast<unsigned long>(CounterChanges), static_cast<unsigned long>(CounterSamples));
        return text;
    }

private:
    HWND Window = nullptr;
    DWORD Start = 0, NextKey = 0, NextPaint = 0, NextCounter = 0, KeyAt = 0, PaintAt = 0;
    DWORD Ticks = 0, Keys = 0, Paints = 0, WorstKey = 0, WorstPaint = 0, CounterChanges = 0, CounterSamples = 0;
    // The counter's text at the start and at each sample.
    std::vector<std::string> Counters;
};

bool StartsWith(const std::string &text, const char *prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The folder of the files moved, from TRANSFER_BENCH_FOLDER (a folder in memory, set by transfer.sh), or else
// the host's own. On this machine's disk, writing back what one kind wrote and giving back the blocks of the file
// it deleted keep the next kind's writes waiting, by turns and by seconds: in memory every kind starts alike.
std::string BenchPath(TestHost &host, const std::string &file)
{
    const char *folder = getenv("TRANSFER_BENCH_FOLDER");
    return folder && *folder ? std::string(folder) + "\\" + file : host.PathOf(file);
}

void PutBenchFile(TestHost &host, const std::string &file, const std::string &bytes)
{
    HANDLE out = CreateFileA(BenchPath(host, file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    for (size_t at = 0; out != INVALID_HANDLE_VALUE && at < bytes.size(); at += written) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 20));
        if (!WriteFile(out, bytes.data() + at, piece, &written, nullptr) || written == 0)
            break;
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
}

void RemoveBenchFile(TestHost &host, const std::string &file)
{
    DeleteFileA(BenchPath(host, file).c_str());
}

// Compared a piece at a time: a 32-bit process has no room for a second copy of a 512 MiB file.
bool SameFile(TestHost &host, const std::string &file, const std::string &expected)
{
    HANDLE arrived = CreateFileA(BenchPath(host, file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (arrived == INVALID_HANDLE_VALUE)
        return false;
    std::string piece(1024 * 1024, '\0');
    size_t at = 0;
    bool same = true;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(arrived, &piece[0], static_cast<DWORD>(piece.size()), &read, nullptr) || read == 0)
            break;
        if (at + read > expected.size() || memcmp(piece.data(), expected.data() + at, read) != 0) {
            same = false;
            break;
        }
        at += read;
    }
    CloseHandle(arrived);
    return same && at == expected.size();
}

// The shares run's files are larger than a 32-bit process can hold twice: a seeded 1 MiB block, each copy of it
// stamped with its own number in its first four bytes, so that a piece lost, doubled or moved is seen.
const size_t BLOCK = 1024 * 1024;
std::string StampedBlock(const std::string &block, uint32_t number)
{
    std::string piece = block;
    memcpy(&piece[0], &number, sizeof number);
    return piece;
}

void PutStampedFile(TestHost &host, const std::string &file, const std::string &block, size_t blocks)
{
    HANDLE out = CreateFileA(BenchPath(host, file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (size_t i = 0; out != INVALID_HANDLE_VALUE && i < blocks; ++i) {
        const std::string piece = StampedBlock(block, static_cast<uint32_t>(i));
        DWORD written = 0;
        if (!WriteFile(out, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) ||
            written != piece.size())
            break;
    }
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
}

bool SameStampedFile(TestHost &host, const std::string &file, const std::string &block, size_t blocks)
{
    HANDLE arrived = CreateFileA(BenchPath(host, file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (arrived == INVALID_HANDLE_VALUE)
        return false;
    std::string piece(BLOCK, '\0');
    bool same = true;
    for (size_t i = 0; same && i < blocks; ++i) {
        DWORD read = 0;
        same = ReadFile(arrived, &piece[0], static_cast<DWORD>(BLOCK), &read, nullptr) && read == BLOCK &&
               piece == StampedBlock(block, static_cast<uint32_t>(i));
    }
    DWORD extra = 0;
    char byte;
    same = same && ReadFile(arrived, &byte, 1, &extra, nullptr) && extra == 0;
    CloseHandle(arrived);
    return same;
}

// Checks an arrival once its clock has stopped and deletes it.
bool ArrivedIntact(TestHost &host, const std::string &file, const std::string &expected)
{
    const bool same = SameFile(host, file, expected);
    RemoveBenchFile(host, file);
    return same;
}

// The host's loop one message at a time, relaying the peer's lines, until condition holds; keeps the longest
// time one message took in worstMs.
bool PumpTimed(PeerLink &peer, const std::function<bool()> &condition, DWORD timeoutMs, DWORD &worstMs,
               UserProbe *user = nullptr)
{
    const DWORD start = GetTickCount();
    DWORD lastCheck = 0;
    for (;;) {
        MSG message;
        bool handled = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (user)
                user->Saw(message);
            const double before = SecondsNow();
            TranslateMessage(&message);
            DispatchMessageA(&message);
            worstMs = std::max(worstMs, static_cast<DWORD>((SecondsNow() - before) * 1000.0));
            handled = true;
            if (GetTickCount() - lastCheck >= 5)
                break;
        }
        if (user)
            user->Act();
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

// Both sides' transfer windows go before the next pass.
void CloseTransferWindows(PeerLink &peer)
{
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
}

INT_PTR CALLBACK FloorDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// The floor of the fixed cost before a download's first byte: the transfer window made from the module's
// resources, given its icons and texts, shown where a download's is and painted once, by this program alone.
void PrintWindowFloor(TestHost &host)
{
    const HINSTANCE module = static_cast<HINSTANCE>(host.Module());
    const HICON icon = LoadIconA(module, MAKEINTRESOURCEA(IDI_TOLVARIS));
    const double start = SecondsNow();
    HWND window = CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_TRANSFER), nullptr, FloorDlgProc, 0);
    if (!window)
        return;
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetWindowTextA(window, "Downloading from Bob");
    SetDlgItemTextA(window, IDC_SPEED, "Connecting...");
    SetDlgItemTextA(window, IDC_BYTES, "0");
    SetDlgItemTextA(window, IDC_FSIZE, "0");
    SetDlgItemTextA(window, IDC_FNAME, "outbox.bin");
    SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SetWindowPos(window, HWND_TOPMOST, 250, 250, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOZORDER);
    UpdateWindow(window);
    const double took = SecondsNow() - start;
    DestroyWindow(window);
    printf("floor %.1f\n", took * 1000.0);
    fflush(stdout);
}

bool ModulePass(TestHost &host, PeerLink &peer, const std::string &data)
{
    PrintWindowFloor(host);
    RemoveBenchFile(host, "inbox.bin");
    peer.Send("offer\tAlice\t" + BenchPath(host, "outbox.bin"));
    if (!peer.PumpUntil([] { return RequestDialog() != nullptr; }))
        return false;
    // A user sees the request drawn before clicking Yes: the first drawing of its font in this process is not the
    // transfer's cost.
    UpdateWindow(RequestDialog());
    peer.PumpUntil([] { return false; }, 100);
    host.Fakes().AnswerFileDialog(BenchPath(host, "inbox.bin"));
    UserProbe user;
    Measure measure(peer);
    user.Begin();
    DWORD gap = 0;
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    // The window the click made, found once: looking through every window of the machine a few hundred times a
    // second would cost this host more than the transfer's own work.
    const std::vector<HWND> windows = TransferWindows();
    const HWND window = windows.empty() ? nullptr : windows.front();
    const Transfer *record = window ? reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA))
                                    : nullptr;
    // When the first bytes were seen written, as often as the loop looks: what comes before is the window's and
    // the handshake's.
    double firstBytes = 0;
    bool done = record && PumpTimed(peer, [&] {
        if (!firstBytes && record->BytesDone > 0)
            firstBytes = SecondsNow();
        return StartsWith(WindowText(window), "Finished downloading.");
    }, 300000, gap, &user);
    measure.Stop();
    char first[32];
    snprintf(first, sizeof first, " first %.1f", (firstBytes ? firstBytes - measure.Start : 0) * 1000.0);
    const std::string figures = user.Figures() + first;
    measure.Print("module", data.size(), done && ArrivedIntact(host, "inbox.bin", data), gap, figures);
    // The sender finishes on its own.
    peer.PumpUntil([&] { return peer.Status().Title == "Finished sending."; }, 10000);
    CloseTransferWindows(peer);
    return done;
}

// The module here sends to the peer's module, which saves into this host's folder.
bool ModuleSendPass(TestHost &host, PeerLink &peer, const std::string &data)
{
    RemoveBenchFile(host, "peer-inbox.bin");
    const std::string target = BenchPath(host, "peer-inbox.bin");
    host.Fakes().AnswerFileDialog(BenchPath(host, "outbox.bin"));
    host.Command(CMD_SEND_FILE, "Bob");
    if (!peer.PumpUntil([&] { return FindTransferWindow("Sending to Bob").Window != nullptr; }))
        return false;
    // The offer reaches the peer through the relay; its request dialog is then answered Yes.
    peer.PumpUntil([] { return false; }, 300);
    UserProbe user;
    Measure measure(peer);
    user.Begin();
    DWORD gap = 0;
    peer.Send("accept\t" + target);
    const HWND window = FindTransferWindow("Sending to Bob").Window;
    const Transfer *record = window ? reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA))
                                    : nullptr;
    double firstBytes = 0;
    auto arrived = [&] {
        if (!firstBytes && record && record->BytesDone > 0)
            firstBytes = SecondsNow();
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        return StartsWith(WindowText(window), "Finished sending.") &&
               GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &attributes) &&
               attributes.nFileSizeLow == data.size();
    };
    bool done = window && PumpTimed(peer, arrived, 300000, gap, &user);
    measure.Stop();
    char first[32];
    snprintf(first, sizeof first, " first %.1f", (firstBytes ? firstBytes - measure.Start : 0) * 1000.0);
    const std::string figures = user.Figures() + first;
    peer.PumpUntil([&] { return peer.Status().Title == "Finished downloading."; }, 10000);
    measure.Print("module-send", data.size(), done && ArrivedIntact(host, "peer-inbox.bin", data), gap, figures);
    CloseTransferWindows(peer);
    return done;
}

bool BarePass(TestHost &host, PeerLink &peer, const std::string &data, size_t sendPiece, size_t receivePiece,
              const char *kind)
{
    RemoveBenchFile(host, "inbox.bin");
    BareReceiver receiver;
    Measure measure(peer);
    peer.Send("bare\t" + std::to_string(receiver.Port()) + "\t" + std::to_string(sendPiece) + "\t" +
              BenchPath(host, "outbox.bin"));
    bool ok = receiver.Receive(
        receivePiece, BenchPath(host, "inbox.bin"), [](void *p) { static_cast<PeerLink *>(p)->Poll(); }, &peer);
    measure.Stop();
    measure.Print(kind, data.size(), ok && ArrivedIntact(host, "inbox.bin", data), 0);
    peer.PumpUntil([&] {
        for (auto &line : peer.Received)
            if (line.compare(0, 4, "bare") == 0)
                return true;
        return false;
    });
    peer.Received.clear();
    return ok;
}

// The module loaded on the real clocks, switched on as Alice.
bool StartAlice(TestHost &host)
{
    if (!LoadWithOptions(host, TRANSFER_TEST_FLAGS))
        return false;
    UseRealClocks(host.Module());
    host.OwnName("Alice");
    host.Connect();
    host.Activate(true);
    return true;
}

// Four downloads and four uploads at once, with four peers at addresses of their own. Every 100 ms each
// transfer's bytes are read; over every second once all eight are moving and before the first has finished,
// each transfer's bytes are set against an even share of its direction's. Prints one line:
//   shares <downloads' least share> <uploads' least share> <windows> <ok|MISMATCH> shortest <ms> starts <ms ...>
// where shortest is the time the quickest transfer took from its first bytes to its last.
int SharesRun(size_t size)
{
    TestHost host;
    if (!StartAlice(host))
        return 4;
    size = size / BLOCK * BLOCK;
    const std::string block = SeededBytes(BLOCK, 90);
    PutStampedFile(host, "outbox.bin", block, size / BLOCK);
    const char *names[] = {"Bob", "Carol", "Dave", "Eve"};
    std::vector<std::unique_ptr<PeerLink>> peers;
    for (int i = 0; i < 4; ++i) {
        peers.emplace_back(new PeerLink(host.Host(), "Alice", names[i]));
        if (!peers.back()->Start("realclock 127.0.0." + std::to_string(i + 2))) {
            fprintf(stderr, "peer %s did not start\n", names[i]);
            return 5;
        }
    }
    auto pollAll = [&] {
        for (auto &peer : peers)
            peer->Poll();
    };
    // The peers are looked at with the condition, at least every 20 ms: the next offer must not wait for the
    // transfers already moving.
    auto pumpUntil = [&](const std::function<bool()> &condition, DWORD timeoutMs) {
        return PumpLooking([&] {
            pollAll();
            return condition();
        }, timeoutMs);
    };
    const DWORD begin = GetTickCount();
    // The downloads: one request at a time, as a second offer is declined while one is open.
    for (int i = 0; i < 4; ++i) {
        peers[i]->Send("offer\tAlice\t" + BenchPath(host, "outbox.bin"));
        if (!pumpUntil([] { return RequestDialog() != nullptr; }, 10000))
            return 6;
        host.Fakes().AnswerFileDialog(BenchPath(host, "in-" + std::string(names[i]) + ".bin"));
        ClickButton(RequestDialog(), IDC_REQUEST_YES);
    }
    // The uploads: the offer goes to the peer through the relay, its Yes right behind it.
    for (int i = 0; i < 4; ++i) {
        host.Fakes().AnswerFileDialog(BenchPath(host, "outbox.bin"));
        host.Command(CMD_SEND_FILE, names[i]);
        peers[i]->Send("accept\t" + BenchPath(host, "out-" + std::string(names[i]) + ".bin"));
    }
    std::vector<const Transfer *> records;
    for (HWND window : TransferWindows())
        records.push_back(reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA)));
    if (records.size() != 8)
        return 7;
    std::vector<std::vector<uint32_t>> samples(8);
    std::vector<DWORD> started(8, 0), firstBytes(8, 0), ended(8, 0);
    DWORD nextSample = GetTickCount();
    auto allEnded = [&] {
        for (const Transfer *record : records)
            if (record->State != XFER_ENDED)
                return false;
        return true;
    };
    pumpUntil([&] {
        const DWORD now = GetTickCount();
        if (now >= nextSample) {
            for (size_t i = 0; i < 8; ++i) {
                samples[i].push_back(records[i]->BytesDone);
                if (!started[i] && (records[i]->State == XFER_SENDING || records[i]->State == XFER_RECEIVING))
                    started[i] = now - begin;
                if (!firstBytes[i] && records[i]->BytesDone > 0)
                    firstBytes[i] = now;
                if (!ended[i] && records[i]->State == XFER_ENDED)
                    ended[i] = now;
            }
            nextSample += 100;
        }
        return allEnded();
    }, 300000);
    // The last to end may have ended after the last sample.
    for (size_t i = 0; i < 8; ++i) {
        if (!ended[i] && records[i]->State == XFER_ENDED)
            ended[i] = GetTickCount();
    }
    // From the sample at which all move to the first at which one has finished.
    size_t first = 0, last = SIZE_MAX;
    for (size_t i = 0; i < 8; ++i) {
        size_t moving = 0, done = samples[i].size();
        while (moving < samples[i].size() && samples[i][moving] == 0)
            ++moving;
        while (done > 0 && samples[i][done - 1] >= size)
            --done;
        first = std::max(first, moving);
        last = std::min(last, done);
    }
    double least[2] = {1e9, 1e9};
    size_t windows = 0;
    for (size_t at = first; at + 10 <= last; ++at, ++windows) {
        for (int direction = 0; direction < 2; ++direction) {
            double moved[4], total = 0;
            int n = 0;
            for (size_t i = 0; i < 8; ++i) {
                if ((records[i]->Sending != 0) != (direction == 1))
                    continue;
                moved[n] = static_cast<double>(samples[i][at + 10] - samples[i][at]);
                total += moved[n++];
            }
            for (int k = 0; k < n && total > 0; ++k)
                least[direction] = std::min(least[direction], moved[k] / (total / n));
        }
    }
    // The peers write the uploads' last bytes after this side has finished sending them.
    pumpUntil([&] {
        for (const char *name : names) {
            WIN32_FILE_ATTRIBUTE_DATA attributes;
            const std::string path = BenchPath(host, "out-" + std::string(name) + ".bin");
            if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes) ||
                attributes.nFileSizeLow != size)
                return false;
        }
        return true;
    }, 10000);
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        ok = ok && SameStampedFile(host, "in-" + std::string(names[i]) + ".bin", block, size / BLOCK);
        ok = ok && SameStampedFile(host, "out-" + std::string(names[i]) + ".bin", block, size / BLOCK);
    }
    for (const char *name : names) {
        RemoveBenchFile(host, "in-" + std::string(name) + ".bin");
        RemoveBenchFile(host, "out-" + std::string(name) + ".bin");
    }
    DWORD shortest = MAXDWORD;
    for (size_t i = 0; i < 8; ++i)
        shortest = std::min(shortest, firstBytes[i] && ended[i] ? ended[i] - firstBytes[i] : 0);
    printf("shares %.2f %.2f %zu %s shortest %lu starts", windows ? least[0] : 0.0, windows ? least[1] : 0.0,
           windows, ok ? "ok" : "MISMATCH", static_cast<unsigned long>(shortest));
    for (size_t i = 0; i < 8; ++i)
        printf(" %s%lu", records[i]->Sending ? "up:" : "down:", static_cast<unsigned long>(started[i]));
    printf("\n");
    fflush(stdout);
    for (HWND window : TransferWindows())
        DestroyWindow(window);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "shares") {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        int status = SharesRun(static_cast<size_t>(atol(argv[2])));
        WSACleanup();
        return status;
    }
    const size_t size = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 64u * 1024 * 1024;
    const uint32_t pass = argc > 2 ? static_cast<uint32_t>(atol(argv[2])) : 1;
    ServerPid = argc > 3 ? atoi(argv[3]) : 0;
    // The old pieces move some 4 MiB/s: above 64 MiB a pass of them would take minutes.
    const bool oldPieces = size <= 64u * 1024 * 1024;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    int status = 0;
    {
        TestHost host;
        if (!StartAlice(host))
            return 4;
        const std::string data = SeededBytes(size, pass);
        PutBenchFile(host, "outbox.bin", data);

        PeerLink peer(host.Host(), "Alice", "Bob");
        if (!peer.Start("realclock")) {
            fprintf(stderr, "the peer program did not start\n");
            return 5;
        }
        const std::function<bool()> kinds[] = {
            [&] { return ModulePass(host, peer, data); },
            [&] { return BarePass(host, peer, data, 1048576, 1048576, "bare-1MiB"); },
            [&] { return ModuleSendPass(host, peer, data); },
            [&] { return BarePass(host, peer, data, 65536, 65536, "bare-64KiB"); },
            [&] { return BarePass(host, peer, data, 498, 4096, "bare-498/4096"); },
        };
        const size_t count = sizeof kinds / sizeof kinds[0] - (oldPieces ? 0 : 1);
        for (size_t i = 0; i < count; ++i) {
            if (!kinds[(i + pass) % count]())
                status = 1;
        }
    }
    WSACleanup();
    return status;
}
