// A finished download beside a send held half-way, for tests/screenshots/transfer-windows.sh to photograph.
#include <winsock2.h>
#include <windows.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "TransferFixture.h"
#include "harness/ScreenScale.h"

using namespace transfers;

namespace {

class TransferScreenshot : public TransferTest {
protected:
    // Bob's offer of a file accepted into path; the test's sender connects to the module and sends all of bytes.
    bool Download(const std::string &path, const std::string &bytes)
    {
        LoopbackSocket sender;
        uint16_t listenPort = AcceptOfferInModule("Bob", sender.Bind(false), "data.bin", host.PathOf(path));
        if (!listenPort || !sender.Connect(listenPort) || !sender.SendAll(WireNumber(uint32_t(bytes.size()))) ||
            sender.Receive(4).size() != 4 || !sender.SendAll(bytes))
            return false;
        return host.PumpUntil([] { return FindTransferWindow("Finished downloading.").Window != nullptr; }, 10000);
    }
};

// Disabled in the suite: it waits for the screenshot script, which names a folder for the two of them to meet
// in through TOLVARIS_SCREENSHOT_SYNC. The send is held half-way by a receiver that stops reading.
TEST_F(TransferScreenshot, DISABLED_ASendingAndAReceivingWindow)
{
    const char *sync = getenv("TOLVARIS_SCREENSHOT_SYNC");
    ASSERT_NE(sync, nullptr) << "run through tests/screenshots/transfer-windows.sh";
    Start();
    ASSERT_TRUE(Download("holiday photos.zip", SeededBytes(307200, 11)));

    host.PutFile("match recording.dem", SeededBytes(16 * 1024 * 1024, 12));
    LoopbackSocket listener;
    uint16_t port = listener.Bind(true);
    int receiveBuffer = 8192;
    setsockopt(listener.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receiveBuffer),
               sizeof receiveBuffer);
    ASSERT_NE(OfferFromModule("Bob", host.PathOf("match recording.dem")), 0);
    Whisper("Bob", "@!TCPXFEROK 127.0.0.1:" + std::to_string(port));
    LoopbackSocket receiver = listener.Accept();
    ASSERT_TRUE(receiver.Valid());
    ASSERT_EQ(receiver.Receive(4).size(), 4u);
    receiver.SendAll(WireNumber(0));
    receiver.Receive(3 * 1024 * 1024);
    // A second later the next piece brings the counters up to date.
    host.Advance(1000);
    receiver.Receive(64 * 1024);
    host.PumpFor(300);
    SetWindowPos(FindTransferWindow("Finished downloading.").Window, nullptr, harness::AtScreenScale(20), harness::AtScreenScale(40), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(FindTransferWindow("Sending to Bob").Window, nullptr, harness::AtScreenScale(330), harness::AtScreenScale(40), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    host.PumpFor(500);

    const std::string folder = sync;
    std::ofstream(folder + "/ready") << "ready\n";
    const std::string done = folder + "/done";
    EXPECT_TRUE(host.PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}

} // namespace
