// A transfer steps aside while the user's input, painting or timers wait, and goes on after them: told by the
// harness's queue status, and with real input clicking Cancel in the middle of a fast download.
#include "TransferFixture.h"
#include "harness/ImportPatch.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

namespace {

const Transfer *RecordOf(HWND window)
{
    return reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

class StepAsideTest : public TransferTest {
protected:
    // An offer from Bob accepted into in.bin (or path), the test's sender connected and the size handshake done.
    bool Receiving(LoopbackSocket &sender, uint32_t size, const std::string &path = "")
    {
        uint16_t port =
            AcceptOfferInModule("Bob", sender.Bind(false), "data.bin", path.empty() ? host.PathOf("in.bin") : path);
        if (!port || !sender.Connect(port) || !sender.SendAll(WireNumber(size)))
            return false;
        return sender.Receive(4) == WireNumber(0);
    }
    // Start() and Receiving() together: the download's record, or null.
    const Transfer *StartDownload(LoopbackSocket &sender, uint32_t size)
    {
        Start();
        return Receiving(sender, size) ? RecordOf(Window()) : nullptr;
    }
    // A download of data whose first 200,000 bytes have come while the queue shows waiting: the record, or null.
    const Transfer *RestingDownload(LoopbackSocket &sender, const std::string &data, UINT waiting)
    {
        const Transfer *record = StartDownload(sender, static_cast<uint32_t>(data.size()));
        host.Fakes().QueueStatus = waiting;
        if (!record || !sender.SendAll(data.substr(0, 200000)))
            return nullptr;
        host.PumpFor(200);
        return record;
    }
    HWND Window() { return TransferWindows().empty() ? nullptr : TransferWindows()[0]; }
};

// A flood as fast as loopback goes, from a thread with a blocking socket of its own. It ends when the module's
// end of the connection goes, or at the latest 20 s after a send stops moving.
class Flood {
public:
    Flood(SOCKET socket, uint32_t seed) : Socket(socket)
    {
        u_long off = 0;
        ioctlsocket(Socket, FIONBIO, &off);
        const DWORD limit = 20000;
        setsockopt(Socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&limit), sizeof limit);
        Sending = std::thread([this, seed] {
            const std::string block = SeededBytes(1024 * 1024, seed);
            while (!Stopped && send(Socket, block.data(), static_cast<int>(block.size()), 0) > 0) {
            }
        });
    }
    ~Flood() { Stop(); }
    void Stop()
    {
        Stopped = true;
        if (Sending.joinable())
            Sending.join();
    }

private:
    SOCKET Socket;
    std::atomic<bool> Stopped{false};
    std::thread Sending;
};

TEST_F(StepAsideTest, ADownloadRestsWhileTheUserWaitsAndReadsOnAfterItsWake)
{
    const std::string data = SeededBytes(300000, 80);
    LoopbackSocket sender;
    const Transfer *record = RestingDownload(sender, data, QS_KEY);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->BytesDone, 0u);
    EXPECT_NE(host.Clock().Find(Window(), WAKE_TIMER), nullptr);

    // The user is done: the wake reads what waited.
    host.Fakes().QueueStatus = 0;
    host.Advance(100);
    host.PumpFor(100);
    EXPECT_EQ(record->BytesDone, 200000u);

    // The sender closes early while the download rests: its close notice comes once, and the download stops
    // after its wake, with every byte sent kept.
    host.Fakes().QueueStatus = QS_PAINT;
    ASSERT_TRUE(sender.SendAll(data.substr(200000, 50000)));
    sender.Close();
    host.PumpFor(200);
    EXPECT_EQ(record->BytesDone, 200000u);
    EXPECT_TRUE(host.MessageBoxes().empty());
    host.Fakes().QueueStatus = 0;
    host.Advance(100);
    ASSERT_TRUE(host.PumpUntil([&] { return !host.MessageBoxes().empty(); }));
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Bob has stopped the transfer.");
    EXPECT_TRUE(host.ReadFile("in.bin") == data.substr(0, 250000));
}

