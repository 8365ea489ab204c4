// Connections arriving at the module's listening socket around a real sender's: connections reset or closed
// before they are accepted, late close notices, storms, a listening socket that fails, and the module's own
// continuation notices once their socket's handle belongs to another transfer.
#include "BuddyListFixture.h"
#include "TransferFixture.h"
#include "harness/ImportPatch.h"

#include <string.h>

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

// A connection to the module's listening port that its peer resets (linger 0), or closes, before the module
// has accepted it. Gives up after a second, as a full queue would hold it for ever.
void StrayConnection(uint16_t port, bool reset)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (ConnectWithin(s, port, 1000) == CONNECTED && reset) {
        linger abort = {1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
    }
    closesocket(s);
}

class ArrivalTest : public TransferTest {
protected:
    uint16_t ModulePort() const
    {
        return *static_cast<uint16_t *>(buddies::ModuleFunction(host.Module(), "_ListenPort"));
    }
    SOCKET ModuleListenSocket() const
    {
        return *static_cast<SOCKET *>(buddies::ModuleFunction(host.Module(), "_ListenSocket"));
    }
    // An offer from player accepted into file; the sender's socket is bound, not yet connected. Returns the
    // listening port of the accept line.
    uint16_t Offered(const std::string &player, LoopbackSocket &sender, const std::string &file)
    {
        const uint16_t port = sender.Bind(false);
        return AcceptOfferInModule(player, port, "data.bin", host.PathOf(file));
    }
    // Starts the connect and lets loopback finish it, without handling any notice of the module.
    static void StartConnect(LoopbackSocket &sender, uint16_t port)
    {
        sockaddr_in peer = {};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = LOOPBACK;
        peer.sin_port = htons(port);
        connect(sender.Get(), reinterpret_cast<sockaddr *>(&peer), sizeof peer);
        Sleep(50);
    }
    // The size out, the offset back, the file in, "Finished downloading.".
    void Download(LoopbackSocket &sender, const std::string &file, uint32_t seed)
    {
        const std::string data = SeededBytes(30000, seed);
        ASSERT_TRUE(sender.SendAll(WireNumber(static_cast<uint32_t>(data.size()))));
        ASSERT_EQ(sender.Receive(4), WireNumber(0));
        ASSERT_TRUE(sender.SendAll(data));
        EXPECT_TRUE(sender.PeerClosed());
        EXPECT_TRUE(host.ReadFile(file) == data);
    }
};

struct ArrivalCase {
    const char *Name;
    // What reaches the listening socket before the real sender connects, and after it, before the module has
    // handled any of it.
    std::function<void(TestHost &, uint16_t)> Before, After;
};

void Nothing(TestHost &, uint16_t) {}

const ArrivalCase ARRIVAL_CASES[] = {
    {"OneResetAhead", [](TestHost &, uint16_t port) { StrayConnection(port, true); }, Nothing},
    {"ThreeResetsAhead",
     [](TestHost &, uint16_t port) {
         for (int i = 0; i < 3; ++i)
             StrayConnection(port, true);
     },
     Nothing},
    {"ConnectAndCloseAhead", [](TestHost &, uint16_t port) { StrayConnection(port, false); }, Nothing},
    // The close notice of a socket the module no longer has, as an earlier download's sender closing brings.
    {"CloseNoticeOfAnUnknownSocketBehind", Nothing,
     [](TestHost &host, uint16_t) {
         host.Pump(SOCKET_NOTIFY, 0x7FFFFFF0, WSAMAKESELECTREPLY(FD_CLOSE, 0));
     }},
};

class ArrivalOrderTest : public ArrivalTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivalOrderTest, TheRealSenderGetsThroughOnTheSamePortWithoutABox)
{
    Start();
    LoopbackSocket sender;
    const uint16_t port = Offered("Bob", sender, "in.bin");
    ASSERT_NE(port, 0);
    const SOCKET listening = ModuleListenSocket();
    GetParam().Before(host, port);
    StartConnect(sender, port);
    GetParam().After(host, port);
    Download(sender, "in.bin", 40);
    EXPECT_TRUE(FindTransferWindow("Finished downloading.").Window);
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes()[0].Text;
    EXPECT_EQ(ModulePort(), port);
    EXPECT_EQ(ModuleListenSocket(), listening);
}

INSTANTIATE_TEST_SUITE_P(Transfers, ArrivalOrderTest, ::testing::ValuesIn(ARRIVAL_CASES),
                         [](const ::testing::TestParamInfo<ArrivalCase> &info) { return info.param.Name; });

TEST_F(ArrivalTest, StrangersConnectingAndResettingOrClosingLetEveryRealTransferThrough)
{
    Start();
    const uint16_t port = ModulePort();
    std::atomic<bool> stop{false};
    std::atomic<int> strays{0};
    auto storm = [&](bool reset) {
        for (int i = 0; i < 2000 && !stop; ++i) {
            StrayConnection(port, reset);
            ++strays;
        }
    };
    std::thread resetting(storm, true), closing(storm, false), resetting2(storm, true), closing2(storm, false);
    int finished = 0;
    for (uint32_t i = 0; i < 10; ++i) {
        LoopbackSocket sender;
        ASSERT_EQ(Offered("Bob", sender, "in" + std::to_string(i) + ".bin"), port);
        if (!sender.Connect(port))
            break;
        Download(sender, "in" + std::to_string(i) + ".bin", 50 + i);
        HWND done = FindTransferWindow("Finished downloading.").Window;
        if (!done)
            break;
        ++finished;
        ClickButton(done, IDC_CANCEL_TRANSFER);
    }
    stop = true;
    resetting.join();
    closing.join();
    resetting2.join();
    closing2.join();
    printf("%d of 10 transfers finished among %d strangers\n", finished, strays.load());
    EXPECT_EQ(finished, 10);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(ModulePort(), port);
}

