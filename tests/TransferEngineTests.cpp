// The transfer engine against a peer that the test plays itself over loopback: the wire protocol, hostile and
// broken peers, connection errors and retries, progress and speed, and the transfer window's cancel.
#include "BuddyListFixture.h"
#include "TransferFixture.h"
#include "harness/ImportPatch.h"

#include <shellapi.h>
#include <stdlib.h>

#include <algorithm>

#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

namespace {

// The names of the files in a folder (ending in a backslash), to see that nothing appeared beside the chosen one.
std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

const Transfer *RecordOf(HWND window)
{
    return reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

class EngineTest : public TransferTest {
protected:
    // The test as the sender: its socket is bound first, so that the offer names its real port.
    struct RawSender {
        LoopbackSocket Socket;
        uint16_t Port = 0;
    };
    // An offer from Bob of file, accepted into path (with existingChoice for an existing file); the test's
    // sender is then connected to the module's listening port.
    bool ConnectedSender(RawSender &sender, const std::string &path, int existingChoice = 0)
    {
        sender.Port = sender.Socket.Bind(false);
        uint16_t listenPort = AcceptOfferInModule("Bob", sender.Port, "data.bin", host.PathOf(path), existingChoice);
        if (!listenPort)
            return false;
        return sender.Socket.Connect(listenPort);
    }
    // The size goes out, the offset comes back.
    uint32_t Handshake(RawSender &sender, uint32_t size)
    {
        EXPECT_TRUE(sender.Socket.SendAll(WireNumber(size)));
        std::string offset = sender.Socket.Receive(4);
        return offset.size() == 4 ? WireNumberAt(offset) : 0xFFFFFFFF;
    }
    TransferView Receiving() { return FindTransferWindow("Downloading from Bob"); }
    // The bytes and the close reach the module's socket before it has read any of them, and the close notice
    // is handled first, as Windows may deliver it.
    void SendThenCloseBeforeTheModuleReads(RawSender &sender, const std::string &bytes, SOCKET moduleSocket)
    {
        ASSERT_EQ(send(sender.Socket.Get(), bytes.data(), static_cast<int>(bytes.size()), 0), int(bytes.size()));
        sender.Socket.Close();
        Sleep(100);
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(moduleSocket), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    }
    bool WaitForTitle(const std::string &title, DWORD timeoutMs = 10000)
    {
        return host.PumpUntil([&] { return FindTransferWindow(title).Window != nullptr; }, timeoutMs);
    }
    // Until a transfer holds this many bytes (its window shows them within a second).
    bool WaitForBytesDone(uint32_t bytes)
    {
        return host.PumpUntil([&] {
            for (HWND window : TransferWindows()) {
                if (RecordOf(window)->BytesDone == bytes)
                    return true;
            }
            return false;
        });
    }

    // The test as the receiver: the module offers path to Bob, Bob accepts with the test's listening port.
    struct RawReceiver {
        LoopbackSocket Listener;
        LoopbackSocket Connection;
    };
    bool AcceptedByReceiver(RawReceiver &receiver, const std::string &path, int receiveBuffer = 0)
    {
        uint16_t listenPort = receiver.Listener.Bind(true);
        if (receiveBuffer)
            setsockopt(receiver.Listener.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer),
                       sizeof receiveBuffer);
        if (!OfferFromModule("Bob", host.PathOf(path)))
            return false;
        Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(listenPort));
        receiver.Connection = receiver.Listener.Accept();
        return receiver.Connection.Valid();
    }
};

struct OffsetCase {
    const char *Name;
    size_t Existing; // bytes already in the file, 0 for no file
    int Choice;
    uint32_t Offset;
};

const OffsetCase OFFSET_CASES[] = {
    {"NewFile", 0, 0, 0},
    {"Resume12000", 12000, IDC_EXISTING_RESUME, 7000},
    {"Resume5001", 5001, IDC_EXISTING_RESUME, 1},
    {"Resume4000", 4000, IDC_EXISTING_RESUME, 0},
    {"WriteOver", 12000, IDC_EXISTING_OVERWRITE, 0},
};

class ResumeOffsetTest : public EngineTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ResumeOffsetTest, ReceiverAnswersTheSizeWithItsOffset)
{
    const OffsetCase &c = GetParam();
    Start();
    if (c.Existing)
        host.PutFile("in.bin", SeededBytes(c.Existing, 3));
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin", c.Choice));
    EXPECT_EQ(Receiving().Bytes, std::to_string(c.Offset));
    EXPECT_EQ(Handshake(sender, 20000), c.Offset);
}

INSTANTIATE_TEST_SUITE_P(Transfers, ResumeOffsetTest, ::testing::ValuesIn(OFFSET_CASES),
                         [](const ::testing::TestParamInfo<OffsetCase> &info) { return info.param.Name; });