// The wake follows the user's own message out of the queue: a real timer of the host's thread, with the module's
// WAKE_TIMER never firing (the harness's clock stands still).
TEST_F(StepAsideTest, ADownloadGoesOnOnceTheUsersMessageHasBeenHandledAndNotWhileMoreWaits)
{
    const std::string data = SeededBytes(300000, 83);
    LoopbackSocket sender;
    const Transfer *record = RestingDownload(sender, data, QS_TIMER);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Resting);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);

    // The timer's message has come out, but the queue still shows something waiting: the download rests on.
    host.PumpFor(150);
    EXPECT_TRUE(record->Resting);
    EXPECT_EQ(record->BytesDone, 0u);

    // Nothing waits any more: the next of the timer's messages brings the download back.
    host.Fakes().QueueStatus = 0;
    EXPECT_TRUE(host.PumpUntil([&] { return record->BytesDone == 200000u; }, 2000));
    KillTimer(nullptr, timer);
    EXPECT_FALSE(record->Resting);
}

HHOOK WINAPI RefusedHook(int, HOOKPROC, HINSTANCE, DWORD)
{
    return nullptr;
}

// A thread that cannot be watched leaves the window's timer as the only wake: then it is the shortest there is,
// not the slow fallback it is beside the watch.
TEST_F(StepAsideTest, ADownloadThatCannotWatchTheQueueComesBackOnTheShortestTimer)
{
    const std::string data = SeededBytes(300000, 85);
    LoopbackSocket sender;
    const Transfer *record = StartDownload(sender, static_cast<uint32_t>(data.size()));
    ASSERT_NE(record, nullptr);
    ASSERT_GT(PatchImport(host.Module(), "user32.dll", "SetWindowsHookExA", reinterpret_cast<void *>(RefusedHook)),
              0);
    host.Fakes().QueueStatus = QS_KEY;
    ASSERT_TRUE(sender.SendAll(data.substr(0, 200000)));
    host.PumpFor(200);
    ASSERT_TRUE(record->Resting);

    host.Fakes().QueueStatus = 0;
    host.Advance(10);
    host.PumpFor(100);
    EXPECT_EQ(record->BytesDone, 200000u);
}

// A repaint coming out of the host thread's queue is the user's as much as a key or a timer: the download that
// rested reads on right after it (the window's own wake never fires: the harness's clock stands still).
TEST_F(StepAsideTest, ARepaintOfTheHostsThreadEndsARest)
{
    const std::string data = SeededBytes(300000, 86);
    LoopbackSocket sender;
    const Transfer *record = RestingDownload(sender, data, QS_PAINT);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Resting);
    host.Fakes().QueueStatus = 0;
    host.PumpFor(150);
    ASSERT_TRUE(record->Resting) << "something other than a repaint ended the rest";

    HWND painted = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(painted, nullptr);
    InvalidateRect(painted, nullptr, TRUE);
    EXPECT_TRUE(host.PumpUntil([&] { return record->BytesDone == 200000u; }, 2000));
    DestroyWindow(painted);
    EXPECT_FALSE(record->Resting);
}

// recv as the module finds it for one socket: always a whole piece, as from a peer far ahead of the reader.
SOCKET FedSocket = INVALID_SOCKET;
int WINAPI FullPieceRecv(SOCKET s, char *buffer, int length, int flags)
{
    if (s != FedSocket)
        return recv(s, buffer, length, flags);
    memset(buffer, 0, static_cast<size_t>(length));
    return length;
}

struct QuietCase {
    const char *Name;
    uint64_t AfterMs; // from the pass that last looked at the queue and found nothing
    bool ReadsOn;
};

class QuietLook : public StepAsideTest, public ::testing::WithParamInterface<QuietCase> {};

