// The buddy list with its settings dialog open, for tests/screenshots/settings-dialog.sh to photograph.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <stdlib.h>
#include <string>

#include "BuddyListFixture.h"
#include "harness/ScreenScale.h"
#include "harness/Harness.h"

using namespace buddies;

using SettingsScreenshot = harness::ModuleTest;

// Disabled in the suite: it waits for the screenshot script, which names a folder for the two of them to meet
// in through TOLVARIS_SCREENSHOT_SYNC.
TEST_F(SettingsScreenshot, DISABLED_TheSettingsDialogOverTheBuddyList)
{
    const char *sync = getenv("TOLVARIS_SCREENSHOT_SYNC");
    ASSERT_NE(sync, nullptr) << "run through tests/screenshots/settings-dialog.sh";
    const RECT place = {20, 20, 200, 330};
    DataFixture fixture;
    fixture.Groups = {{"Friends", {{"Mira Vale"}, {"Odo"}}}, {"Guild", {{"Brask"}}}};
    fixture.Rect = &place;
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
    SendMessageA(ListButton("Settings"), BM_CLICK, 0, 0);
    HWND dialog = VisibleDialog("Tolvaris Settings");
    ASSERT_NE(dialog, nullptr);
    SetWindowPos(dialog, HWND_TOP, harness::AtScreenScale(230), harness::AtScreenScale(20), 0, 0, SWP_NOSIZE);
    SetForegroundWindow(dialog);
    host.PumpFor(500);

    const std::string folder = sync;
    std::ofstream(folder + "/ready") << "ready\n";
    const std::string done = folder + "/done";
    EXPECT_TRUE(host.PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}
