// The small dialogs side by side: Add Buddy, Add Group and a note beside the buddy list, and an IM window with its
// Find dialog, for tests/screenshots/dialogs.sh to photograph.
#include <windows.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "harness/ScreenScale.h"
#include "res/resource.h"

using namespace buddies;
using harness::AtScreenScale;

namespace {

void PlaceAt(HWND window, int x, int y)
{
    SetWindowPos(window, HWND_TOP, AtScreenScale(x), AtScreenScale(y), 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

class DialogsScreenshot : public ims::ImTest {};

// Disabled in the suite: it waits for the screenshot script, which names a folder for the two of them to meet
// in through TOLVARIS_SCREENSHOT_SYNC.
TEST_F(DialogsScreenshot, DISABLED_TheBuddyListsDialogsAndFind)
{
    const char *sync = getenv("TOLVARIS_SCREENSHOT_SYNC");
    ASSERT_NE(sync, nullptr) << "run through tests/screenshots/dialogs.sh";
    ASSERT_NO_FATAL_FAILURE(OpenList(host, {{"Friends", {{"Mira Vale"}, {"Odo"}}}}));
    host.OwnName("Me|Too");
    host.Connect();
    host.Activate(true);
    SetWindowPos(ListWindow(), nullptr, AtScreenScale(10), AtScreenScale(10), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(ListButton("+Buddy"), BM_CLICK, 0, 0);
    HWND addBuddy = VisibleDialog("Add Buddy");
    ASSERT_NE(addBuddy, nullptr);
    SetDlgItemTextA(addBuddy, IDC_NAME, "Brask");
    PlaceAt(addBuddy, 200, 10);
    SendMessageA(ListButton("+Group"), BM_CLICK, 0, 0);
    HWND addGroup = VisibleDialog("Add Group");
    ASSERT_NE(addGroup, nullptr);
    PlaceAt(addGroup, 200, 170);
    HWND note = OpenNoteByMenu("Odo");
    ASSERT_NE(note, nullptr);
    SetDlgItemTextA(note, IDC_NOTE, "plays at night");
    PlaceAt(note, 480, 290);

    HWND im = OpenIm("Mira|Vale", "Mira Vale - Me Too");
    ASSERT_NE(im, nullptr);
    PlaceAt(im, 480, 10);
    Received("Mira|Vale", "hey, are you coming to the match tonight?");
    const ims::ImControls controls = ims::ControlsOf(im);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    ims::PressKey(controls.Input, 'F');
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    HWND find = harness::FindTopLevel("#32770", "Find");
    ASSERT_NE(find, nullptr);
    SetDlgItemTextA(find, IDC_FIND_TEXT, "match");
    host.PumpFor(500);

    const std::string folder = sync;
    std::ofstream(folder + "/ready") << "ready\n";
    const std::string done = folder + "/done";
    EXPECT_TRUE(host.PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}

} // namespace
