// The dialogs' texts as Wine draws them in the test prefixes: every label and check box text fits the room its
// template gives it. That the prefix has the templates' font with its real metrics is tools/wine-prefix.sh's
// own check.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

// The check mark's square and the gap before the text, as the button control draws them at 96 dots per inch.
const int CHECK_BOX_ROOM = 13 + 4;

// The width the control's text takes in the control's own font, and the width it has for it; for a check box of
// several lines, the height its wrapped text takes and the height it has.
struct TextRoom {
    std::string Text;
    int Needed;
    int Available;
};

BOOL CALLBACK CollectTextRoom(HWND control, LPARAM param)
{
    auto *rooms = reinterpret_cast<std::vector<TextRoom> *>(param);
    std::string kind = harness::ClassName(control);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    bool checkBox = kind == "Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    bool label = kind == "Static" && (style & SS_TYPEMASK) == SS_LEFT;
    std::string text = harness::WindowText(control);
    if ((!checkBox && !label) || text.empty() || text.find('\n') != std::string::npos)
        return TRUE;
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT client = harness::ClientRect(control);
    if (checkBox && (style & BS_MULTILINE)) {
        // Wrapped at words beside the check mark: the lines must fit the control's height.
        RECT wrapped = {0, 0, client.right - CHECK_BOX_ROOM, 0};
        DrawTextA(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
        rooms->push_back({text, static_cast<int>(wrapped.bottom), client.bottom});
    } else {
        SIZE size = {};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        rooms->push_back({text, static_cast<int>(size.cx) + (checkBox ? CHECK_BOX_ROOM : 0), client.right});
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return TRUE;
}

} // namespace

using DialogTextTest = harness::ModuleTest;

TEST_F(DialogTextTest, EveryLabelAndCheckBoxTextFitsItsControl)
{
    DataFixture fixture;
    fixture.Groups = {{"Friends", {{"Ann"}}}};
    PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.Beckon();
    ASSERT_NE(ListWindow(), nullptr);
    SendMessageA(ListButton("+Buddy"), BM_CLICK, 0, 0);
    SendMessageA(ListButton("Settings"), BM_CLICK, 0, 0);
    SendMessageA(ListWindow(), WM_COMMAND, IDM_MORE, 0);
    for (const char *title : {"Add Buddy", "Tolvaris Settings", "More..."}) {
        HWND dialog = VisibleDialog(title);
        ASSERT_NE(dialog, nullptr) << title;
        std::vector<TextRoom> rooms;
        EnumChildWindows(dialog, CollectTextRoom, reinterpret_cast<LPARAM>(&rooms));
        EXPECT_FALSE(rooms.empty()) << title;
        for (const TextRoom &room : rooms)
            EXPECT_LE(room.Needed, room.Available) << title << ": \"" << room.Text << "\"";
    }
}
