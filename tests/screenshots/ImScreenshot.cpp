// An IM window with a short conversation below the end of yesterday's from the log, held on screen while
// tests/screenshots/im-window.sh photographs it.
#include <windows.h>
#include <stdlib.h>

#include <fstream>

#include "ImFixture.h"
#include "harness/ScreenScale.h"

using namespace harness;
using namespace ims;

// Disabled in the suite: it waits for the screenshot script, which names a folder for the two of them to meet
// in through TOLVARIS_SCREENSHOT_SYNC.
TEST_F(ImTest, DISABLED_ScreenshotOfAShortConversation)
{
    const char *sync = getenv("TOLVARIS_SCREENSHOT_SYNC");
    ASSERT_NE(sync, nullptr) << "run through tests/screenshots/im-window.sh";
    CreateDirectoryA(LogFolder().c_str(), nullptr);
    host.PutFile("logs\\Mira Vale_log.txt", "Tolvaris Whisper Log---------------\r\n"
                                           "Session started Thursday 17/12/2026 21:40\r\n"
                                           "Mira Vale:  gg, that was close\r\n"
                                           "[ next time we win :o) ]\r\n");
    Start();

    ImControls im = ControlsOf(OpenIm("Mira|Vale", "Mira Vale - Me Too"));
    ASSERT_NE(im.Window, nullptr);
    SetWindowPos(im.Window, nullptr, AtScreenScale(40), AtScreenScale(40), AtScreenScale(420), AtScreenScale(280),
                 SWP_NOZORDER);
    Received("Mira|Vale", "hey, are you coming to the match tonight? #SA");
    host.SetLocalTime(2026, 12, 18, 9, 6, 12);
    Sent("Mira|Vale", "sure, see you there #SE");
    host.SetLocalTime(2026, 12, 18, 9, 6, 40);
    Received("Mira|Vale", "great! the map is at www.example.org/maps");
    Type(im.Input, "bringing snacks");
    SetForegroundWindow(im.Window);
    SetFocus(im.Input);
    EXPECT_EQ(HistoryOf(im.Window), "Session started Thursday 17/12/2026 21:40\r\r\n"
                                    "Mira Vale:  gg, that was close\r\r\n"
                                    "[ next time we win :o) ]\r\r\n"
                                    "----------------------------------------\r\r\n"
                                    "Mira Vale:  hey, are you coming to the match tonight? :o)\r\r\n"
                                    "[ sure, see you there :oD ]\r\r\n"
                                    "Mira Vale:  great! the map is at www.example.org/maps");
    host.PumpFor(500);

    const std::string folder = sync;
    std::ofstream(folder + "/ready") << "ready\n";
    const std::string done = folder + "/done";
    EXPECT_TRUE(host.PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}