TEST_F(EngineTest, SenderThatSendsMoreThanItAnnouncedCannotGrowTheFile)
{
    Start();
    std::vector<std::string> before = FilesIn(host.Folder());
    before.push_back("in.bin");
    std::sort(before.begin(), before.end());
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    const std::string data = SeededBytes(10000, 4);
    ASSERT_EQ(Handshake(sender, 10000), 0u);
    sender.Socket.SendAll(data + SeededBytes(50000, 5));
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    EXPECT_TRUE(sender.Socket.PeerClosed());
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
    EXPECT_EQ(FilesIn(host.Folder()), before);
    EXPECT_EQ(Receiving().Window, nullptr);
    TransferView done = FindTransferWindow("Finished downloading.");
    EXPECT_EQ(done.Bytes, "10000");
    EXPECT_EQ(done.Progress, 100);
    EXPECT_TRUE(done.OpenEnabled);
    EXPECT_TRUE(host.MessageBoxes().empty());

    // Open hands the saved file to the shell.
    ClickButton(done.Window, IDC_OPEN_FILE);
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    EXPECT_EQ(host.ShellCalls()[0].Verb, "open");
    EXPECT_EQ(host.ShellCalls()[0].File, host.PathOf("in.bin"));
    EXPECT_EQ(host.ShellCalls()[0].Directory, "C:\\");
    EXPECT_EQ(host.ShellCalls()[0].Parameters, "");

    // A connection from the same address and port once the transfer has ended is refused, and the file stays.
    LoopbackSocket again;
    BOOL reuse = TRUE;
    again.Bind(false);
    again.Close();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&reuse), sizeof reuse);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = LOOPBACK;
    local.sin_port = htons(sender.Port);
    sender.Socket.Close();
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    LoopbackSocket second(s);
    const Transfer *record = RecordOf(done.Window);
    ASSERT_TRUE(second.Connect(static_cast<uint16_t>(atoi(host.Sent().back().Bytes.c_str() +
                                                         host.Sent().back().Bytes.rfind(':') + 1))));
    second.SendAll(WireNumber(5) + "xxxxx");
    EXPECT_TRUE(second.PeerClosed());
    EXPECT_EQ(record->State, uint32_t(XFER_ENDED));
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

// Open Folder waits for the whole file like Open, then hands Explorer the file to select; a shell that cannot
// is reported as Open reports it.
TEST_F(EngineTest, OpenFolderShowsTheFinishedFileInItsFolder)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, 3000), 0u);
    EXPECT_TRUE(Receiving().FolderVisible);
    EXPECT_FALSE(Receiving().FolderEnabled);
    sender.Socket.SendAll(SeededBytes(3000, 7));
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    TransferView done = FindTransferWindow("Finished downloading.");
    EXPECT_TRUE(done.FolderVisible);
    EXPECT_TRUE(done.FolderEnabled);
    EXPECT_EQ(WindowText(ChildById(done.Window, IDC_OPEN_FOLDER)), "Open Folder");

    ClickButton(done.Window, IDC_OPEN_FOLDER);
    host.Fakes().AnswerShell(SE_ERR_NOASSOC);
    ClickButton(done.Window, IDC_OPEN_FOLDER);
    ASSERT_EQ(host.ShellCalls().size(), 2u);
    for (const ShellCall &call : host.ShellCalls()) {
        EXPECT_EQ(call.Verb, "open");
        EXPECT_EQ(call.File, "explorer");
        EXPECT_EQ(call.Parameters, "/select,\"" + host.PathOf("in.bin") + "\"");
        EXPECT_EQ(call.Owner, done.Window);
    }
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "Could not open the folder of " + host.PathOf("in.bin") + ".");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, done.Window);
}

TEST_F(EngineTest, OpenThatTheShellCannotOpenSaysWhichFile)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, 3000), 0u);
    sender.Socket.SendAll(SeededBytes(3000, 6));
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    HWND done = FindTransferWindow("Finished downloading.").Window;
    host.Fakes().AnswerShell(SE_ERR_FNF);
    ClickButton(done, IDC_OPEN_FILE);
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const harness::MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "Could not open " + host.PathOf("in.bin") + ".");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, done);
}

TEST_F(EngineTest, SenderThatClosesHalfWayStopsTheTransferAndTheFileCanBeResumed)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    const std::string data = SeededBytes(20000, 6);
    ASSERT_EQ(Handshake(sender, 20000), 0u);
    const Transfer *record = RecordOf(Receiving().Window);
    SendThenCloseBeforeTheModuleReads(sender, data.substr(0, 10000), record->Socket);
    ASSERT_TRUE(WaitForTitle("Transfer Stopped"));
    TransferView view = FindTransferWindow("Transfer Stopped");
    EXPECT_EQ(view.Speed, "Transfer cancelled");
    EXPECT_EQ(view.CancelText, "Close");
    EXPECT_FALSE(view.OpenEnabled);
    // Nothing the sender sent before it closed is lost.
    EXPECT_EQ(view.Bytes, "10000");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Bob has stopped the transfer.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Problem");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), 0u);
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    EXPECT_TRUE(host.ReadFile("in.bin") == data.substr(0, 10000));

    // Ended: the window closes without a question; then the rest comes by resuming.
    ClickButton(view.Window, IDC_CANCEL_TRANSFER);
    EXPECT_FALSE(IsWindow(view.Window));
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
    RawSender resumed;
    ASSERT_TRUE(ConnectedSender(resumed, "in.bin", IDC_EXISTING_RESUME));
    ASSERT_EQ(Handshake(resumed, 20000), 5000u);
    resumed.Socket.SendAll(data.substr(5000));
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

TEST_F(EngineTest, CloseNoticeBeforeTheLastBytesAreReadStillFinishes)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    const std::string data = SeededBytes(20000, 10);
    ASSERT_EQ(Handshake(sender, 20000), 0u);
    SendThenCloseBeforeTheModuleReads(sender, data, RecordOf(Receiving().Window)->Socket);
    EXPECT_TRUE(FindTransferWindow("Finished downloading.").Window);
    host.PumpFor(100);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

TEST_F(EngineTest, SizeArrivingOneByteAtATime)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    const std::string size = WireNumber(3000);
    for (char byte : size) {
        sender.Socket.SendAll(std::string(1, byte));
        host.PumpFor(30);
    }
    std::string offset = sender.Socket.Receive(4);
    ASSERT_EQ(offset.size(), 4u);
    EXPECT_EQ(WireNumberAt(offset), 0u);
    EXPECT_EQ(Receiving().Size, "3000");
    const std::string data = SeededBytes(3000, 8);
    sender.Socket.SendAll(data);
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

