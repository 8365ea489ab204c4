// The buddy list as a user works it: the Options menu opened from the menu bar, the dialogs' clipboard keys, More...
// closed with its close box, a maximised window, and what a save writes after a delete or a rename.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;
using harness::MenuItem;

namespace {

const GroupRow FRIENDS = {"Friends", {{"Ann"}, {"Bob"}}};
const GroupRow FAMILY = {"Family", {{"Gus"}}};

class BuddyListUse : public harness::ModuleTest {
protected:
    void Open(const std::vector<GroupRow> &groups) { OpenList(host, groups); }
};

// ---- The Options menu ----

// The items as "text id", "text >" for a submenu and "-" for a separator.
std::vector<std::string> Shown(HMENU menu)
{
    std::vector<std::string> shown;
    for (const MenuItem &item : harness::ReadMenu(menu)) {
        if (item.Separator)
            shown.push_back("-");
        else if (item.Submenu)
            shown.push_back(item.Text + " >");
        else
            shown.push_back(item.Text + " " + std::to_string(item.Id));
    }
    return shown;
}

TEST_F(BuddyListUse, TheOptionsMenuHasItsItemsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HMENU bar = GetMenu(ListWindow());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Shown(bar), (std::vector<std::string>{"File >", "Options >"}));
    EXPECT_EQ(Shown(GetSubMenu(bar, 0)), (std::vector<std::string>{"&Undo Delete\tCtrl+Z 41551",
                                                                   "&Search History...\tCtrl+Shift+F 41550",
                                                                   "&Transfers 41600", "-", "E&xit 40017"}));
    HMENU options = GetSubMenu(bar, 1);
    EXPECT_EQ(Shown(options), (std::vector<std::string>{"&Add >", "-", "&Config... 40021", "-", "More... 40022"}));
    EXPECT_EQ(Shown(GetSubMenu(options, 0)), (std::vector<std::string>{"&Buddy... 40019", "&Group... 40020"}));
}

struct MenuPathCase {
    const char *Title;
    std::vector<UINT> Keys; // pressed once the menu bar is entered with its first menu selected
    const char *Dialog;
};

void PrintTo(const MenuPathCase &test, std::ostream *out)
{
    *out << test.Title;
}

class OptionsMenu : public BuddyListUse, public ::testing::WithParamInterface<MenuPathCase> {};

// The way a user goes with the keyboard: the menu bar entered (F10 or Alt), Right to Options, down its items and
// into Add, Enter. The command the chosen item carries opens its dialog; choosing it again closes it.
TEST_P(OptionsMenu, ItsItemsOpenTheirDialogs)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND list = ListWindow();
    auto choose = [&] {
        for (UINT key : GetParam().Keys) {
            PostMessageA(list, WM_KEYDOWN, key, 1);
            PostMessageA(list, WM_KEYUP, key, 0xC0000001);
        }
        // Should the menu not end by itself, Escape ends it and the dialog's absence fails the test.
        harness::WindowWatcher stuck([] { return static_cast<HWND>(nullptr); }, [](HWND) {}, 3000, [list] {
            for (int i = 0; i < 3; ++i)
                PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 1);
        });
        SendMessageA(list, WM_SYSCOMMAND, SC_KEYMENU, 0);
        host.PumpMessages();
    };
    choose();
    HWND dialog = VisibleDialog(GetParam().Dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(harness::Owner(dialog), list);
    choose();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(VisibleDialog(GetParam().Dialog), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, OptionsMenu,
    ::testing::Values(MenuPathCase{"AddBuddy", {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_RETURN}, "Add Buddy"},
                      MenuPathCase{"AddGroup", {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, "Add Group"},
                      MenuPathCase{"Config", {VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}, "Tolvaris Settings"},
                      MenuPathCase{"More", {VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, "More..."}),
    [](const ::testing::TestParamInfo<MenuPathCase> &info) { return info.param.Title; });

// More... keeps a stale handle when it closes itself: the next command must still open it, at once.
TEST_F(BuddyListUse, MoreClosedWithItsCloseBoxOpensAgainAtTheNextCommand)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    SendMessageA(ListWindow(), WM_COMMAND, IDM_MORE, 0);
    HWND dialog = VisibleDialog("More...");
    ASSERT_NE(dialog, nullptr);
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    host.PumpMessages();
    EXPECT_FALSE(IsWindow(dialog));

    SendMessageA(ListWindow(), WM_COMMAND, IDM_MORE, 0);
    EXPECT_NE(VisibleDialog("More..."), nullptr);
}

// ---- Ctrl+C and Ctrl+V in the dialogs' boxes ----

std::string ClipboardText()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char *>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The key as the host's message loop delivers it with Control held: the key-down, then the character it types.
void PressWithControl(harness::TestHost &host, HWND box, UINT key, UINT scan)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(box, WM_KEYDOWN, key, (scan << 16) | 1);
    host.PumpMessages();
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
}

struct BoxCase {
    const char *Title;
    std::function<HWND()> OpenDialog;
    int Box;
};

void PrintTo(const BoxCase &test, std::ostream *out)
{
    *out << test.Title;
}

class ClipboardKeys : public BuddyListUse, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ClipboardKeys, CopyAndPasteOnceEach)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = GetParam().OpenDialog();
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, GetParam().Box);
    ASSERT_NE(box, nullptr);
    SetWindowTextA(box, "abc");
    ims::PutOnClipboard("stale");

    SendMessageA(box, EM_SETSEL, 1, 3);
    PressWithControl(host, box, 'C', 0x2E);
    EXPECT_EQ(ClipboardText(), "bc");
    EXPECT_EQ(harness::WindowText(box), "abc");

    SendMessageA(box, EM_SETSEL, 0, 0);
    PressWithControl(host, box, 'V', 0x2F);
    EXPECT_EQ(harness::WindowText(box), "bcabc");
    EXPECT_TRUE(IsWindow(dialog));
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, ClipboardKeys,
    ::testing::Values(BoxCase{"AddBuddy",
                              [] {
                                  SendMessageA(ListButton("+Buddy"), BM_CLICK, 0, 0);
                                  return VisibleDialog("Add Buddy");
                              },
                              IDC_NAME},
                      BoxCase{"AddGroup",
                              [] {
                                  SendMessageA(ListButton("+Group"), BM_CLICK, 0, 0);
                                  return VisibleDialog("Add Group");
                              },
                              IDC_NAME},
                      BoxCase{"Note", [] { return OpenNoteByMenu("Ann"); }, IDC_NOTE}),
    [](const ::testing::TestParamInfo<BoxCase> &info) { return info.param.Title; });

