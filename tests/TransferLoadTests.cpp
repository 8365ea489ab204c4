// The module against peers that move bytes their own way (single 498-byte sends, 4096-byte reads, a flood as
// fast as loopback goes) and against a storm of connections reset before they are accepted. The peers run on
// threads of their own with blocking sockets, so that they press the module while its thread pumps.
#include "BuddyListFixture.h"
#include "TransferFixture.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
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

// No wait of the peers' threads lasts for ever: a transfer that is never accepted, or a module that stops
// reading, fails the test instead of hanging it.
const DWORD PEER_WAIT_MS = 20000;

// A blocking socket bound to 127.0.0.1 at an ephemeral port, whose sends and receives give up after
// PEER_WAIT_MS.
SOCKET BoundSocket(uint16_t *port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const DWORD wait = PEER_WAIT_MS;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait), sizeof wait);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&wait), sizeof wait);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = LOOPBACK;
    bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local);
    int length = sizeof local;
    getsockname(s, reinterpret_cast<sockaddr *>(&local), &length);
    *port = ntohs(local.sin_port);
    return s;
}

bool SendInPieces(SOCKET s, const char *bytes, size_t count, size_t piece)
{
    for (size_t at = 0; at < count;) {
        int sent = send(s, bytes + at, static_cast<int>(std::min(piece, count - at)), 0);
        if (sent <= 0)
            return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveExactly(SOCKET s, char *bytes, size_t count)
{
    for (size_t at = 0; at < count;) {
        int got = recv(s, bytes + at, static_cast<int>(count - at), 0);
        if (got <= 0)
            return false;
        at += static_cast<size_t>(got);
    }
    return true;
}

// A sender as an older module is one: the size, then the file from the offset in single 498-byte sends.
class OldStyleSender {
public:
    OldStyleSender() { Socket = BoundSocket(&Port); }
    ~OldStyleSender()
    {
        if (Thread.joinable())
            Thread.join();
    }
    uint16_t Port = 0;
    // Sends data from the offset asked; with repeat above 1, a fresh transfer of data that many times over.
    void Start(uint16_t listenPort, const std::string &data, uint32_t announced, size_t piece = 498,
               size_t repeat = 1)
    {
        Thread = std::thread([this, listenPort, &data, announced, piece, repeat] {
            char size[4], offset[4];
            for (int i = 0; i < 4; ++i)
                size[i] = static_cast<char>(announced >> (8 * i));
            if (ConnectWithin(Socket, listenPort, PEER_WAIT_MS) == CONNECTED && SendInPieces(Socket, size, 4, 4) &&
                ReceiveExactly(Socket, offset, 4)) {
                Offset = WireNumberAt(std::string(offset, 4));
                if (Offset <= data.size())
                    Sent = SendInPieces(Socket, data.data() + Offset, data.size() - Offset, piece);
                for (size_t i = 1; Sent && i < repeat; ++i)
                    Sent = SendInPieces(Socket, data.data(), data.size(), piece);
            }
            closesocket(Socket);
            Done = true;
        });
    }
    std::atomic<bool> Done{false};
    bool Sent = false;
    uint32_t Offset = 0xFFFFFFFF;

private:
    SOCKET Socket;
    std::thread Thread;
};

// A receiver as an older module is one: the size, its offset back, then reads of 4096 bytes to the end.
class OldStyleReceiver {
public:
    OldStyleReceiver()
    {
        Listener = BoundSocket(&Port);
        listen(Listener, 1);
    }
    ~OldStyleReceiver()
    {
        if (Thread.joinable())
            Thread.join();
        closesocket(Listener);
    }
    uint16_t Port = 0;
    void Start(uint32_t offset)
    {
        Thread = std::thread([this, offset] {
            // The module connects within the wait, or the test has failed already.
            fd_set waiting;
            FD_ZERO(&waiting);
            FD_SET(Listener, &waiting);
            timeval wait = {PEER_WAIT_MS / 1000, 0};
            SOCKET s = select(0, &waiting, nullptr, nullptr, &wait) > 0 ? accept(Listener, nullptr, nullptr)
                                                                       : INVALID_SOCKET;
            if (s != INVALID_SOCKET) {
                const DWORD limit = PEER_WAIT_MS;
                setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limit), sizeof limit);
                setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&limit), sizeof limit);
            }
            char size[4];
            if (s != INVALID_SOCKET && ReceiveExactly(s, size, 4)) {
                Size = WireNumberAt(std::string(size, 4));
                std::string answer = WireNumber(offset);
                char piece[4096];
                int got;
                if (SendInPieces(s, answer.data(), 4, 4)) {
                    while ((got = recv(s, piece, sizeof piece, 0)) > 0)
                        Bytes.append(piece, static_cast<size_t>(got));
                    Closed = got == 0;
                }
            }
            if (s != INVALID_SOCKET)
                closesocket(s);
            Done = true;
        });
    }
    std::atomic<bool> Done{false};
    bool Closed = false;
    uint32_t Size = 0;
    std::string Bytes;