TEST_F(EngineTest, ConnectionThatMatchesNoTransferIsClosedAtOnce)
{
    Start();
    // The listening port as the module announces it.
    RawSender expected;
    uint16_t listenPort = AcceptOfferInModule("Bob", expected.Socket.Bind(false), "data.bin", host.PathOf("in.bin"));
    ASSERT_NE(listenPort, 0);
    LoopbackSocket stranger;
    ASSERT_TRUE(stranger.Connect(listenPort));
    EXPECT_TRUE(stranger.PeerClosed());
    EXPECT_EQ(Receiving().Speed, "Connecting...");
    EXPECT_TRUE(host.MessageBoxes().empty());
    // The transfer still takes its own sender.
    ASSERT_TRUE(expected.Socket.Connect(listenPort));
    EXPECT_EQ(Handshake(expected, 10), 0u);
}

TEST_F(EngineTest, SenderFollowsTheProtocolAndWaitsForTheWriteNotification)
{
    Start();
    const std::string data = SeededBytes(4 * 1024 * 1024 + 77, 9);
    host.PutFile("out.bin", data);
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "out.bin", 8192));
    std::string size = receiver.Connection.Receive(4);
    ASSERT_EQ(size.size(), 4u);
    EXPECT_EQ(WireNumberAt(size), data.size());
    ASSERT_TRUE(receiver.Connection.SendAll(WireNumber(1000)));

    // Not reading: the sender fills the socket and stops where it would block.
    const Transfer *record = RecordOf(FindTransferWindow("Sending to Bob").Window);
    uint32_t last = 0;
    DWORD steadySince = GetTickCount();
    host.PumpUntil([&] {
        if (record->BytesDone != last) {
            last = record->BytesDone;
            steadySince = GetTickCount();
        }
        return GetTickCount() - steadySince > 500;
    }, 15000);
    ASSERT_LT(last, data.size()) << "the sender never had to wait";
    ASSERT_GT(last, 1000u);
    EXPECT_EQ(record->State, uint32_t(XFER_SENDING));

    std::string rest;
    ASSERT_TRUE(receiver.Connection.ReceiveToEnd(rest));
    EXPECT_EQ(rest.size(), data.size() - 1000);
    EXPECT_TRUE(rest == data.substr(1000));
    ASSERT_TRUE(WaitForTitle("Finished sending."));
    TransferView view = FindTransferWindow("Finished sending.");
    EXPECT_EQ(view.Bytes, std::to_string(data.size()));
    EXPECT_EQ(view.Progress, 100);
    EXPECT_EQ(view.CancelText, "Close");
}

// A receiver that sends more after its offset: the sender reads and drops it, so that the receiver's close is
// still seen as a close; without a close the file goes to its end.
struct ChattyReceiverCase {
    const char *Name;
    bool Closes;
};

class ChattyReceiverTest : public EngineTest, public ::testing::WithParamInterface<ChattyReceiverCase> {};

TEST_P(ChattyReceiverTest, BytesAfterTheOffsetNeverHideTheReceiversClose)
{
    Start();
    const std::string data = SeededBytes(32 * 1024 * 1024, 12);
    host.PutFile("out.bin", data);
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "out.bin", 8192));
    ASSERT_EQ(receiver.Connection.Receive(4).size(), 4u);
    ASSERT_TRUE(receiver.Connection.SendAll(WireNumber(0) + "junk"));
    if (!GetParam().Closes) {
        std::string bytes;
        ASSERT_TRUE(receiver.Connection.ReceiveToEnd(bytes, 60000));
        EXPECT_EQ(bytes.size(), data.size());
        EXPECT_TRUE(bytes == data);
        EXPECT_TRUE(WaitForTitle("Finished sending."));
        EXPECT_TRUE(host.MessageBoxes().empty());
        return;
    }
    ASSERT_EQ(receiver.Connection.Receive(100000).size(), 100000u);
    receiver.Connection.Close();
    ASSERT_TRUE(WaitForTitle("Transfer Stopped")) << FindTransferWindow("Sending to Bob").Bytes;
    TransferView view = FindTransferWindow("Transfer Stopped");
    EXPECT_EQ(view.Speed, "Transfer cancelled");
    EXPECT_EQ(view.CancelText, "Close");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Bob has stopped the transfer.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Problem");
    EXPECT_EQ(RecordOf(view.Window)->Socket, 0u);
}

const ChattyReceiverCase CHATTY_RECEIVER_CASES[] = {{"ThenCloses", true}, {"AndReadsToTheEnd", false}};
INSTANTIATE_TEST_SUITE_P(Transfers, ChattyReceiverTest, ::testing::ValuesIn(CHATTY_RECEIVER_CASES),
                         [](const ::testing::TestParamInfo<ChattyReceiverCase> &info) { return info.param.Name; });

// send as the module finds it: once SendBudget bytes have gone, every send fails with SendError, as on a
// connection its peer has reset or that the system has aborted, while the socket itself stays open.
size_t SendBudget = SIZE_MAX;
int SendError;
int WINAPI FailingSend(SOCKET s, const char *bytes, int length, int flags)
{
    if (SendBudget == 0) {
        WSASetLastError(SendError);
        return SOCKET_ERROR;
    }
    const int sent = send(s, bytes, static_cast<int>(std::min<size_t>(length, SendBudget)), flags);
    if (sent > 0)
        SendBudget -= static_cast<size_t>(sent);
    return sent;
}

