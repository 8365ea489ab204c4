// The transfer tests' fixture: module set-up, loopback sockets that pump while they wait, window readers.
#include "TransferFixture.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>

#include "harness/ImportPatch.h"
#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;

namespace transfers {

namespace {

std::map<SOCKET, size_t> Taken;

int WINAPI TakingSend(SOCKET s, const char *buffer, int length, int flags)
{
    auto found = Taken.find(s);
    if (found == Taken.end())
        return send(s, buffer, length, flags);
    found->second += static_cast<size_t>(length);
    return length;
}

} // namespace

void TakeSends(void *module, SOCKET socket)
{
    if (Taken.empty()) {
        EXPECT_GT(harness::PatchImport(static_cast<HMODULE>(module), "ws2_32.dll", "send",
                                       reinterpret_cast<void *>(TakingSend)),
                  0);
    }
    Taken[socket] = 0;
}

size_t TakenBytes(SOCKET socket)
{
    auto found = Taken.find(socket);
    return found != Taken.end() ? found->second : 0;
}

// Lets a test play the remote peer and the user on the same thread as the module under test. The
// sockets are non-blocking, and their waits repeat one pattern: try the call, pump messages so
// that the module can react, then try again until a deadline. The window readers find the module's
// dialogs and copy their state into plain values. TransferTest ties these together: SetUp starts
// Winsock, Start loads and connects the module, and the offer helpers then raise a whisper or
// command, answer the dialogs and read a port out of the last line sent.
std::string SeededBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // The + 1 gives seed 0 a starting state of 1. The shifts and xors below would keep a state of
    // 0 at 0 for ever and fill the file with zero bytes.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    return bytes;
}