// A look at the queue that found nothing holds for the next passes only within 3 ms: the user's key that waits
// when more time has passed makes the next pass rest.
TEST_P(QuietLook, HoldsOnlyWithinItsBound)
{
    LoopbackSocket sender;
    const Transfer *record = StartDownload(sender, 64u * 1024 * 1024);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "recv", reinterpret_cast<void *>(FullPieceRecv)), 0);
    FedSocket = record->Socket;
    const uint32_t piece = 4 * 1024 * 1024;
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_READ, 0));
    ASSERT_EQ(record->BytesDone, piece);

    host.Fakes().QueueStatus = QS_KEY;
    host.Advance(GetParam().AfterMs);
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_READ, 0));
    FedSocket = INVALID_SOCKET;
    EXPECT_EQ(record->BytesDone, GetParam().ReadsOn ? 2 * piece : piece);
    EXPECT_EQ(record->Resting, !GetParam().ReadsOn);
}

INSTANTIATE_TEST_SUITE_P(Passes, QuietLook,
                         ::testing::Values(QuietCase{"WithinTheBound", 2, true}, QuietCase{"AtTheBound", 3, false}),
                         [](const ::testing::TestParamInfo<QuietCase> &info) { return std::string(info.param.Name); });

struct ShareCase {
    const char *Name;
    int OtherUploads;
    bool Download;
    uint32_t Share;
};

class SendShare : public StepAsideTest, public ::testing::WithParamInterface<ShareCase> {};

// A send pass moves one 4 MiB piece, as a receive pass does, whether its upload is the only transfer moving data
// or others move too, whichever way. A pass ends on the first send that reaches its share, so it may pass the
// share by less than one 4 MiB send buffer, and never takes the whole file in one pass.
TEST_P(SendShare, IsWholeOnlyForTheOneTransferMoving)
{
    const ShareCase &test = GetParam();
    Start();
    LoopbackSocket sender;
    if (test.Download) {
        ASSERT_TRUE(Receiving(sender, 64u * 1024 * 1024));
    }
    const char *players[] = {"Cat", "Dan", "Eve"};
    LoopbackSocket listeners[3], connections[3];
    const Transfer *uploads[3] = {};
    for (int i = 0; i <= test.OtherUploads; ++i) {
        uploads[i] = Uploading(players[i], std::string("out") + players[i] + ".bin",
                               SeededBytes(24 * 1024 * 1024, 90 + i), listeners[i], connections[i]);
        ASSERT_NE(uploads[i], nullptr) << players[i];
    }
    TakeSends(host.Module(), uploads[0]->Socket);
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(uploads[0]->Socket), WSAMAKESELECTREPLY(FD_WRITE, 0));
    const size_t moved = TakenBytes(uploads[0]->Socket);
    EXPECT_GE(moved, test.Share);
    EXPECT_LT(moved, test.Share + 4u * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, SendShare,
    ::testing::Values(ShareCase{"Alone", 0, false, 4u * 1024 * 1024},
                      ShareCase{"BesideADownload", 0, true, 4u * 1024 * 1024},
                      ShareCase{"BesideAnotherUpload", 1, false, 4u * 1024 * 1024},
                      ShareCase{"BesideTwoUploadsAndADownload", 2, true, 4u * 1024 * 1024}),
    [](const ::testing::TestParamInfo<ShareCase> &info) { return std::string(info.param.Name); });