class FailingSendTest : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingSendTest, ASendThatFailsStopsTheTransferAsThePeersCloseDoes)
{
    Start();
    host.PutFile("out.bin", SeededBytes(8 * 1024 * 1024, 14));
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "send", reinterpret_cast<void *>(FailingSend)), 0);
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "out.bin"));
    ASSERT_EQ(receiver.Connection.Receive(4).size(), 4u);
    SendBudget = 3 * 1024 * 1024;
    SendError = GetParam();
    ASSERT_TRUE(receiver.Connection.SendAll(WireNumber(0)));
    const bool stopped = WaitForTitle("Transfer Stopped");
    SendBudget = SIZE_MAX;
    ASSERT_TRUE(stopped) << FindTransferWindow("Sending to Bob").Bytes;
    EXPECT_EQ(FindTransferWindow("Transfer Stopped").Speed, "Transfer cancelled");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Bob has stopped the transfer.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Problem");
    EXPECT_TRUE(receiver.Connection.PeerClosed());
}

INSTANTIATE_TEST_SUITE_P(Transfers, FailingSendTest, ::testing::Values(WSAECONNRESET, WSAECONNABORTED),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == WSAECONNRESET ? "Reset" : "Aborted";
                         });

TEST_F(EngineTest, OffsetNotBelowTheSizeFinishesTheSenderAtOnce)
{
    Start();
    host.PutFile("out.bin", "twelve bytes");
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "out.bin"));
    ASSERT_EQ(receiver.Connection.Receive(4).size(), 4u);
    receiver.Connection.SendAll(WireNumber(12));
    std::string extra;
    EXPECT_TRUE(receiver.Connection.ReceiveToEnd(extra));
    EXPECT_EQ(extra, "");
    EXPECT_TRUE(WaitForTitle("Finished sending."));
}

TEST_F(EngineTest, TwoOutgoingTransfersBindTheFirstFreePortsFrom1983)
{
    Start();
    host.PutFile("a.txt", "a");
    uint16_t first = OfferFromModule("Bob", host.PathOf("a.txt"));
    uint16_t second = OfferFromModule("Carol", host.PathOf("a.txt"));
    EXPECT_GE(first, 1983);
    EXPECT_GT(second, first);
    const Transfer *bob = RecordOf(FindTransferWindow("Sending to Bob").Window);
    const Transfer *carol = RecordOf(FindTransferWindow("Sending to Carol").Window);
    ASSERT_TRUE(bob && carol);
    EXPECT_EQ(bob->LocalPort, first);
    EXPECT_EQ(carol->LocalPort, second);
    // The search starts at 1983 each time; what lies between the two was taken then (by the module's listening
    // socket, usually, or by tests beside this one) and cannot be checked afterwards.
    uint16_t listenPort = AcceptOfferInModule("Dave", 2000, "d.txt", host.PathOf("d.txt"));
    ASSERT_NE(listenPort, 0);
    EXPECT_NE(first, listenPort);
    EXPECT_NE(second, listenPort);
}

TEST_F(EngineTest, SecondOfferToTheSamePlayerIsRefusedWhileTheFirstIsListed)
{
    Start();
    host.PutFile("a.txt", "abc");
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "a.txt"));
    host.ClearRecords();
    EXPECT_EQ(OfferFromModule("bob", host.PathOf("a.txt")), 0);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "There is already a file transfer with this user.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Hold on");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), UINT(MB_ICONEXCLAMATION));

    // Connected: a decline or another accept from the player changes nothing.
    ASSERT_EQ(receiver.Connection.Receive(4).size(), 4u);
    Whisper("Bob", "@!TCPXFERNO");
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:1");
    EXPECT_EQ(FindTransferWindow("Sending to Bob").Speed, "Connecting...");
    EXPECT_EQ(RecordOf(FindTransferWindow("Sending to Bob").Window)->State, uint32_t(XFER_WAITING_FOR_OFFSET));
    // Finished, window still open: still refused.
    receiver.Connection.SendAll(WireNumber(0));
    std::string bytes;
    ASSERT_TRUE(receiver.Connection.ReceiveToEnd(bytes));
    EXPECT_EQ(bytes, "abc");
    ASSERT_TRUE(WaitForTitle("Finished sending."));
    EXPECT_EQ(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    EXPECT_EQ(host.MessageBoxes().size(), 2u);
    HWND window = FindTransferWindow("Finished sending.").Window;
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
}

TEST_F(EngineTest, RefusedConnectionShowsItsNameAndIsNotRetried)
{
    Start();
    host.PutFile("a.txt", "abc");
    LoopbackSocket closed;
    uint16_t nobody = closed.Bind(false);
    closed.Close();
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(nobody));
    ASSERT_TRUE(host.PumpUntil([&] { return !host.MessageBoxes().empty(); }));
    EXPECT_EQ(host.MessageBoxes()[0].Text, "WSAECONNREFUSED");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), 0u);
    EXPECT_EQ(host.HostTimer(RETRY_TIMER), nullptr);
    EXPECT_EQ(FindTransferWindow("Sending to Bob").Speed, "Connecting...");
    EXPECT_EQ(RecordOf(FindTransferWindow("Sending to Bob").Window)->State, uint32_t(XFER_CONNECTING));
}

TEST_F(EngineTest, ConnectErrorOutsideBothTablesRetriesAfter3500Ms)
{
    Start();
    host.PutFile("a.txt", "abc");
    LoopbackSocket listener;
    uint16_t port = listener.Bind(true);
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    const Transfer *record = RecordOf(FindTransferWindow("Sending to Bob").Window);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    LoopbackSocket first = listener.Accept();
    ASSERT_TRUE(first.Valid());

    // 10048 is in neither table as a notification error, and the last error is no socket error.
    WSASetLastError(0);
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_CONNECT, 10048));
    EXPECT_TRUE(host.MessageBoxes().empty());
    const VirtualTimer *retry = host.HostTimer(RETRY_TIMER);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->Interval, 3500u);
    host.Advance(3499);
    host.PumpFor(100);
    EXPECT_FALSE(listener.Accept(100).Valid());
    host.Advance(1);
    EXPECT_EQ(host.HostTimer(RETRY_TIMER), nullptr);
    LoopbackSocket second = listener.Accept();
    ASSERT_TRUE(second.Valid());
    std::string size = second.Receive(4);
    ASSERT_EQ(size.size(), 4u);
    EXPECT_EQ(WireNumberAt(size), 3u);
}

