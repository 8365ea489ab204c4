// Connections arriving at the module's listening socket around a real sender's: connections reset or closed
// before they are accepted, late close notices, storms, a listening socket that fails, and the module's own
// continuation notices once their socket's handle belongs to another transfer, in the same load or the next.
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

// bind as the module finds it: the port RefusedPort is taken for the next RefusedBinds attempts.
uint16_t RefusedPort;
int RefusedBinds;
int WINAPI RefusingBind(SOCKET s, const sockaddr *address, int length)
{
    const sockaddr_in *at = reinterpret_cast<const sockaddr_in *>(address);
    if (RefusedBinds > 0 && ntohs(at->sin_port) == RefusedPort) {
        --RefusedBinds;
        WSASetLastError(WSAEADDRINUSE);
        return SOCKET_ERROR;
    }
    return bind(s, address, length);
}

struct RefusedPortCase {
    const char *Name;
    int Refusals;
    bool PortKept;
};

const RefusedPortCase REFUSED_PORT_CASES[] = {{"ForAMoment", 4, true}, {"ForGood", 1000, false}};

class ListenPortTest : public ArrivalTest, public ::testing::WithParamInterface<RefusedPortCase> {};

// A failed listening socket whose port is refused for a while is tried again from a timer, every 5 ms: the
// host's loop goes on meanwhile, and after 20 tries the next free port is taken.
TEST_P(ListenPortTest, AListeningSocketsPortRefusedAtFirstIsTriedAgainFromATimer)
{
    Start();
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "accept", reinterpret_cast<void *>(BreakingAccept)), 0);
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "bind", reinterpret_cast<void *>(RefusingBind)), 0);
    const uint16_t port = ModulePort();
    RefusedPort = port;
    RefusedBinds = GetParam().Refusals;
    BrokenAccepts = 1;
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(ModuleListenSocket()), WSAMAKESELECTREPLY(FD_ACCEPT, 0));
    EXPECT_EQ(ModuleListenSocket(), INVALID_SOCKET);
    const VirtualTimer *timer = host.HostTimer(LISTEN_TIMER);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval, 10u) << "5 ms, as Windows keeps it";
    for (int tick = 0; tick < 25 && host.HostTimer(LISTEN_TIMER); ++tick)
        host.Advance(10);
    EXPECT_EQ(host.HostTimer(LISTEN_TIMER), nullptr);
    ASSERT_NE(ModuleListenSocket(), INVALID_SOCKET);
    EXPECT_EQ(ModulePort() == port, GetParam().PortKept) << ModulePort();
    RefusedBinds = 0;
    LoopbackSocket sender;
    const uint16_t announced = Offered("Bob", sender, "in.bin");
    EXPECT_EQ(announced, ModulePort());
    ASSERT_TRUE(sender.Connect(announced));
    Download(sender, "in.bin", 64);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Transfers, ListenPortTest, ::testing::ValuesIn(REFUSED_PORT_CASES),
                         [](const ::testing::TestParamInfo<RefusedPortCase> &info) { return info.param.Name; });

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

// send and socket as the module finds them. Sends on Swallowing are taken whole and go nowhere, so that every send
// pass moves exactly its share. socket hands out Wanted again, as Windows does with a freed handle when it is the
// lowest free one: Held keeps it from everything else until then.
SOCKET Swallowing = INVALID_SOCKET;
SOCKET Wanted = INVALID_SOCKET;
SOCKET Held = INVALID_SOCKET;
int WINAPI SwallowingSend(SOCKET s, const char *bytes, int length, int flags)
{
    if (s == Swallowing)
        return length;
    return send(s, bytes, length, flags);
}

// Sockets that ask for notices get none: only the test's own, handed to the module directly, and the module's
// continuations reach it. They are non-blocking as asking would have made them.
int WINAPI SilentAsyncSelect(SOCKET s, HWND, u_int, long)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on);
}

// A socket of the lowest free handle, and then the next ones, until the wanted one comes; the others are closed.
SOCKET SocketWithHandle(SOCKET wanted)
{
    std::vector<SOCKET> others;
    SOCKET made = INVALID_SOCKET;
    for (int i = 0; i < 256; ++i) {
        made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (made == wanted || made == INVALID_SOCKET)
            break;
        others.push_back(made);
    }
    for (SOCKET other : others)
        closesocket(other);
    return made;
}

SOCKET WINAPI ReusingSocket(int family, int type, int protocol)
{
    if (Held == INVALID_SOCKET)
        return socket(family, type, protocol);
    closesocket(Held);
    Held = INVALID_SOCKET;
    return SocketWithHandle(Wanted);
}

// A mark in this thread's queue, and the handling of every message queued ahead of it, none behind.
const UINT QUEUE_MARK = WM_APP + 0x3F;
void PostMark(WPARAM mark)
{
    PostThreadMessageA(GetCurrentThreadId(), QUEUE_MARK, mark, 0);
}
void HandleUpToMark(WPARAM mark)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) &&
           !(message.message == QUEUE_MARK && message.wParam == mark))
        HostCore::DispatchOne(message);
}