// Lowest byte first, whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
std::string WireNumber(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

uint32_t WireNumberAt(const std::string &bytes, size_t at)
{
    // Goes from the highest byte down, so 2, 1, 0, 0 builds up as 0, 0, 1, 258. The cast to
    // uint8_t keeps a byte of 0x80 or more from being sign-extended over the others, and at()
    // throws when fewer than four bytes remain.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

// The wait of at most 2 ms keeps the callers' loops from spinning, and ends early when input
// arrives. Pumping on both sides of it handles what was already queued as well as what woke it.
static void PumpBriefly()
{
    HostCore::PumpPending();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    HostCore::PumpPending();
}

LoopbackSocket::~LoopbackSocket()
{
    Close();
}

LoopbackSocket &LoopbackSocket::operator=(LoopbackSocket &&other) noexcept
{
    // Without this check a self-assignment would close the very socket it is meant to keep.
    // Clearing the other handle leaves a single owner, so the socket is not closed twice.
    if (this != &other) {
        Close();
        Handle = other.Handle;
        other.Handle = INVALID_SOCKET;
    }
    return *this;
}

void LoopbackSocket::Close()
{
    if (Handle != INVALID_SOCKET)
        closesocket(Handle);
    Handle = INVALID_SOCKET;
}

// A blocking call would stop the thread that the module also runs on, so the module could never do
// what the call waits for.
static void MakeNonBlocking(SOCKET s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

uint16_t LoopbackSocket::Bind(bool listening)
{
    Close();
    Handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (Handle == INVALID_SOCKET)
        return 0;
    MakeNonBlocking(Handle);
    // The zeroed port asks the system to choose a free one, which getsockname reads back below. A
    // return of 0 means failure.
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = LOOPBACK;
    if (bind(Handle, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return 0;
    if (listening && listen(Handle, 4) != 0)
        return 0;
    int length = sizeof local;
    getsockname(Handle, reinterpret_cast<sockaddr *>(&local), &length);
    return ntohs(local.sin_port);
}

bool LoopbackSocket::Connect(uint16_t port, DWORD timeoutMs)
{
    // A socket that is already bound keeps its port; an unused object gets one here.
    if (Handle == INVALID_SOCKET && !Bind(false))
        return false;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = LOOPBACK;
    peer.sin_port = htons(port);
    if (connect(Handle, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0)
        return true;
    // This error is the normal answer of a non-blocking connect that is still under way; any other
    // is final.
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    while (GetTickCount() - start < timeoutMs) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(Handle, &writable);
        // Winsock reports a failed connect in the exception set and a successful one in the write
        // set, so both are watched and the write set decides the result.
        FD_SET(Handle, &failed);
        timeval none = {0, 0};
        if (select(0, nullptr, &writable, &failed, &none) > 0)
            return FD_ISSET(Handle, &writable) != 0;
        PumpBriefly();
    }
    return false;
}

// A failed accept is simply retried until the time runs out, and the result is then an object
// whose Valid() is false. A timeout of 0 makes no attempt.
LoopbackSocket LoopbackSocket::Accept(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        SOCKET accepted = accept(Handle, nullptr, nullptr);
        if (accepted != INVALID_SOCKET) {
            MakeNonBlocking(accepted);
            return LoopbackSocket(accepted);
        }
        PumpBriefly();
    }
    return LoopbackSocket();
}

bool LoopbackSocket::SendAll(const std::string &bytes, DWORD timeoutMs)
{
    size_t at = 0;
    const DWORD start = GetTickCount();
    while (at < bytes.size()) {
        // Offers at most 65536 bytes a call: 150000 bytes go as 65536, 65536 and 18928 if each is
        // taken whole. A partial send just moves the position on by what was taken.
        int sent = send(Handle, bytes.data() + at, static_cast<int>(std::min<size_t>(bytes.size() - at, 65536)), 0);
        if (sent > 0) {
            at += static_cast<size_t>(sent);
            // The module must get a turn to read between pieces, or the socket buffers fill up and
            // sending stalls.
            HostCore::PumpPending();
            continue;
        }
        // The deadline is looked at only when the socket takes nothing, so a transfer that keeps
        // moving is not cut off.
        if (WSAGetLastError() != WSAEWOULDBLOCK || GetTickCount() - start > timeoutMs)
            return false;
        PumpBriefly();
    }
    return true;
}

// One attempt: appends what is there; 1 for data, 0 for the peer's close, -1 for nothing yet or an error.
static int ReceiveSome(SOCKET s, std::string &bytes, size_t limit)
{
    char piece[65536];
    int got = recv(s, piece, static_cast<int>(std::min<size_t>(limit, sizeof piece)), 0);
    if (got > 0) {
        bytes.append(piece, static_cast<size_t>(got));
        return 1;
    }
    if (got == 0)
        return 0;
    int error = WSAGetLastError();
    // A hard error such as a reset gives 0, the same as an orderly close, so the callers stop
    // waiting.
    return error == WSAEWOULDBLOCK ? -1 : 0;
}

std::string LoopbackSocket::Receive(size_t count, DWORD timeoutMs)
{
    std::string bytes;
    const DWORD start = GetTickCount();
    while (bytes.size() < count && GetTickCount() - start < timeoutMs) {
        // Asking for just the missing bytes leaves anything beyond count in the socket for the
        // next call. A close or timeout returns the shorter string, so callers must check its
        // size.
        int result = ReceiveSome(Handle, bytes, count - bytes.size());
        if (result == 0)
            break;
        if (result < 0)
            PumpBriefly();
    }
    return bytes;
}

// Appends to what bytes already holds, and keeps what has arrived even when it returns false.
bool LoopbackSocket::ReceiveToEnd(std::string &bytes, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        int result = ReceiveSome(Handle, bytes, 65536);
        if (result == 0)
            return true;
        if (result < 0)
            PumpBriefly();
        else
            HostCore::PumpPending();
    }
    return false;
}

// Finding the close means reading up to it, so pending data is consumed even when bytes is null.
bool LoopbackSocket::PeerClosed(std::string *bytes, DWORD timeoutMs)
{
    std::string ignored;
    return ReceiveToEnd(bytes ? *bytes : ignored, timeoutMs);
}

std::vector<HWND> TransferWindows()
{
    std::vector<HWND> found;
    for (HWND window : TopLevelWindows("#32770")) {
        // #32770 is the class of all standard dialogs, so the speed and progress controls together
        // tell a transfer window from the rest.
        if (ChildById(window, IDC_SPEED) && ChildById(window, IDC_PROGRESS))
            found.push_back(window);
    }
    return found;
}

TransferView ReadTransferWindow(HWND window)
{
    TransferView view;
    view.Window = window;
    view.Title = WindowText(window);
    view.FileName = WindowText(ChildById(window, IDC_FNAME));
    view.Size = WindowText(ChildById(window, IDC_FSIZE));
    view.BytesLabel = WindowText(ChildById(window, IDC_BYTES_LABEL));
    view.Bytes = WindowText(ChildById(window, IDC_BYTES));
    view.Speed = WindowText(ChildById(window, IDC_SPEED));
    view.CancelText = WindowText(ChildById(window, IDC_CANCEL_TRANSFER));
    view.Progress = static_cast<int>(SendMessageA(ChildById(window, IDC_PROGRESS), PBM_GETPOS, 0, 0));
    HWND open = ChildById(window, IDC_OPEN_FILE);
    // A button that does not exist reads as neither visible nor enabled.
    view.OpenVisible = open && IsWindowVisible(open);
    view.OpenEnabled = open && IsWindowEnabled(open);
    HWND folder = ChildById(window, IDC_OPEN_FOLDER);
    view.FolderVisible = folder && IsWindowVisible(folder);
    view.FolderEnabled = folder && IsWindowEnabled(folder);
    return view;
}

TransferView FindTransferWindow(const std::string &titlePrefix)
{
    for (HWND window : TransferWindows()) {
        // A plain prefix match: "Sending to Bob" also finds "Sending to Bobby", and the first
        // match wins.
        if (WindowText(window).compare(0, titlePrefix.size(), titlePrefix) == 0)
            return ReadTransferWindow(window);
    }
    return TransferView();
}

// Waits in select without pumping, so on the module's own thread it would hold the module up; the
// load tests call it from peer threads.
ConnectOutcome ConnectWithin(SOCKET s, uint16_t port, long timeoutMs)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = LOOPBACK;
    peer.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
        return REFUSED;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    u_long off = 0;
    ioctlsocket(s, FIONBIO, &off);
    if (ready <= 0)
        return TIMED_OUT;
    return FD_ISSET(s, &writable) ? CONNECTED : REFUSED;
}

bool PumpLooking(const std::function<bool()> &condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    // The condition is tested before the clock, so one that comes true during the last slice still
    // counts.
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        const DWORD slice = GetTickCount();
        MSG message;
        while (GetTickCount() - slice < 20 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            HostCore::DispatchOne(message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return true;
}

void UseRealClocks(void *module)
{
    const HMODULE target = static_cast<HMODULE>(module);
    const struct {
        const char *Library, *Function;
    } clocks[] = {{"msvcrt.dll", "time"}, {"kernel32.dll", "GetTickCount"}, {"user32.dll", "SetTimer"},
                  {"user32.dll", "KillTimer"}, {"user32.dll", "GetQueueStatus"}};
    for (const auto &clock : clocks) {
        // Looks the address up in the library itself, not in the module's import table, which
        // holds the replacements.
        FARPROC real = GetProcAddress(GetModuleHandleA(clock.Library), clock.Function);
        harness::PatchImport(target, clock.Library, clock.Function, reinterpret_cast<const void *>(real));
    }
}

HWND RequestDialog()
{
    return FindTopLevel("#32770", "File Transfer Request");
}

void TransferTest::SetUp()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

void TransferTest::TearDown()
{
    // The watcher goes first, so that it cannot act on dialogs while the module unloads. Winsock
    // is released last because the module may still close sockets during Unload.
    ExistingFileWatcher.reset();
    host.Unload();
    WSACleanup();
}

bool LoadWithOptions(harness::TestHost &host, uint32_t flags, const std::vector<DataGroup> &groups)
{
    DataModel model;
    model.Flags = flags;
    model.Groups = groups;
    std::vector<uint8_t> bytes = EncodeDataFile(model, 1024, 768);
    // The file has to be in place before Load, which reads its options from it.
    host.PutFile("data.oye", std::string(bytes.begin(), bytes.end()));
    return host.Load();
}

void TransferTest::Start(uint32_t flags)
{
    DataGroup group;
    group.Name = "Friends";
    // A failed assertion here leaves Start alone; the calling test carries on unless it checks for
    // the failure.
    ASSERT_TRUE(LoadWithOptions(host, flags, {group}));
    host.OwnName("Alice");
    host.Connect();
    host.Activate(true);
    // Clearing last makes Lines() begin with what the test itself causes, not with the traffic of
    // connecting.
    host.ClearRecords();
}

EventResult TransferTest::Whisper(const std::string &from, const std::string &text)
{
    return host.Raise(HM_WHISPER_RECEIVED, from, text);
}

static uint16_t PortAfterColon(const std::string &line)
{
    size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<uint16_t>(atoi(line.c_str() + colon + 1));
}

uint16_t TransferTest::OfferFromModule(const std::string &player, const std::string &path)
{
    size_t before = host.Sent().size();
    // The answer is set before the command because the file dialog opens while the command is
    // being handled.
    host.Fakes().AnswerFileDialog(path);
    host.Command(CMD_SEND_FILE, player);
    if (host.Sent().size() == before)
        return 0;
    const std::string &line = host.Sent().back().Bytes;
    // The first colon must be the one before the port. atoi stops at the first character that is
    // not a digit, so text after the port does no harm.
    size_t colon = line.find(':');
    return colon == std::string::npos ? 0 : static_cast<uint16_t>(atoi(line.c_str() + colon + 1));
}

void TransferTest::AnswerExistingFile(int button)
{
    // The button is captured by value because the watcher outlives this call: it stays until
    // another replaces it or TearDown drops it.
    ExistingFileWatcher = std::make_unique<WindowWatcher>(
        [] { return FindTopLevel("#32770", "Existing File Encountered"); },
        [button](HWND dialog) { ClickButton(dialog, button); });
}

const Transfer *TransferTest::Uploading(const std::string &player, const std::string &name, const std::string &data,
                                       LoopbackSocket &listener, LoopbackSocket &connection)
{
    host.PutFile(name, data);
    const uint16_t port = listener.Bind(true);
    if (!OfferFromModule(player, host.PathOf(name)))
        return nullptr;
    Whisper(player, "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    connection = listener.Accept();
    if (connection.Receive(4) != WireNumber(static_cast<uint32_t>(data.size())) || !connection.SendAll(WireNumber(0)))
        return nullptr;
    HWND window = FindTransferWindow("Sending to " + player).Window;
    const Transfer *record = window ? reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA))
                                    : nullptr;
    if (!record || !host.PumpUntil([record] { return record->State == XFER_SENDING; }))
        return nullptr;
    return record;
}

uint16_t TransferTest::AcceptOfferInModule(const std::string &player, uint16_t port, const std::string &file,
                                           const std::string &path, int existingChoice)
{
    Whisper(player, "@!TCPXFER 127.0.0.1:" + std::to_string(port) + " " + file);
    // Looked for once, without pumping, so the dialog must already be open when Whisper returns.
    HWND request = RequestDialog();
    if (!request)
        return 0;
    if (existingChoice)
        AnswerExistingFile(existingChoice);
    // The count and both dialog answers must be ready before the click, which can set off the
    // whole exchange.
    size_t before = host.Sent().size();
    host.Fakes().AnswerFileDialog(path);
    ClickButton(request, 6);
    host.PumpMessages();
    if (host.Sent().size() == before)
        return 0;
    const std::string &line = host.Sent().back().Bytes;
    // The newest line must be an acceptance; any other line sent after the click counts as no
    // acceptance.
    if (line.find("@!TCPXFEROK ") == std::string::npos)
        return 0;
    return PortAfterColon(line);
}

} // namespace transfers