TEST_F(EngineTest, SpeedShowsEveryByteSinceTheLastDisplayAndCountersCatchUpWithinASecond)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, 20000), 0u);
    const Transfer *record = RecordOf(Receiving().Window);
    auto arrive = [&](char fill, size_t count) {
        const uint32_t expected = record->BytesDone + static_cast<uint32_t>(count);
        sender.Socket.SendAll(std::string(count, fill));
        ASSERT_TRUE(host.PumpUntil([&] { return record->BytesDone == expected; }));
    };
    arrive('a', 1000);
    EXPECT_EQ(Receiving().Speed, "1000 bytes/sec");
    // The counters were drawn for the size a moment ago; the pause that follows brings them up to date.
    EXPECT_EQ(Receiving().Bytes, "0");
    host.Advance(1000);
    EXPECT_EQ(Receiving().Bytes, "1000");
    EXPECT_EQ(Receiving().Progress, 5);

    // A new second: the speed shows at once; the counters were drawn just now and wait.
    arrive('b', 3000);
    EXPECT_EQ(Receiving().Speed, "3000 bytes/sec");
    EXPECT_EQ(Receiving().Bytes, "1000");
    // A quarter of a second later the next piece shows the counters at once; the speed waits for its second.
    host.Advance(250);
    arrive('c', 1000);
    EXPECT_EQ(Receiving().Bytes, "5000");
    EXPECT_EQ(Receiving().Progress, 25);
    EXPECT_EQ(Receiving().Speed, "3000 bytes/sec");

    // After five quiet seconds: every byte since the last display, not an average.
    host.Advance(5000);
    arrive('d', 1000);
    EXPECT_EQ(Receiving().Speed, "2000 bytes/sec");
    EXPECT_EQ(Receiving().Bytes, "6000");
    EXPECT_EQ(Receiving().Progress, 30);
    EXPECT_EQ(host.ReadFile("in.bin"),
              std::string(1000, 'a') + std::string(3000, 'b') + std::string(1000, 'c') + std::string(1000, 'd'));
}

// The speed a finished window shows: the bytes moved over the time from the first piece to the last, at least a
// second. The pieces arrive with the harness's clock moved between them by the gap.
struct FinalSpeedCase {
    const char *Name;
    bool Sending; // the module sends, all of it within one moment of the harness's clock
    uint32_t Size;
    int Pieces;
    uint64_t GapMs;
    const char *Speed;
};

const FinalSpeedCase FINAL_SPEED_CASES[] = {
    {"Received3MBOverTwoSeconds", false, 3000000, 3, 1000, "1500000 bytes/sec"},
    {"Received20MBOverEightSeconds", false, 20000000, 5, 2000, "2500000 bytes/sec"},
    {"Received3MBAtOnceCountsOneSecond", false, 3000000, 1, 0, "3000000 bytes/sec"},
    {"Sent3MBAtOnce", true, 3000000, 1, 0, "3000000 bytes/sec"},
    {"Sent20MBAtOnce", true, 20000000, 1, 0, "20000000 bytes/sec"},
};

class FinalSpeedTest : public EngineTest, public ::testing::WithParamInterface<FinalSpeedCase> {};

TEST_P(FinalSpeedTest, AFinishedTransferShowsItsAverageSpeed)
{
    const FinalSpeedCase &c = GetParam();
    Start();
    const std::string data = SeededBytes(c.Size, 13);
    if (c.Sending) {
        host.PutFile("out.bin", data);
        RawReceiver receiver;
        ASSERT_TRUE(AcceptedByReceiver(receiver, "out.bin"));
        ASSERT_EQ(receiver.Connection.Receive(4).size(), 4u);
        ASSERT_TRUE(receiver.Connection.SendAll(WireNumber(0)));
        std::string bytes;
        ASSERT_TRUE(receiver.Connection.ReceiveToEnd(bytes, 60000));
        EXPECT_EQ(bytes.size(), data.size());
        ASSERT_TRUE(WaitForTitle("Finished sending."));
        EXPECT_EQ(FindTransferWindow("Finished sending.").Speed, c.Speed);
        return;
    }
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, c.Size), 0u);
    const Transfer *record = RecordOf(Receiving().Window);
    const uint32_t piece = c.Size / c.Pieces;
    for (int i = 0; i < c.Pieces; ++i) {
        if (i > 0)
            host.Advance(c.GapMs);
        ASSERT_TRUE(sender.Socket.SendAll(data.substr(i * piece, piece), 60000));
        ASSERT_TRUE(host.PumpUntil([&] { return record->BytesDone == (i + 1) * piece; }, 20000));
    }
    TransferView view = FindTransferWindow("Finished downloading.");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.Speed, c.Speed);
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(Transfers, FinalSpeedTest, ::testing::ValuesIn(FINAL_SPEED_CASES),
                         [](const ::testing::TestParamInfo<FinalSpeedCase> &info) { return info.param.Name; });

struct CancelCase {
    const char *Name;
    bool CloseBox; // the caption's close box rather than the Cancel button
};