TEST_F(StepAsideTest, ASendRestsWhileTheUserWaitsAndSendsOnAfterItsWake)
{
    Start();
    const std::string data = SeededBytes(3 * 1024 * 1024, 81);
    host.PutFile("out.bin", data);
    LoopbackSocket listener;
    const uint16_t port = listener.Bind(true);
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("out.bin")), 0);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    LoopbackSocket connection = listener.Accept();
    ASSERT_EQ(connection.Receive(4), WireNumber(static_cast<uint32_t>(data.size())));

    host.Fakes().QueueStatus = QS_TIMER;
    ASSERT_TRUE(connection.SendAll(WireNumber(0)));
    EXPECT_EQ(connection.Receive(1, 300), "");
    const Transfer *record = RecordOf(Window());
    EXPECT_EQ(record->BytesDone, 0u);

    host.Fakes().QueueStatus = 0;
    host.Advance(100);
    std::string bytes;
    EXPECT_TRUE(connection.ReceiveToEnd(bytes));
    EXPECT_TRUE(bytes == data);
    EXPECT_TRUE(host.PumpUntil([&] { return FindTransferWindow("Finished sending.").Window != nullptr; }));
}

// Every receive that leaves data behind makes Wine post another read notice: a download that read on within one
// notice would pile up notices that find nothing, and the user's messages would wait behind all of them.
TEST_F(StepAsideTest, AFastDownloadKeepsAtMostOneReadNoticeQueued)
{
    LoopbackSocket sender;
    const Transfer *record = StartDownload(sender, 0xFFFFFFFF);
    ASSERT_NE(record, nullptr);
    Flood flood(sender.Get(), 84);
    const bool moved = PumpLooking([&] { return record->BytesDone > 48u * 1024 * 1024; }, 20000);

    // What waits in the queue for the download's socket now, taken out and counted.
    size_t queued = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, SOCKET_NOTIFY, SOCKET_NOTIFY, PM_REMOVE))
        queued += static_cast<SOCKET>(message.wParam) == record->Socket;
    // The window goes with the module's socket, which ends the flood.
    DestroyWindow(Window());
    flood.Stop();
    ASSERT_TRUE(moved);
    EXPECT_LE(queued, 1u);
}

TEST_F(StepAsideTest, CancelClickedWithRealInputStopsAFastDownloadWithinHalfASecond)
{
    Start();
    UseRealClocks(host.Module());
    LoopbackSocket sender;
    ASSERT_TRUE(Receiving(sender, 0xFFFFFFFF));
    HWND window = Window();
    const Transfer *record = RecordOf(window);
    Flood flood(sender.Get(), 82);
    ASSERT_TRUE(PumpLooking([&] { return record->BytesDone > 64u * 1024 * 1024; }, 20000));
    ASSERT_EQ(record->State, uint32_t(XFER_RECEIVING));

    HWND cancel = GetDlgItem(window, IDC_CANCEL_TRANSFER);
    RECT at;
    GetWindowRect(cancel, &at);
    const POINT middle = {(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    ASSERT_EQ(WindowFromPoint(middle), cancel) << "something covers the Cancel button";
    // The confirmation box is the harness's: answered OK at once.
    INPUT input[3] = {};
    for (INPUT &one : input)
        one.type = INPUT_MOUSE;
    input[0].mi.dx = middle.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input[0].mi.dy = middle.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    const DWORD clicked = GetTickCount();
    ASSERT_EQ(SendInput(3, input, sizeof input[0]), 3u);
    const bool gone = PumpLooking([&] { return !IsWindow(window); }, 5000);
    const DWORD took = GetTickCount() - clicked;
    flood.Stop();
    printf("Cancel took effect %lu ms after the click\n", static_cast<unsigned long>(took));
    ASSERT_TRUE(gone);
    EXPECT_LT(took, 500u);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "This will cancel the transfer.  Continue?");
}

// A window of the host that invalidates itself on every paint, as an animated view does: while it paints, the
// thread's queue shows a paint waiting at every look, and the timers behind it never come out. It holds the
// keyboard focus and notes when a key press reaches it.
class Painter {
public:
    Painter()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "TolvarisTestPainter";
        RegisterClassA(&windowClass);
        Window = CreateWindowExA(0, windowClass.lpszClassName, "painter", WS_POPUP | WS_VISIBLE, 600, 0, 160, 90,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetForegroundWindow(Window);
        SetFocus(Window);
    }
    ~Painter() { DestroyWindow(Window); }
    void Paint(bool on)
    {
        On = on;
        if (on)
            InvalidateRect(Window, nullptr, FALSE);
    }
    HWND Window = nullptr;
    bool On = false;
    unsigned Paints = 0;
    DWORD KeyAt = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto self = reinterpret_cast<Painter *>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && message == WM_PAINT) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT all;
            GetClientRect(window, &all);
            FillRect(dc, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(1 + (self->Paints & 1) * 4)));
            EndPaint(window, &paint);
            ++self->Paints;
            if (self->On)
                InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        if (self && message == WM_KEYDOWN && !self->KeyAt)
            self->KeyAt = GetTickCount();
        return DefWindowProcA(window, message, wParam, lParam);
    }
};

