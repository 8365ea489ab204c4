// Every step of a transfer stopped in every way the user or the host can: Cancel, the window's close box,
// switching the module off and unloading it, from the request box to a transfer resting for the user. Nothing
// crashes or hangs, no window, timer or hook is left, a partial file is never reported finished, and the peer
// hears what it should.
#include "TransferFixture.h"
#include "harness/ImportPatch.h"

#include <algorithm>
#include <optional>
#include <set>

#include "res/resource.h"
#include "transfer/Transfer.h"

using namespace harness;
using namespace transfers;

namespace {

const Transfer *RecordOf(HWND window)
{
    return reinterpret_cast<const Transfer *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The module's hooks that are set and not yet taken off.
std::set<HHOOK> Hooks;
HHOOK WINAPI CountedSetHook(int kind, HOOKPROC proc, HINSTANCE instance, DWORD thread)
{
    HHOOK hook = SetWindowsHookExA(kind, proc, instance, thread);
    if (hook)
        Hooks.insert(hook);
    return hook;
}
BOOL WINAPI CountedUnhook(HHOOK hook)
{
    Hooks.erase(hook);
    return UnhookWindowsHookEx(hook);
}

enum Step { REQUEST_OPEN, SAVE_DIALOG_OPEN, CONNECTING, HANDSHAKE, MID_DATA, RESTING };
enum Stop { CANCEL, CLOSE_WINDOW, SWITCH_OFF, UNLOAD };

const char *const STEP_NAMES[] = {"RequestOpen", "SaveDialogOpen", "Connecting", "Handshake", "MidData", "Resting"};
const char *const STOP_NAMES[] = {"Cancel", "CloseWindow", "SwitchOff", "Unload"};

const uint32_t FILE_SIZE = 300000;
const uint32_t PART = 100000;

class StopTest : public TransferTest, public ::testing::WithParamInterface<std::tuple<Step, Stop>> {
protected:
    Step TheStep() const { return std::get<0>(GetParam()); }
    Stop TheStop() const { return std::get<1>(GetParam()); }
    // The module receives: the test's sender and the module's listening port from its accept line.
    bool Receives() const { return TheStep() != CONNECTING; }

    void SetUp() override
    {
        TransferTest::SetUp();
        Hooks.clear();
        Data = SeededBytes(FILE_SIZE, 90);
    }

    void Begin()
    {
        Start();
        ASSERT_GT(PatchImport(host.Module(), "user32.dll", "SetWindowsHookExA", reinterpret_cast<void *>(CountedSetHook)),
                  0);
        ASSERT_GT(PatchImport(host.Module(), "user32.dll", "UnhookWindowsHookEx", reinterpret_cast<void *>(CountedUnhook)),
                  0);
        host.AfterShutdown = [this](HMODULE) {
            EXPECT_TRUE(host.Clock().Timers().empty()) << host.Clock().Timers().size() << " timers left, the first "
                                                       << host.Clock().Timers()[0].Id;
            EXPECT_TRUE(Hooks.empty()) << Hooks.size() << " hooks left";
            EXPECT_TRUE(TransferWindows().empty());
            EXPECT_EQ(RequestDialog(), nullptr);
        };
    }

    // Shutdown as a host calls it, whatever the module is doing; the library is freed only afterwards.
    void ShutdownNow()
    {
        auto shutdown = reinterpret_cast<void(__cdecl *)()>(GetProcAddress(host.Module(), "Shutdown"));
        ASSERT_NE(shutdown, nullptr);
        shutdown();
    }

    // The offer from Bob, with the request box open.
    void Offer()
    {
        SenderPort = Sender.Bind(false);
        Whisper("Bob", "@!TCPXFER 127.0.0.1:" + std::to_string(SenderPort) + " data.bin");
    }
    // The listening port of the module's accept line, 0 when none went out.
    uint16_t AcceptedPort() const
    {
        for (const std::string &line : host.SentTexts()) {
            if (line.rfind("wh Bob @!TCPXFEROK 127.0.0.1:", 0) == 0)
                return static_cast<uint16_t>(atoi(line.c_str() + line.find(':') + 1));
        }
        return 0;
    }
    void AnswerYes(std::function<std::optional<std::string>(const FileDialogCall &)> answer)
    {
        host.Fakes().AnswerFileDialog(std::move(answer));
        ClickButton(RequestDialog(), IDC_REQUEST_YES);
    }

    // Brings the transfer to the step (the save dialog's step stops inside the dialog).
    void Reach()
    {
        if (TheStep() == CONNECTING) {
            host.PutFile("out.bin", Data);
            const uint16_t port = Listener.Bind(true);
            host.Fakes().AnswerFileDialog(host.PathOf("out.bin"));
            host.Command(CMD_SEND_FILE, "Bob");
            Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
            return;
        }
        Offer();
        ASSERT_TRUE(RequestDialog());
        if (TheStep() == REQUEST_OPEN)
            return;
        if (TheStep() == SAVE_DIALOG_OPEN) {
            host.ClearRecords();
            AnswerYes([this](const FileDialogCall &) -> std::optional<std::string> {
                const Stop stop = TheStop();
                if (stop == SWITCH_OFF)
                    host.Activate(false);
                if (stop == UNLOAD)
                    ShutdownNow();
                // The dialog's own Cancel and its close box both cancel it.
                if (stop == CANCEL || stop == CLOSE_WINDOW)
                    return std::nullopt;
                return host.PathOf("in.bin");
            });
            return;
        }
        AnswerYes([this](const FileDialogCall &) { return std::optional<std::string>(host.PathOf("in.bin")); });
        ASSERT_NE(AcceptedPort(), 0);
        ASSERT_TRUE(Sender.Connect(AcceptedPort()));
        const Transfer *record = RecordOf(Window());
        ASSERT_TRUE(host.PumpUntil([&] { return record->State == XFER_WAITING_FOR_SIZE; }));
        if (TheStep() == HANDSHAKE)
            return;
        Handshake();
        if (TheStep() == RESTING)
            host.Fakes().QueueStatus = QS_KEY;
        ASSERT_TRUE(Sender.SendAll(Data.substr(0, PART)));
        if (TheStep() == MID_DATA) {
            ASSERT_TRUE(host.PumpUntil([&] { return record->BytesDone == PART; }));
        } else {
            ASSERT_TRUE(host.PumpUntil([&] { return record->Resting; }));
            ASSERT_FALSE(Hooks.empty()) << "a resting transfer watches the queue";
        }
    }

    void Handshake()
    {
        ASSERT_TRUE(Sender.SendAll(WireNumber(FILE_SIZE)));
        ASSERT_EQ(Sender.Receive(4), WireNumber(0));
    }

    HWND Window() const { return TransferWindows().empty() ? nullptr : TransferWindows()[0]; }

    void StopIt()
    {
        if (TheStep() == SAVE_DIALOG_OPEN)
            return;
        host.ClearRecords();
        switch (TheStop()) {
        case CANCEL:
            if (TheStep() == REQUEST_OPEN) {
                ClickButton(RequestDialog(), IDC_REQUEST_NO);
            } else {
                host.AnswerMessageBox(IDOK);
                ClickButton(Window(), IDC_CANCEL_TRANSFER);
            }
            break;
        case CLOSE_WINDOW:
            if (TheStep() != REQUEST_OPEN)
                host.AnswerMessageBox(IDOK);
            SendMessageA(TheStep() == REQUEST_OPEN ? RequestDialog() : Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SWITCH_OFF:
            host.Activate(false);
            break;
        case UNLOAD:
            ShutdownNow();
            break;
        }
    }

    // After a switch-off the transfer goes on to its end as if nothing had happened.
    void GoOnToTheEnd()
    {
        if (TheStep() == REQUEST_OPEN) {
            ClickButton(RequestDialog(), IDC_REQUEST_NO);
            EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
            return;
        }
        if (TheStep() == CONNECTING) {
            LoopbackSocket connection = Listener.Accept();
            ASSERT_TRUE(connection.Valid());
            ASSERT_EQ(connection.Receive(4), WireNumber(FILE_SIZE));
            ASSERT_TRUE(connection.SendAll(WireNumber(0)));
            std::string bytes;
            ASSERT_TRUE(connection.ReceiveToEnd(bytes));
            EXPECT_TRUE(bytes == Data);
            EXPECT_TRUE(host.PumpUntil([&] { return FindTransferWindow("Finished sending.").Window; }));
            return;
        }
        uint32_t from = TheStep() == MID_DATA || TheStep() == RESTING ? PART : 0;
        if (TheStep() == SAVE_DIALOG_OPEN) {
            ASSERT_NE(AcceptedPort(), 0);
            ASSERT_TRUE(Sender.Connect(AcceptedPort()));
        }
        if (TheStep() == SAVE_DIALOG_OPEN || TheStep() == HANDSHAKE)
            Handshake();
        host.Fakes().QueueStatus = 0;
        host.Advance(100);
        ASSERT_TRUE(Sender.SendAll(Data.substr(from)));
        EXPECT_TRUE(Sender.PeerClosed());
        EXPECT_TRUE(host.PumpUntil([&] { return FindTransferWindow("Finished downloading.").Window; }));
        EXPECT_TRUE(host.ReadFile("in.bin") == Data);
    }

    // What the peer hears of a transfer stopped by Cancel, the close box or the unload: a decline while nothing
    // was agreed, the connection's close once there is one.
    void ExpectPeerTold()
    {
        const bool declines = TheStep() == SAVE_DIALOG_OPEN || (TheStep() == REQUEST_OPEN && TheStop() == CANCEL);
        if (TheStop() == UNLOAD || !declines)
            EXPECT_TRUE(Lines().empty()) << Lines()[0];
        else
            EXPECT_EQ(Lines(), (std::vector<std::string>{"wh Bob @!TCPXFERNO\n"}));
        if (TheStep() == CONNECTING) {
            // The connect may not have got as far as the listening socket's queue.
            LoopbackSocket connection = Listener.Accept(300);
            EXPECT_TRUE(!connection.Valid() || connection.PeerClosed());
        } else if (TheStep() >= HANDSHAKE) {
            EXPECT_TRUE(Sender.PeerClosed());
        }
    }

    std::string Data;
    LoopbackSocket Sender;
    uint16_t SenderPort = 0;
    LoopbackSocket Listener;
};

TEST_P(StopTest, NothingIsLeftAndThePeerIsTold)
{
    Begin();
    Reach();
    if (HasFatalFailure())
        return;
    StopIt();
    if (TheStop() == SWITCH_OFF) {
        EXPECT_TRUE(host.MessageBoxes().empty()) << host.MessageBoxes()[0].Text;
        GoOnToTheEnd();
        host.Unload();
        return;
    }
    if (TheStep() == REQUEST_OPEN && TheStop() == CLOSE_WINDOW) {
        // The request's close box does nothing: the offer waits for Yes or No.
        EXPECT_TRUE(RequestDialog());
        EXPECT_TRUE(Lines().empty());
        host.Unload();
        return;
    }
    if (TheStop() != UNLOAD) {
        EXPECT_TRUE(TransferWindows().empty());
        EXPECT_EQ(RequestDialog(), nullptr);
        EXPECT_TRUE(Hooks.empty()) << "the watch for the user outlived the transfer";
        EXPECT_EQ(host.HostTimer(RETRY_TIMER), nullptr);
    }
    ExpectPeerTold();
    // Never reported finished: what came stays as it came, to be resumed.
    EXPECT_TRUE(host.ShellCalls().empty());
    if (TheStep() == MID_DATA) {
        EXPECT_TRUE(host.ReadFile("in.bin") == Data.substr(0, PART));
    }
    if (TheStep() == SAVE_DIALOG_OPEN && TheStop() == UNLOAD) {
        EXPECT_FALSE(host.HasFile("in.bin"));
    }
    host.Unload();
}

INSTANTIATE_TEST_SUITE_P(Transfers, StopTest,
                         ::testing::Combine(::testing::Values(REQUEST_OPEN, SAVE_DIALOG_OPEN, CONNECTING, HANDSHAKE,
                                                              MID_DATA, RESTING),
                                            ::testing::Values(CANCEL, CLOSE_WINDOW, SWITCH_OFF, UNLOAD)),
                         [](const ::testing::TestParamInfo<std::tuple<Step, Stop>> &info) {
                             return std::string(STEP_NAMES[std::get<0>(info.param)]) + "_" +
                                    STOP_NAMES[std::get<1>(info.param)];
                         });

// The host unloads the module while it asks about an existing file, ending the dialog first with Cancel as the
// stand-in host does: the download being made goes with its window, the file stays as it was, nothing is sent.
TEST_F(StopTest, UnloadWhileAskedAboutAnExistingFileLeavesNothing)
{
    Begin();
    host.PutFile("in.bin", "old");
    Offer();
    ASSERT_TRUE(RequestDialog());
    host.ClearRecords();
    WindowWatcher unloader([] { return FindTopLevel("#32770", "Existing File Encountered"); },
                           [this](HWND dialog) {
                               ShutdownNow();
                               PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                           });
    AnswerYes([this](const FileDialogCall &) { return std::optional<std::string>(host.PathOf("in.bin")); });
    EXPECT_TRUE(unloader.Acted());
    EXPECT_TRUE(Lines().empty()) << Lines()[0];
    EXPECT_EQ(host.FileDialogs().size(), 1u) << "the save dialog came again after the unload";
    EXPECT_EQ(host.ReadFile("in.bin"), "old");
    host.Unload();
}

} // namespace