class CancelTest : public EngineTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, RunningTransferAsksFirst)
{
    Start();
    host.PutFile("a.txt", "abc");
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    HWND window = FindTransferWindow("Sending to Bob").Window;
    auto cancel = [&] {
        if (GetParam().CloseBox)
            SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            ClickButton(window, IDC_CANCEL_TRANSFER);
    };
    host.AnswerMessageBox(IDCANCEL);
    cancel();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "This will cancel the transfer.  Continue?");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Checking");
    EXPECT_EQ(host.MessageBoxes()[0].Buttons(), UINT(MB_OKCANCEL));
    EXPECT_EQ(host.MessageBoxes()[0].Owner, window);
    EXPECT_TRUE(IsWindow(window));

    host.AnswerMessageBox(IDOK);
    cancel();
    EXPECT_FALSE(IsWindow(window));
    // The record went with the window: the same player can be offered a file again.
    EXPECT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
}

const CancelCase CANCEL_CASES[] = {{"CancelButton", false}, {"CloseBox", true}};
INSTANTIATE_TEST_SUITE_P(Transfers, CancelTest, ::testing::ValuesIn(CANCEL_CASES),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return info.param.Name; });

TEST_F(EngineTest, CancellingADownloadKeepsThePartialFileAndTheSenderSeesItStop)
{
    Start();
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, 20000), 0u);
    sender.Socket.SendAll(std::string(3000, 'z'));
    ASSERT_TRUE(WaitForBytesDone(3000));
    host.AnswerMessageBox(IDOK);
    ClickButton(Receiving().Window, IDC_CANCEL_TRANSFER);
    EXPECT_TRUE(TransferWindows().empty());
    EXPECT_TRUE(sender.Socket.PeerClosed());
    EXPECT_EQ(host.ReadFile("in.bin"), std::string(3000, 'z'));
}

TEST_F(EngineTest, ExistingFileDialogCloseBoxMeansSelectAnotherFile)
{
    Start();
    host.PutFile("in.bin", "old");
    LoopbackSocket unused;
    uint16_t port = unused.Bind(false);
    Whisper("Bob", "@!TCPXFER 127.0.0.1:" + std::to_string(port) + " data.bin");
    WindowWatcher closer([] { return FindTopLevel("#32770", "Existing File Encountered"); },
                         [](HWND dialog) {
                             EXPECT_EQ(WindowText(dialog), "Existing File Encountered");
                             EXPECT_NE(FindChild(dialog, "Static",
                                                 "The file you have selected already exists.  What do you want to do?"),
                                       nullptr);
                             PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                         });
    host.Fakes().AnswerFileDialog(host.PathOf("in.bin"));
    // Select Another File: the save dialog again, pre-filled with the title; cancelled, nothing is left.
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    EXPECT_TRUE(closer.Acted());
    ASSERT_EQ(host.FileDialogs().size(), 2u);
    EXPECT_EQ(host.FileDialogs()[1].InitialFile, "in.bin");
    EXPECT_EQ(host.FileDialogs()[1].Owner, host.HostWindow());
    EXPECT_EQ(host.ReadFile("in.bin"), "old");
    EXPECT_TRUE(TransferWindows().empty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
}

TEST_F(EngineTest, LateNoticesTouchOnlyTheModulesOwnSockets)
{
    Start();
    // A socket of someone else in this process, whose handle a late close notice might name.
    LoopbackSocket listener;
    uint16_t port = listener.Bind(true);
    LoopbackSocket mine;
    ASSERT_TRUE(mine.Connect(port));
    LoopbackSocket theirs = listener.Accept();
    ASSERT_TRUE(theirs.Valid());
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(mine.Get()), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    ASSERT_TRUE(mine.SendAll("still open"));
    EXPECT_EQ(theirs.Receive(10), "still open");

    // An accept notice with nothing to accept (the connection went first) shows nothing.
    SOCKET *listening = static_cast<SOCKET *>(buddies::ModuleFunction(host.Module(), "_ListenSocket"));
    ASSERT_NE(listening, nullptr);
    host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(*listening), WSAMAKESELECTREPLY(FD_ACCEPT, 0));
    EXPECT_TRUE(host.MessageBoxes().empty());

    // The listening socket, which neither notice touched, still takes the transfer's sender.
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    EXPECT_EQ(Handshake(sender, 10), 0u);
}

// A disk that fills up: every write of the module fails as Windows reports a full disk, while switched on.
bool DiskFull;
decltype(&WriteFile) RealWriteFile;
BOOL WINAPI FullDiskWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (!DiskFull)
        return RealWriteFile(file, bytes, count, written, overlapped);
    if (written)
        *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

TEST_F(EngineTest, WriteThatFailsStopsTheDownloadNamingTheFile)
{
    Start();
    RealWriteFile = reinterpret_cast<decltype(&WriteFile)>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile"));
    ASSERT_GT(PatchImport(host.Module(), "kernel32.dll", "WriteFile", reinterpret_cast<void *>(FullDiskWriteFile)), 0);
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    ASSERT_EQ(Handshake(sender, 20000), 0u);
    sender.Socket.SendAll(std::string(2000, 'a'));
    ASSERT_TRUE(WaitForBytesDone(2000));
    DiskFull = true;
    sender.Socket.SendAll(std::string(2000, 'b'));
    ASSERT_TRUE(host.PumpUntil([&] { return !host.MessageBoxes().empty(); }));
    DiskFull = false;
    EXPECT_EQ(host.MessageBoxes()[0].Text, "Could not write to " + host.PathOf("in.bin") + ". The download has stopped.");
    TransferView view = FindTransferWindow("Transfer Stopped");
    ASSERT_TRUE(view.Window);
    EXPECT_EQ(view.CancelText, "Close");
    EXPECT_FALSE(view.OpenEnabled);
    EXPECT_TRUE(sender.Socket.PeerClosed());
    EXPECT_EQ(host.ReadFile("in.bin"), std::string(2000, 'a'));
    EXPECT_EQ(RecordOf(view.Window)->State, uint32_t(XFER_ENDED));
}