private:
    SOCKET Listener;
    std::thread Thread;
};

using LoadTest = TransferTest;

struct MixCase {
    const char *Name;
    size_t Existing; // receiving: bytes of a partial copy whose last 5000 are damaged; sending: the offset asked
};

class OldStyleReceiverTest : public LoadTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(OldStyleReceiverTest, GatheredSendsReachAReceiverThatReads4096BytesWhole)
{
    Start();
    const std::string data = SeededBytes(3 * 1024 * 1024 + 321, 31);
    host.PutFile("out.bin", data);
    OldStyleReceiver receiver;
    const uint32_t offset = static_cast<uint32_t>(GetParam().Existing);
    receiver.Start(offset);
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("out.bin")), 0);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(receiver.Port));
    ASSERT_TRUE(host.PumpUntil([&] { return receiver.Done && FindTransferWindow("Finished sending.").Window; },
                               30000));
    EXPECT_EQ(receiver.Size, data.size());
    EXPECT_TRUE(receiver.Closed);
    EXPECT_EQ(receiver.Bytes.size(), data.size() - offset);
    EXPECT_TRUE(receiver.Bytes == data.substr(offset));
    EXPECT_EQ(FindTransferWindow("Finished sending.").Bytes, std::to_string(data.size()));
    EXPECT_TRUE(host.MessageBoxes().empty());
}

const MixCase SENDING_CASES[] = {{"Fresh", 0}, {"Resumed", 1234567}};
INSTANTIATE_TEST_SUITE_P(Transfers, OldStyleReceiverTest, ::testing::ValuesIn(SENDING_CASES),
                         [](const ::testing::TestParamInfo<MixCase> &info) { return info.param.Name; });

class OldStyleSenderTest : public LoadTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(OldStyleSenderTest, SinglePieceSendsArriveWholeInTheNewReceiver)
{
    Start();
    const std::string data = SeededBytes(3 * 1024 * 1024 + 777, 32);
    const size_t existing = GetParam().Existing;
    if (existing)
        host.PutFile("in.bin", data.substr(0, existing - 5000) + SeededBytes(5000, 33));
    OldStyleSender sender;
    uint16_t listenPort = AcceptOfferInModule("Bob", sender.Port, "data.bin", host.PathOf("in.bin"),
                                              existing ? IDC_EXISTING_RESUME : 0);
    ASSERT_NE(listenPort, 0);
    sender.Start(listenPort, data, static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(host.PumpUntil([&] { return sender.Done && FindTransferWindow("Finished downloading.").Window; },
                               30000));
    EXPECT_TRUE(sender.Sent);
    EXPECT_EQ(sender.Offset, existing ? existing - 5000 : 0);
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
    EXPECT_EQ(FindTransferWindow("Finished downloading.").Bytes, std::to_string(data.size()));
    EXPECT_EQ(FindTransferWindow("Finished downloading.").Progress, 100);
    host.PumpFor(100);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

const MixCase RECEIVING_CASES[] = {{"Fresh", 0}, {"ResumedOverADamagedEnd", 2 * 1024 * 1024 + 5}};
INSTANTIATE_TEST_SUITE_P(Transfers, OldStyleSenderTest, ::testing::ValuesIn(RECEIVING_CASES),
                         [](const ::testing::TestParamInfo<MixCase> &info) { return info.param.Name; });

// Handles the thread's messages one at a time until condition holds or the time runs out, and keeps the
// longest time one message took: how long the host's loop could not answer anything else.
bool PumpTimed(const std::function<bool()> &condition, DWORD timeoutMs, DWORD &worstMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        const DWORD before = GetTickCount();
        TranslateMessage(&message);
        DispatchMessageA(&message);
        worstMs = std::max(worstMs, GetTickCount() - before);
    }
    return true;
}

TEST_F(LoadTest, FloodOf256MiBNeverHoldsTheHostsLoop)
{
    Start();
    OldStyleSender sender;
    uint16_t listenPort = AcceptOfferInModule("Bob", sender.Port, "data.bin", host.PathOf("in.bin"));
    ASSERT_NE(listenPort, 0);
    const size_t flood = 256u * 1024 * 1024;
    // The peer announces the largest size there is and sends as fast as loopback takes it.
    const std::string block = SeededBytes(1024 * 1024, 34);
    const Transfer *record = RecordOf(FindTransferWindow("Downloading from Bob").Window);
    sender.Start(listenPort, block, 0xFFFFFFFF, 65536, flood / block.size());
    DWORD worst = 0;
    const DWORD start = GetTickCount();
    const bool arrived = PumpTimed([&] { return sender.Done && record->State == XFER_ENDED; }, 50000, worst);
    printf("256 MiB in %lu ms; the host's loop waited at most %lu ms for one message\n",
           static_cast<unsigned long>(GetTickCount() - start), static_cast<unsigned long>(worst));
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(sender.Sent);
    // A hang, not a figure: a loop held for a whole second is the fault.
    EXPECT_LT(worst, 1000u);
    EXPECT_EQ(record->BytesDone, flood);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Bob has stopped the transfer.");
    EXPECT_EQ(FindTransferWindow("Transfer Stopped").Bytes, std::to_string(flood));
}

// The module's open "Error" boxes, counted by a thread timer that also runs inside their loops, and closed
// after a moment as a user would; all at once as soon as two are open, so that a test that found the fault
// ends instead of nesting boxes further.
class ErrorBoxWatch {
public:
    ErrorBoxWatch()
    {
        Active = this;
        Timer = SetTimer(nullptr, 0, 20, Tick);
    }
    ~ErrorBoxWatch()
    {
        KillTimer(nullptr, Timer);
        Active = nullptr;
    }
    std::atomic<size_t> MostOpen{0};
    size_t Seen = 0;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ErrorBoxWatch *watch = Active;
        if (!watch)
            return;
        std::vector<HWND> open;
        for (HWND box : TopLevelWindows("#32770", "Error")) {
            if (IsWindowVisible(box))
                open.push_back(box);
        }
        watch->MostOpen = std::max(watch->MostOpen.load(), open.size());
        for (HWND box : open) {
            if (watch->MostOpen < 2 && std::find(watch->Known.begin(), watch->Known.end(), box) == watch->Known.end()) {
                watch->Known.push_back(box);
                ++watch->Seen;
            } else {
                ClickButton(box, IDOK);
            }
        }
    }
    static ErrorBoxWatch *Active;
    UINT_PTR Timer = 0;
    std::vector<HWND> Known;
};
ErrorBoxWatch *ErrorBoxWatch::Active;