// A file in memory where there is a folder for it (some gigabytes pass), else in the host's folder; gone with it.
class BigFile {
public:
    BigFile(TestHost &host, const char *name)
    {
        const bool inMemory = GetFileAttributesA("Z:\\dev\\shm") != INVALID_FILE_ATTRIBUTES;
        Path = inMemory ? "Z:\\dev\\shm\\tolvaris-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(GetTickCount()) + "-" + name
                        : host.PathOf(name);
    }
    ~BigFile() { DeleteFileA(Path.c_str()); }
    // Makes it size bytes long without writing them: the system keeps it sparse.
    bool Make(uint32_t size) const
    {
        HANDLE file = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER at;
        at.QuadPart = size;
        const bool made = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                          SetEndOfFile(file);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return made;
    }
    std::string Path;
};

// Reads and drops whatever comes, from a thread with a blocking socket of its own, until the connection ends.
class Sink {
public:
    explicit Sink(SOCKET socket) : Socket(socket)
    {
        u_long off = 0;
        ioctlsocket(Socket, FIONBIO, &off);
        const DWORD limit = 20000;
        setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limit), sizeof limit);
        Reading = std::thread([this] {
            std::string piece(4 * 1024 * 1024, '\0');
            while (recv(Socket, &piece[0], static_cast<int>(piece.size()), 0) > 0) {
            }
        });
    }
    ~Sink()
    {
        if (Reading.joinable())
            Reading.join();
    }

private:
    SOCKET Socket;
    std::thread Reading;
};

// Periods with and without a window that paints all the time, by turns, while a transfer moves as fast as it
// can: the bytes it moved and the time in each kind of period, and, in each painting period, a key pressed.
// A period ends after PERIOD_MS or PERIOD_BYTES, whichever comes first, so that a fast machine's transfer of a
// little under 4 GiB goes on throughout.
const int PERIODS = 6;
const DWORD PERIOD_MS = 250;
const uint32_t PERIOD_BYTES = 512u * 1024 * 1024;
struct BesidePainting {
    double Moved[2] = {}, Took[2] = {};
    unsigned Paints = 0, Keys = 0;
    DWORD WorstKey = 0;
    double Alone() const { return Moved[0] / Took[0]; }
    double Beside() const { return Moved[1] / Took[1]; }
};