TEST_F(EngineTest, UnloadReleasesEveryTransferAndTheOpenRequest)
{
    Start(TRANSFER_TEST_FLAGS | SETTING_TRANSFERS_ON_TOP);
    host.PutFile("a.txt", "abc");
    RawReceiver receiver;
    ASSERT_TRUE(AcceptedByReceiver(receiver, "a.txt"));
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    for (HWND window : TransferWindows())
        EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) << WindowText(window);
    Whisper("Carol", "@!TCPXFER 127.0.0.1:2000 c.txt");
    ASSERT_TRUE(RequestDialog());
    // The harness fails the test for any window of the module left after Shutdown.
    host.Unload();
    EXPECT_TRUE(TransferWindows().empty());
    EXPECT_EQ(RequestDialog(), nullptr);
    EXPECT_TRUE(receiver.Connection.PeerClosed());
    EXPECT_TRUE(sender.Socket.PeerClosed());
}

TEST_F(EngineTest, ResumeOntoALongerFileStopsAndLeavesTheFileUnchanged)
{
    Start();
    const std::string mine = SeededBytes(12000, 21);
    host.PutFile("in.bin", mine);
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin", IDC_EXISTING_RESUME));
    // The file cannot be the start of a 5000-byte one: no offset goes back, and the connection closes.
    ASSERT_TRUE(sender.Socket.SendAll(WireNumber(5000)));
    std::string answer;
    EXPECT_TRUE(sender.Socket.PeerClosed(&answer));
    EXPECT_EQ(answer, "");
    ASSERT_TRUE(WaitForTitle("Transfer Stopped"));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Caption, "Problem");
    EXPECT_EQ(box.Owner, host.HostWindow());
    EXPECT_NE(box.Text.find("larger than the file Bob offered"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("left unchanged"), std::string::npos) << box.Text;
    EXPECT_EQ(FindTransferWindow("Transfer Stopped").CancelText, "Close");
    EXPECT_FALSE(FindTransferWindow("Transfer Stopped").OpenEnabled);
    EXPECT_TRUE(host.ReadFile("in.bin") == mine);
    // Closing the window afterwards changes nothing either.
    ClickButton(FindTransferWindow("Transfer Stopped").Window, IDC_CANCEL_TRANSFER);
    EXPECT_TRUE(host.ReadFile("in.bin") == mine);
}

// A peer's name may take most of a host field: the box still names the whole path and the whole name.
TEST_F(EngineTest, TheLongerFileBoxKeepsALongPeerNameWhole)
{
    Start();
    const std::string name(1500, 'B');
    host.PutFile("in.bin", std::string(12000, 'a'));
    RawSender sender;
    sender.Port = sender.Socket.Bind(false);
    uint16_t listenPort =
        AcceptOfferInModule(name, sender.Port, "data.bin", host.PathOf("in.bin"), IDC_EXISTING_RESUME);
    ASSERT_NE(listenPort, 0);
    ASSERT_TRUE(sender.Socket.Connect(listenPort));
    ASSERT_TRUE(sender.Socket.SendAll(WireNumber(5000)));
    ASSERT_TRUE(WaitForTitle("Transfer Stopped"));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, host.PathOf("in.bin") + " is larger than the file " + name +
                                               " offered, so it cannot be the start of it. The file was left "
                                               "unchanged and the download has stopped.");
}

TEST_F(EngineTest, ResumeOntoAFileOfExactlyTheSizeFetchesItsEndAgainAndKeepsItsLength)
{
    Start();
    const std::string data = SeededBytes(10000, 22);
    host.PutFile("in.bin", data.substr(0, 5000) + std::string(5000, 'x'));
    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin", IDC_EXISTING_RESUME));
    ASSERT_EQ(Handshake(sender, 10000), 5000u);
    sender.Socket.SendAll(data.substr(5000));
    ASSERT_TRUE(WaitForTitle("Finished downloading."));
    EXPECT_TRUE(host.ReadFile("in.bin") == data);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(EngineTest, UnparsableAcceptAddressShowsAnErrorAndDoesNotHang)
{
    Start();
    host.PutFile("a.txt", "abc");
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    Whisper("Bob", "@!TCPXFEROK nowhere:1984");
    host.PumpFor(200);
    host.Advance(3500);
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes()[0].Text.compare(0, 4, "WSAE"), 0) << host.MessageBoxes()[0].Text;
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    // Waiting, as after any connection error, until the user closes the window.
    EXPECT_EQ(host.HostTimer(RETRY_TIMER), nullptr);
    HWND window = FindTransferWindow("Sending to Bob").Window;
    ASSERT_TRUE(window);
    host.AnswerMessageBox(IDOK);
    ClickButton(window, IDC_CANCEL_TRANSFER);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(EngineTest, ConnectErrorsShowTheirNames)
{
    Start();
    host.PutFile("a.txt", "abc");
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("a.txt")), 0);
    const Transfer *record = RecordOf(FindTransferWindow("Sending to Bob").Window);
    LoopbackSocket listener;
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(listener.Bind(true)));
    const struct {
        uint32_t Error;
        int LastError;
        const char *Text;
    } cases[] = {
        {WSAETIMEDOUT, 0, "WSAETIMEDOUT"},
        {WSAENETUNREACH, 0, "WSAENETUNREACH"},
        // This table's text lacks the leading W.
        {WSAEAFNOSUPPORT, 0, "SAEAFNOSUPPORT"},
        // An error of neither table: the thread's last error names it, and this table has the W.
        {WSAEADDRINUSE, WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
        {WSAEADDRINUSE, WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    };
    for (const auto &c : cases) {
        host.ClearRecords();
        WSASetLastError(c.LastError);
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(record->Socket), WSAMAKESELECTREPLY(FD_CONNECT, c.Error));
        ASSERT_EQ(host.MessageBoxes().size(), 1u) << c.Text;
        EXPECT_EQ(host.MessageBoxes()[0].Text, c.Text);
        EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
        EXPECT_EQ(host.MessageBoxes()[0].Icon(), 0u);
        EXPECT_EQ(host.HostTimer(RETRY_TIMER), nullptr) << c.Text;
        EXPECT_EQ(record->State, uint32_t(XFER_CONNECTING));
        EXPECT_EQ(FindTransferWindow("Sending to Bob").Speed, "Connecting...");
    }
}