// accept as the module finds it: the first call fails as a listening socket that has broken does.
int BrokenAccepts;
SOCKET WINAPI BreakingAccept(SOCKET s, sockaddr *address, int *length)
{
    if (BrokenAccepts > 0) {
        --BrokenAccepts;
        WSASetLastError(WSAENETDOWN);
        return INVALID_SOCKET;
    }
    return accept(s, address, length);
}

TEST_F(ArrivalTest, AListeningSocketThatFailsIsMadeAgainOnItsPortAndTheSenderQueuedInItGetsThrough)
{
    Start();
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "accept", reinterpret_cast<void *>(BreakingAccept)), 0);
    LoopbackSocket sender;
    const uint16_t port = Offered("Bob", sender, "in.bin");
    ASSERT_NE(port, 0);
    BrokenAccepts = 1;
    StartConnect(sender, port);
    Download(sender, "in.bin", 60);
    EXPECT_EQ(BrokenAccepts, 0);
    EXPECT_EQ(ModulePort(), port);
    // The new one takes the next sender.
    ClickButton(FindTransferWindow("Finished downloading.").Window, IDC_CANCEL_TRANSFER);
    LoopbackSocket next;
    ASSERT_EQ(Offered("Carol", next, "in2.bin"), port);
    ASSERT_TRUE(next.Connect(port));
    Download(next, "in2.bin", 61);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

// recv as the module finds it: for one socket, a peer that has sent Backlog and closed, all of it there at once.
SOCKET Flooded = INVALID_SOCKET;
std::string Backlog;
size_t BacklogAt;
int WINAPI FloodedRecv(SOCKET s, char *buffer, int length, int flags)
{
    if (s != Flooded || Flooded == INVALID_SOCKET)
        return recv(s, buffer, length, flags);
    const size_t count = std::min(static_cast<size_t>(length), Backlog.size() - BacklogAt);
    memcpy(buffer, Backlog.data() + BacklogAt, count);
    if (!(flags & MSG_PEEK))
        BacklogAt += count;
    return static_cast<int>(count);
}

TEST_F(ArrivalTest, ALeftoverContinuationNeverActsOnTheTransferThatGetsItsSocketsHandle)
{
    Start();
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "recv", reinterpret_cast<void *>(FloodedRecv)), 0);
    LoopbackSocket bob;
    const uint16_t port = Offered("Bob", bob, "bob.bin");
    // Carol is at another address: a second download from the same one is refused while the first is listed.
    LoopbackSocket carol(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long on = 1;
    ioctlsocket(carol.Get(), FIONBIO, &on);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr("127.0.0.2");
    ASSERT_EQ(bind(carol.Get(), reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    int length = sizeof local;
    getsockname(carol.Get(), reinterpret_cast<sockaddr *>(&local), &length);
    Whisper("Carol", "@!TCPXFER 127.0.0.2:" + std::to_string(ntohs(local.sin_port)) + " data.bin");
    ASSERT_TRUE(RequestDialog());
    host.Fakes().AnswerFileDialog(host.PathOf("carol.bin"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_TRUE(FindTransferWindow("Downloading from Carol").Window);
    ASSERT_TRUE(bob.Connect(port));
    const Transfer *first = RecordOf(FindTransferWindow("Downloading from Bob").Window);
    ASSERT_TRUE(host.PumpUntil([&] { return first->Socket != 0; }));
    ASSERT_TRUE(bob.SendAll(WireNumber(8 * 1024 * 1024)));
    ASSERT_EQ(bob.Receive(4), WireNumber(0));

    // More than one notice takes is there with the close: the module goes on through a notice of its own, which
    // stays queued while a read notice finishes the download and Carol's connection takes the freed handle.
    const SOCKET handle = first->Socket;
    Backlog = SeededBytes(8 * 1024 * 1024, 62);
    BacklogAt = 0;
    Flooded = handle;
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(handle), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    ASSERT_LT(BacklogAt, Backlog.size()) << "one notice took everything; nothing was left to go on with";
    // Handles are given out lowest first: every free one below is taken, so that the download's is the next.
    std::vector<LoopbackSocket> fillers;
    for (int i = 0; i < 64; ++i)
        fillers.emplace_back(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    for (int i = 0; i < 16 && first->State != XFER_ENDED; ++i)
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(handle), WSAMAKESELECTREPLY(FD_READ, 0));
    ASSERT_EQ(first->State, uint32_t(XFER_ENDED));
    Flooded = INVALID_SOCKET;
    ASSERT_TRUE(FindTransferWindow("Finished downloading.").Window);

    StartConnect(carol, port);
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(ModuleListenSocket()), WSAMAKESELECTREPLY(FD_ACCEPT, 0));
    const Transfer *second = RecordOf(FindTransferWindow("Downloading from Carol").Window);
    ASSERT_EQ(second->Socket, handle) << "Carol's connection did not get the freed handle";
    fillers.clear();

    host.PumpFor(200);
    EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes()[0].Text;
    Download(carol, "carol.bin", 63);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

} // namespace