BesidePainting MeasureBesidePainting(const Transfer *record, Painter &painter)
{
    BesidePainting figures;
    for (int round = 0; round < PERIODS; ++round) {
        const bool painting = round % 2 == 1;
        painter.Paint(painting);
        const unsigned paintsBefore = painter.Paints;
        const uint32_t before = record->BytesDone;
        const DWORD start = GetTickCount();
        DWORD pressed = 0;
        PumpLooking([&] {
            const DWORD now = GetTickCount();
            if (painting && !pressed && now - start >= 20) {
                INPUT key[2] = {};
                key[0].type = key[1].type = INPUT_KEYBOARD;
                key[0].ki.wVk = key[1].ki.wVk = 'A';
                key[1].ki.dwFlags = KEYEVENTF_KEYUP;
                painter.KeyAt = 0;
                pressed = now;
                SendInput(2, key, sizeof key[0]);
            }
            const bool over = now - start >= PERIOD_MS || record->BytesDone - before >= PERIOD_BYTES;
            return over && (!painting || (pressed && (painter.KeyAt || now - pressed >= 2000)));
        }, 5000);
        figures.Moved[painting] += record->BytesDone - before;
        figures.Took[painting] += GetTickCount() - start;
        if (painting) {
            figures.Paints += painter.Paints - paintsBefore;
            figures.Keys += painter.KeyAt != 0;
            figures.WorstKey = std::max(figures.WorstKey, painter.KeyAt ? painter.KeyAt - pressed : 2000);
        }
    }
    painter.Paint(false);
    // A transfer that ended meanwhile would have measured nothing.
    EXPECT_NE(record->State, uint32_t(XFER_ENDED));
    printf("without the painting window %.0f MiB/s, beside it %.0f MiB/s (%.2f) over %u paints; longest key "
           "press %lu ms\n", figures.Alone() * 1000 / 1048576, figures.Beside() * 1000 / 1048576,
           figures.Beside() / figures.Alone(), figures.Paints, static_cast<unsigned long>(figures.WorstKey));
    return figures;
}

// Beside a window that paints all the time a transfer moves at least half as fast as without it, in the same run,
// and a key pressed meanwhile is still handled; the window painted again and again in each of its periods.
void ExpectMovingBesidePainting(const BesidePainting &figures)
{
    EXPECT_GE(figures.Paints, 3u * (PERIODS / 2));
    EXPECT_GE(figures.Beside(), figures.Alone() / 2);
    EXPECT_EQ(figures.Keys, unsigned(PERIODS / 2));
    EXPECT_LT(figures.WorstKey, 1000u);
}

TEST_F(StepAsideTest, ADownloadMovesBesideAWindowThatPaintsAllTheTime)
{
    Start();
    UseRealClocks(host.Module());
    BigFile in(host, "in.bin");
    LoopbackSocket sender;
    ASSERT_TRUE(Receiving(sender, 0xFFFFFFFF, in.Path));
    HWND window = Window();
    const Transfer *record = RecordOf(window);
    Painter painter;
    ASSERT_EQ(GetFocus(), painter.Window);
    Flood flood(sender.Get(), 86);
    const bool moving = PumpLooking([&] { return record->BytesDone > 16u * 1024 * 1024; }, 20000);
    BesidePainting figures;
    if (moving)
        figures = MeasureBesidePainting(record, painter);
    DestroyWindow(window);
    flood.Stop();
    ASSERT_TRUE(moving);
    ExpectMovingBesidePainting(figures);
}

TEST_F(StepAsideTest, ASendMovesBesideAWindowThatPaintsAllTheTime)
{
    Start();
    UseRealClocks(host.Module());
    BigFile out(host, "out.bin");
    ASSERT_TRUE(out.Make(0xFFFF0000u));
    LoopbackSocket listener;
    const uint16_t port = listener.Bind(true);
    ASSERT_NE(OfferFromModule("Bob", out.Path), 0);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    LoopbackSocket connection = listener.Accept();
    ASSERT_EQ(connection.Receive(4), WireNumber(0xFFFF0000u));
    ASSERT_TRUE(connection.SendAll(WireNumber(0)));
    HWND window = Window();
    const Transfer *record = RecordOf(window);
    Painter painter;
    ASSERT_EQ(GetFocus(), painter.Window);
    BesidePainting figures;
    bool moving = false;
    {
        Sink sink(connection.Get());
        moving = PumpLooking([&] { return record->BytesDone > 16u * 1024 * 1024; }, 20000);
        if (moving)
            figures = MeasureBesidePainting(record, painter);
        // The window goes with the module's socket, which ends the sink's reads.
        DestroyWindow(window);
    }
    ASSERT_TRUE(moving);
    ExpectMovingBesidePainting(figures);
}

} // namespace