// accept as the module finds it, failing with AcceptFails while that is set.
int AcceptFails;
SOCKET WINAPI FailingAccept(SOCKET s, sockaddr *address, int *length)
{
    if (!AcceptFails)
        return accept(s, address, length);
    WSASetLastError(AcceptFails);
    return INVALID_SOCKET;
}

TEST_F(EngineTest, AcceptFailuresShowOneBoxAtATimeAndResetsNone)
{
    Start();
    ASSERT_GT(PatchImport(host.Module(), "ws2_32.dll", "accept", reinterpret_cast<void *>(FailingAccept)), 0);
    const SOCKET *listening = static_cast<SOCKET *>(buddies::ModuleFunction(host.Module(), "_ListenSocket"));
    const SOCKET first = *listening;
    auto acceptNotice = [&] {
        host.Pump(SOCKET_NOTIFY, static_cast<uint32_t>(*listening), WSAMAKESELECTREPLY(FD_ACCEPT, 0));
    };
    for (int gone : {WSAECONNRESET, WSAECONNABORTED, WSAEWOULDBLOCK}) {
        AcceptFails = gone;
        acceptNotice();
    }
    EXPECT_TRUE(host.MessageBoxes().empty());
    // A connection that was gone costs the listening socket nothing: it stays, and so does its port.
    EXPECT_EQ(*listening, first);

    // While the box is up its loop lets more failures in: they open no box of their own.
    AcceptFails = WSAENOBUFS;
    host.Fakes().AnswerMessageBox([&](const MessageBoxCall &) {
        acceptNotice();
        acceptNotice();
        return IDOK;
    });
    acceptNotice();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "AcceptError");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), 0u);
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    // Once it is closed, the next failure may show one again.
    acceptNotice();
    EXPECT_EQ(host.MessageBoxes().size(), 2u);
    AcceptFails = 0;

    RawSender sender;
    ASSERT_TRUE(ConnectedSender(sender, "in.bin"));
    EXPECT_EQ(Handshake(sender, 10), 0u);
}

TEST_F(EngineTest, PortsAbove32767AreWrittenAndReadAsSigned16BitNumbers)
{
    // A sender whose port is above 32767, as Linux's ephemeral ports are: the offer carries it as negative.
    RawSender sender;
    sender.Port = sender.Socket.Bind(false);
    ASSERT_GT(sender.Port, 32767);
    const std::string signedPort = std::to_string(static_cast<int16_t>(sender.Port));
    // The module's listening port above 32767 too.
    LoopbackSocket probe;
    const uint16_t high = probe.Bind(false);
    probe.Close();
    ASSERT_GT(high, 32767);
    // The module listens there from the start.
    host.BeforeOnLoad = [high](HMODULE module) {
        uint16_t *listenPort = static_cast<uint16_t *>(buddies::ModuleFunction(module, "_ListenPort"));
        ASSERT_NE(listenPort, nullptr);
        *listenPort = high;
    };
    Start();

    Whisper("Bob", "@!TCPXFER 127.0.0.1:" + signedPort + " data.bin");
    ASSERT_TRUE(RequestDialog());
    host.Fakes().AnswerFileDialog(host.PathOf("in.bin"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "wh Bob @!TCPXFEROK 127.0.0.1:" + std::to_string(static_cast<int16_t>(high)) + "\n");
    // The connection from the negative port is recognised as the offer's.
    ASSERT_TRUE(sender.Socket.Connect(high));
    EXPECT_EQ(Handshake(sender, 3), 0u);

    // And an accept line's negative port is where the module connects.
    host.PutFile("out.bin", "xyz");
    RawReceiver receiver;
    const uint16_t receiverPort = receiver.Listener.Bind(true);
    ASSERT_GT(receiverPort, 32767);
    ASSERT_NE(OfferFromModule("Carol", host.PathOf("out.bin")), 0);
    Whisper("Carol", "@!TCPXFEROK 127.0.0.1:" + std::to_string(static_cast<int16_t>(receiverPort)));
    receiver.Connection = receiver.Listener.Accept();
    ASSERT_TRUE(receiver.Connection.Valid());
    EXPECT_EQ(WireNumberAt(receiver.Connection.Receive(4)), 3u);
}

TEST_F(EngineTest, DownloadIntoAFolderThatIsNotThereCannotBeCreated)
{
    Start();
    Whisper("Bob", "@!TCPXFER 127.0.0.1:2000 data.bin");
    host.Fakes().AnswerFileDialog(host.PathOf("no such folder\\in.bin"));
    ClickButton(RequestDialog(), IDC_REQUEST_YES);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Text, "ERROR:  Could not access file.  It may be in use.");
    EXPECT_EQ(host.MessageBoxes()[0].Caption, "Error");
    EXPECT_EQ(host.MessageBoxes()[0].Icon(), 0u);
    EXPECT_EQ(host.MessageBoxes()[0].Owner, host.HostWindow());
    EXPECT_TRUE(TransferWindows().empty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
}

} // namespace