class LeftoverTest : public ArrivalTest {
protected:
    void PatchSockets()
    {
        ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "send", reinterpret_cast<void *>(SwallowingSend)), 0);
        ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "socket", reinterpret_cast<void *>(ReusingSocket)), 0);
        ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "WSAAsyncSelect",
                              reinterpret_cast<void *>(SilentAsyncSelect)),
                  0);
    }
    // The module sends path to player, driven by notices handed to it directly, so that nothing queued is
    // handled and none is posted but the module's own: its first send pass uses its share and queues the
    // continuation. The size and the offset travel
    // on a real connection; the file's bytes are swallowed.
    const Transfer *SendingWithContinuationQueued(const std::string &player, const std::string &path,
                                                  LoopbackSocket &listener, LoopbackSocket &connection)
    {
        const uint16_t port = listener.Bind(true);
        host.Fakes().AnswerFileDialog(host.PathOf(path));
        host.Command(CMD_SEND_FILE, player);
        const Transfer *record = RecordOf(FindTransferWindow("Sending to " + player).Window);
        if (!record)
            return nullptr;
        Whisper(player, "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
        for (int i = 0; i < 500 && !connection.Valid(); ++i) {
            Sleep(10);
            SOCKET accepted = accept(listener.Get(), nullptr, nullptr);
            if (accepted != INVALID_SOCKET)
                connection = LoopbackSocket(accepted);
        }
        if (!connection.Valid())
            return nullptr;
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_CONNECT, 0));
        char size[4];
        for (int i = 0; i < 500 && recv(connection.Get(), size, 4, 0) != 4; ++i)
            Sleep(10);
        Swallowing = record->Socket;
        send(connection.Get(), WireNumber(0).data(), 4, 0);
        char offset[4];
        for (int i = 0; i < 500 && recv(record->Socket, offset, 4, MSG_PEEK) != 4; ++i)
            Sleep(10);
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_READ, 0));
        return record;
    }
};

struct LeftoverCase {
    const char *Name;
    // What happens between the first transfer's going and the second's start, nothing queued handled meanwhile.
    std::function<void(TestHost &)> Between;
};

const LeftoverCase LEFTOVER_CASES[] = {
    {"SwitchedOffAndOn",
     [](TestHost &host) {
         host.Activate(false);
         host.Activate(true);
     }},
    // A host that loads the module again before its queue has come round to what the old one left.
    {"UnloadedAndLoaded",
     [](TestHost &host) {
         host.Host().UnloadModule([](HMODULE) {});
         ASSERT_TRUE(host.Load());
         host.OwnName("Alice");
         host.Connect();
         host.Activate(true);
     }},
};

class LeftoverContinuationTest : public LeftoverTest, public ::testing::WithParamInterface<LeftoverCase> {};

// A send continuation left queued by a transfer that has gone meets a transfer that holds the same socket handle
// and a continuation of its own: the old one does nothing, and the new one makes the one send pass it is for.
TEST_P(LeftoverContinuationTest, AContinuationLeftByATransferGoneNeverActs)
{
    Start();
    host.PutFile("out.bin", SeededBytes(24 * 1024 * 1024, 65));
    PatchSockets();
    LoopbackSocket bobListener, bob;
    const Transfer *first = SendingWithContinuationQueued("Bob", "out.bin", bobListener, bob);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->State, uint32_t(XFER_SENDING));
    const uint32_t share = first->BytesDone;
    ASSERT_GT(share, 0u);
    ASSERT_NE(first->Ticket, 0u) << "the first pass left no continuation";
    Wanted = first->Socket;

    host.AnswerMessageBox(IDOK);
    SendMessageA(FindTransferWindow("Sending to Bob").Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(TransferWindows().empty());
    host.ClearRecords();
    Held = SocketWithHandle(Wanted);
    ASSERT_EQ(Held, Wanted) << "the freed handle could not be had again";
    GetParam().Between(host);
    PatchSockets();

    LoopbackSocket carolListener, carol;
    PostMark(1);
    const Transfer *second = SendingWithContinuationQueued("Carol", "out.bin", carolListener, carol);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->Socket, Wanted);
    ASSERT_EQ(second->BytesDone, share);
    PostMark(2);
    HandleUpToMark(1);
    EXPECT_EQ(second->BytesDone, share) << "the old transfer's continuation made a send pass";
    HandleUpToMark(2);
    EXPECT_EQ(second->BytesDone, 2 * share) << second->BytesDone / share - 1 << " passes for one notice";
    EXPECT_TRUE(host.MessageBoxes().empty());
    Swallowing = INVALID_SOCKET;
}

INSTANTIATE_TEST_SUITE_P(Transfers, LeftoverContinuationTest, ::testing::ValuesIn(LEFTOVER_CASES),
                         [](const ::testing::TestParamInfo<LeftoverCase> &info) { return info.param.Name; });

} // namespace
