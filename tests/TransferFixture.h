// Shared by the transfer tests: a module set up for transfers, loopback sockets that the test drives itself
// while the module's notifications are pumped, and the transfer windows as the user finds them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "harness/Harness.h"
#include "model/DataCodec.h"

struct Transfer;

namespace transfers {

// HideTransferTalk only: no window opens for a whisper and the module is switched on by the test.
const uint32_t TRANSFER_TEST_FLAGS = SETTING_HIDE_TRANSFER_TALK;
const uint32_t LOOPBACK = 0x0100007F; // 127.0.0.1 in network order

// A seeded file: the same seed gives the same bytes.
std::string SeededBytes(size_t size, uint32_t seed);
std::string WireNumber(uint32_t value);
uint32_t WireNumberAt(const std::string &bytes, size_t at = 0);

// A non-blocking loopback socket whose waits pump the thread's messages, so that the module in the same thread
// keeps working while the test waits for it.
class LoopbackSocket {
public:
    LoopbackSocket() = default;
    explicit LoopbackSocket(SOCKET s) : Handle(s) {}
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket &&other) noexcept : Handle(other.Handle) { other.Handle = INVALID_SOCKET; }
    LoopbackSocket &operator=(LoopbackSocket &&other) noexcept;

    // Binds to 127.0.0.1 at an ephemeral port (listening when asked) and returns that port (host order).
    uint16_t Bind(bool listening);
    // Connects to 127.0.0.1:port; true once connected.
    bool Connect(uint16_t port, DWORD timeoutMs = 5000);
    // Accepts the next connection on a listening socket.
    LoopbackSocket Accept(DWORD timeoutMs = 5000);
    // Sends everything; false when the peer is gone or the time runs out.
    bool SendAll(const std::string &bytes, DWORD timeoutMs = 10000);
    // Receives until count bytes are there, the peer closes, or the time runs out.
    std::string Receive(size_t count, DWORD timeoutMs = 10000);
    // Receives until the peer closes (true) or the time runs out (false).
    bool ReceiveToEnd(std::string &bytes, DWORD timeoutMs = 20000);
    // True when the peer has closed the connection (after any data it sent has been read into bytes).
    bool PeerClosed(std::string *bytes = nullptr, DWORD timeoutMs = 5000);
    void Close();
    SOCKET Get() const { return Handle; }
    bool Valid() const { return Handle != INVALID_SOCKET; }

private:
    SOCKET Handle = INVALID_SOCKET;
};

// A transfer window's texts as the user reads them.
struct TransferView {
    HWND Window = nullptr;
    std::string Title;
    std::string FileName;
    std::string Size;
    std::string BytesLabel;
    std::string Bytes;
    std::string Speed;
    std::string CancelText;
    int Progress = -1;
    bool OpenVisible = false;
    bool OpenEnabled = false;
    bool FolderVisible = false; // Open Folder
    bool FolderEnabled = false;
};
std::vector<HWND> TransferWindows();
TransferView ReadTransferWindow(HWND window);
// The transfer window whose title begins with prefix ("Sending to Bob"), or a view with a null Window.
TransferView FindTransferWindow(const std::string &titlePrefix);
HWND RequestDialog();
// A connect from s to the loopback port that gives up after timeoutMs (a listening socket whose queue is full
// would hold it for ever); s is left blocking.
enum ConnectOutcome { CONNECTED, REFUSED, TIMED_OUT };
ConnectOutcome ConnectWithin(SOCKET s, uint16_t port, long timeoutMs);
// The host's loop, looking at condition at least every 20 ms, until it holds (true) or timeoutMs have passed: while
// data moves the queue is never empty, and a loop that waited for it to empty would see the transfer end first.
bool PumpLooking(const std::function<bool()> &condition, DWORD timeoutMs);
// Points the module's clocks, timers and queue status (msvcrt's time, GetTickCount, SetTimer, KillTimer,
// GetQueueStatus) back at the real ones, which the harness made virtual: for the benchmark's modules, which pace
// their windows and their work as in use, and for a test whose real input must reach the host's loop in real time.
void UseRealClocks(void *module);
// Writes a data file with these options and groups beside the host's module copy and loads the module from it.
bool LoadWithOptions(harness::TestHost &host, uint32_t flags, const std::vector<DataGroup> &groups = {});

// send as the module finds it once the test takes a socket's sends: every byte is taken at once and counted, and
// none reaches the wire, as if the peer read faster than anything sends; other sockets send as usual.
void TakeSends(void *module, SOCKET socket);
// The bytes taken from the socket since TakeSends.
size_t TakenBytes(SOCKET socket);

class TransferTest : public harness::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the data file with these options, loads, names itself Alice, connects and switches on.
    void Start(uint32_t flags = TRANSFER_TEST_FLAGS);

    // A whisper from a player, as the host reports it.
    EventResult Whisper(const std::string &from, const std::string &text);
    // The lines sent to the server since the records were last cleared.
    std::vector<std::string> Lines() const { return host.SentTexts(); }

    // The module offers the file at path to player: the open dialog answers path. Returns the offer line's port
    // (0 when no offer line went out).
    uint16_t OfferFromModule(const std::string &player, const std::string &path);
    // An offer from player for file from port reaches the module; the user says Yes and saves to path (the
    // Existing File dialog, if it comes up, is answered with existingChoice). Returns the module's listening
    // port from the accept line (0 when none went out).
    uint16_t AcceptOfferInModule(const std::string &player, uint16_t port, const std::string &file,
                                 const std::string &path, int existingChoice = 0);
    // The module sends data, put in its folder as name, to player, whose connection is accepted on listener into
    // connection; the size handshake done and the upload sending. Its record, or null.
    const Transfer *Uploading(const std::string &player, const std::string &name, const std::string &data,
                                     LoopbackSocket &listener, LoopbackSocket &connection);
    // Answers the Existing File dialog with the button when it comes up inside the next call.
    void AnswerExistingFile(int button);
    std::unique_ptr<harness::WindowWatcher> ExistingFileWatcher;
};

} // namespace transfers