// ---- A maximised list ----

TEST_F(BuddyListUse, AMaximisedListLaysItsControlsOutForItsSizeAndRestoresToItsRectangle)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND list = ListWindow();
    const RECT restored = harness::WindowRect(list);
    ShowWindow(list, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(list));
    RECT client = harness::ClientRect(list);
    ASSERT_GT(client.right, restored.right - restored.left);
    auto placeOf = [list](HWND control) {
        RECT rect = harness::WindowRect(control);
        MapWindowPoints(nullptr, list, reinterpret_cast<POINT *>(&rect), 2);
        return std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom};
    };
    const LONG w = client.right, h = client.bottom, half = (w - 12) >> 1;
    EXPECT_EQ(placeOf(harness::FindChild(list, "Edit")), (std::vector<LONG>{5, 5, w - 5, 25}));
    EXPECT_EQ(placeOf(ListTree()), (std::vector<LONG>{5, 29, w - 5, h - 51}));
    EXPECT_EQ(placeOf(ListButton("+Buddy")), (std::vector<LONG>{5, h - 46, 5 + half, h - 28}));
    EXPECT_EQ(placeOf(ListButton("+Group")), (std::vector<LONG>{half + 6, h - 46, 2 * half + 6, h - 28}));
    EXPECT_EQ(placeOf(ListButton("Settings")), (std::vector<LONG>{5, h - 23, w - 5, h - 5}));

    ShowWindow(list, SW_RESTORE);
    ASSERT_FALSE(IsZoomed(list));
    const RECT back = harness::WindowRect(list);
    EXPECT_EQ(std::vector<LONG>({back.left, back.top, back.right, back.bottom}),
              std::vector<LONG>({restored.left, restored.top, restored.right, restored.bottom}));
    client = harness::ClientRect(list);
    EXPECT_EQ(placeOf(ListTree()), (std::vector<LONG>{5, 29, client.right - 5, client.bottom - 51}));

    // The restored rectangle is what the list opens at next time.
    ASSERT_NO_FATAL_FAILURE(ReopenList(host));
    const RECT reopened = harness::WindowRect(ListWindow());
    EXPECT_EQ(std::vector<LONG>({reopened.left, reopened.top, reopened.right, reopened.bottom}),
              std::vector<LONG>({restored.left, restored.top, restored.right, restored.bottom}));
}

// ---- What the next save writes after a delete or a rename ----

struct ChangeCase {
    const char *Title;
    std::function<void(harness::TestHost &)> Change;
    std::vector<std::string> Saved; // "Group: buddy, buddy"
};

void PrintTo(const ChangeCase &test, std::ostream *out)
{
    *out << test.Title;
}

std::vector<std::string> SavedGroups(const DataModel &model)
{
    std::vector<std::string> groups;
    for (const DataGroup &group : model.Groups) {
        std::string line = group.Name + ":";
        for (size_t i = 0; i < group.Buddies.size(); ++i)
            line += (i ? ", " : " ") + group.Buddies[i].Name;
        groups.push_back(line);
    }
    return groups;
}

class SaveAfterChange : public BuddyListUse, public ::testing::WithParamInterface<ChangeCase> {};

// Deleting and renaming do not save; the next save (here: switching off) writes the list as it is then.
TEST_P(SaveAfterChange, WritesTheListAsChanged)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS, FAMILY}));
    const std::string before = host.ReadFile("data.oye");
    host.Activate(true);
    GetParam().Change(host);
    host.PumpMessages();
    EXPECT_TRUE(host.ReadFile("data.oye") == before);

    host.Activate(false);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(SavedGroups(saved), GetParam().Saved);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, SaveAfterChange,
    ::testing::Values(
        ChangeCase{"BuddyDeleted", [](harness::TestHost &host) { DeleteBuddyByMenu(host, "Ann"); },
                   {"Friends: Bob", "Family: Gus"}},
        ChangeCase{"GroupDeleted", [](harness::TestHost &host) { DeleteGroupByMenu(host, "Friends (0/2)"); },
                   {"Family: Gus"}},
        ChangeCase{"GroupRenamed", [](harness::TestHost &) { RenameGroupByEdit("Family (0/1)", "Kin"); },
                   {"Friends: Ann, Bob", "Kin: Gus"}},
        ChangeCase{"RenamedThenBuddyDeleted",
                   [](harness::TestHost &host) {
                       RenameGroupByEdit("Friends (0/2)", "Pals");
                       DeleteBuddyByMenu(host, "Bob");
                   },
                   {"Pals: Ann", "Family: Gus"}}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return info.param.Title; });

} // namespace