TEST_F(LoadTest, StormOfConnectionsResetBeforeAcceptLeavesAtMostOneBoxAndTransfersStillWork)
{
    host.UseRealMessageBoxes();
    Start();
    const volatile uint16_t *modulePort = static_cast<uint16_t *>(buddies::ModuleFunction(host.Module(), "_ListenPort"));
    ASSERT_NE(modulePort, nullptr);
    const uint16_t listenPort = *modulePort;
    ErrorBoxWatch boxes;
    std::atomic<int> tried{0}, reset{0};
    std::atomic<bool> over{false}, moved{false};
    std::thread storm([&] {
        // It ends early once two boxes are open, when the port stops taking connections at all, or when the
        // module's port moves: its old port may be another module's by then.
        int unanswered = 0;
        for (int i = 0; i < 1000 && boxes.MostOpen < 2 && unanswered < 5; ++i) {
            if (*modulePort != listenPort) {
                moved = true;
                break;
            }
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            const ConnectOutcome outcome = ConnectWithin(s, listenPort, 1000);
            if (outcome == CONNECTED) {
                linger abort = {1, 0};
                setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
                ++reset;
            }
            unanswered = outcome == TIMED_OUT ? unanswered + 1 : 0;
            closesocket(s);
            ++tried;
        }
        over = true;
    });
    host.PumpUntil([&] { return over.load(); }, 40000);
    storm.join();
    host.PumpFor(300);
    printf("%d of %d connections made and reset; %zu boxes shown, at most %zu open at once\n", reset.load(),
           tried.load(), boxes.Seen, boxes.MostOpen.load());
    EXPECT_FALSE(moved.load());
    EXPECT_EQ(tried.load(), 1000);
    EXPECT_EQ(*modulePort, listenPort);
    EXPECT_TRUE(IsWindow(host.HostWindow()));
    EXPECT_LE(boxes.MostOpen.load(), 1u);

    // A real transfer afterwards.
    const std::string data = SeededBytes(200000, 35);
    OldStyleSender sender;
    const uint16_t nowListening = AcceptOfferInModule("Bob", sender.Port, "data.bin", host.PathOf("in.bin"));
    ASSERT_EQ(nowListening, listenPort);
    sender.Start(nowListening, data, static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(host.PumpUntil([&] { return sender.Done && FindTransferWindow("Finished downloading.").Window; },
                               20000));
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

} // namespace
