// The Transfers window over the buddy list, with an online notice at the bottom right, for
// tests/screenshots/transfer-history.sh to photograph.
#include <winsock2.h>
#include <windows.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "BuddyListFixture.h"
#include "TransferFixture.h"
#include "res/resource.h"

using namespace transfers;

namespace {

// Fills the transfer history with four different outcomes before the window is photographed: a
// finished download, one cut off half-way, an offer refused here and an offer declined by the
// other side.
class TransferHistoryScreenshot : public TransferTest {
protected:
    // Plays the sending side over a real loopback socket: it announces the size in 4 bytes, waits
    // for a 4-byte answer, then sends the data. False if the handshake fails or the expected
    // closing title does not appear within 10 seconds.
    bool Download(const std::string &file, uint32_t size, bool closeHalfWay)
    {
        LoopbackSocket sender;
        uint16_t listenPort = AcceptOfferInModule("Bob", sender.Bind(false), file, host.PathOf(file));
        if (!listenPort || !sender.Connect(listenPort) || !sender.SendAll(WireNumber(size)) ||
            sender.Receive(4).size() != 4)
            return false;
        const std::string bytes = SeededBytes(size, 5);
        // With closeHalfWay, a size of 40000 is announced but only 20000 bytes go out before the
        // socket closes, so the transfer ends short.
        sender.SendAll(closeHalfWay ? bytes.substr(0, size / 2) : bytes);
        if (closeHalfWay)
            sender.Close();
        const char *title = closeHalfWay ? "Transfer Stopped" : "Finished downloading.";
        HWND window = nullptr;
        // The lambda also keeps the window it finds, so that it can be destroyed below and stay
        // out of the picture.
        bool ended = host.PumpUntil([&] { return (window = FindTransferWindow(title).Window) != nullptr; }, 10000);
        if (window)
            DestroyWindow(window);
        return ended;
    }
};

// Disabled in the suite: it waits for the screenshot script, which names a folder for the two of them to meet
// in through TOLVARIS_SCREENSHOT_SYNC.
TEST_F(TransferHistoryScreenshot, DISABLED_TheTransfersWindowAndAnOnlineNotice)
{
    const char *sync = getenv("TOLVARIS_SCREENSHOT_SYNC");
    ASSERT_NE(sync, nullptr) << "run through tests/screenshots/transfer-history.sh";
    host.PutFile("keeping.txt", "Tolvaris keeping file 1\r\nalert\tMarrowen\r\n");
    DataGroup group;
    group.Name = "Friends";
    group.Expanded = true;
    group.Buddies = {{"Marrowen", ""}, {"Bob", ""}};
    ASSERT_TRUE(LoadWithOptions(host, TRANSFER_TEST_FLAGS, {group}));
    host.OwnName("Alice");
    host.Connect();
    host.Activate(true);

    ASSERT_TRUE(Download("holiday photos.zip", 307200, false));
    // Just over two minutes, in milliseconds, between the two downloads.
    host.Advance(125000);
    ASSERT_TRUE(Download("match recording.dem", 40000, true));
    Whisper("Bob", "@!TCPXFER 10.0.0.5:1983 song.mp3");
    harness::ClickButton(RequestDialog(), IDC_REQUEST_NO);
    host.PutFile("notes.txt", "notes for the raid");
    // The offer has to be pending before Bob's refusal arrives, or there would be nothing to
    // decline.
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("notes.txt")), 0);
    Whisper("Bob", "@!TCPXFERNO");
    DestroyWindow(FindTransferWindow("Transfer Declined").Window);

    host.Beckon();
    SetWindowPos(buddies::ListWindow(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(buddies::ListWindow(), WM_COMMAND, MAKEWPARAM(IDM_TRANSFERS, 0), 0);
    HWND transfers = buddies::VisibleDialog("Transfers");
    ASSERT_TRUE(transfers);
    SetWindowPos(transfers, nullptr, 120, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Counted before the checks are answered, to mark where the new sends begin.
    size_t from = host.Sent().size();
    ASSERT_TRUE(buddies::AnswerChecks(host, from, {"Marrowen"},
                                      [](const std::string &answered) { return answered == "Marrowen"; }));
    host.PumpFor(500);

    const std::string folder = sync;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // wait starts.
    std::ofstream(folder + "/ready") << "ready\n";
    const std::string done = folder + "/done";
    EXPECT_TRUE(host.PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}

} // namespace
