// Changes made in the buddy list reach the data file within two seconds, through the module's safe save, and a
// burst of them is written once.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "harness/ImportPatch.h"
#include "res/resource.h"

using namespace buddies;

namespace {

const GroupRow FRIENDS = {"Friends", {{"Ann"}, {"Bob"}}};
const GroupRow FAMILY = {"Family", {{"Gus"}}};

// The safe save ends by moving the new file over data.oye: one such move is one save.
int Saves;
decltype(&MoveFileExA) RealMoveFileEx;

BOOL WINAPI CountingMoveFileEx(const char *from, const char *to, DWORD flags)
{
    std::string target = to ? to : "";
    if (target.size() >= 8 && target.compare(target.size() - 8, 8, "data.oye") == 0)
        ++Saves;
    return RealMoveFileEx(from, to, flags);
}

class ListSaves : public harness::ModuleTest {
protected:
    void SetUp() override
    {
        Saves = 0;
        RealMoveFileEx = reinterpret_cast<decltype(RealMoveFileEx)>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "MoveFileExA"));
        host.BeforeOnLoad = [](HMODULE module) {
            harness::PatchImport(module, "kernel32.dll", "MoveFileExA", reinterpret_cast<void *>(CountingMoveFileEx));
        };
        ASSERT_NO_FATAL_FAILURE(OpenList(host, {FRIENDS, FAMILY}));
        host.PumpMessages();
        Saves = 0;
        before = host.ReadFile("data.oye");
    }
    std::string before;
};

// The groups as saved: "Friends+ on: Ann, Bob" (+ expanded, on enabled), notes in brackets.
std::string Described(const DataModel &model)
{
    std::string text;
    for (const DataGroup &group : model.Groups) {
        text += (text.empty() ? "" : " | ") + group.Name + (group.Expanded ? "+" : "") + (group.Enabled ? " on:" : " off:");
        for (size_t i = 0; i < group.Buddies.size(); ++i) {
            text += (i ? ", " : " ") + group.Buddies[i].Name;
            if (!group.Buddies[i].Note.empty())
                text += " [" + group.Buddies[i].Note + "]";
        }
    }
    return text;
}

void AddGroupByDialog(const char *name)
{
    SendMessageA(ListWindow(), WM_COMMAND, IDM_ADD_GROUP, 0);
    HWND dialog = VisibleDialog("Add Group");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_NAME, name);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
}

void SetNoteByDialog(const std::string &name, const char *note)
{
    HWND dialog = OpenNoteByMenu(name);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_NOTE, note);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
}

void CollapseByKey(const std::string &groupLabel)
{
    HWND tree = ListTree();
    TreeView_SelectItem(tree, harness::FindTreeItem(tree, groupLabel).Handle);
    SendMessageA(tree, WM_KEYDOWN, VK_LEFT, 0);
}

struct ChangeCase {
    const char *Title;
    std::function<void(harness::TestHost &)> Change;
    std::string Saved; // Described() of the file after the change
};

void PrintTo(const ChangeCase &test, std::ostream *out)
{
    *out << test.Title;
}

class ChangeSaved : public ListSaves, public ::testing::WithParamInterface<ChangeCase> {};

// Nothing is written at the change itself; the save comes within two seconds, once.
TEST_P(ChangeSaved, WithinTwoSecondsOnce)
{
    GetParam().Change(host);
    host.PumpMessages();
    EXPECT_TRUE(host.ReadFile("data.oye") == before);
    EXPECT_EQ(Saves, 0);

    host.Advance(2000);
    EXPECT_EQ(Saves, 1);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(Described(saved), GetParam().Saved);
    host.Advance(10000);
    EXPECT_EQ(Saves, 1);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, ChangeSaved,
    ::testing::Values(
        ChangeCase{"BuddyDeleted", [](harness::TestHost &host) { DeleteBuddyByMenu(host, "Ann"); },
                   "Friends+ on: Bob | Family+ on: Gus"},
        ChangeCase{"GroupDeleted", [](harness::TestHost &host) { DeleteGroupByMenu(host, "Friends (0/2)"); },
                   "Family+ on: Gus"},
        ChangeCase{"GroupRenamed", [](harness::TestHost &) { RenameGroupByEdit("Family (0/1)", "Kin"); },
                   "Friends+ on: Ann, Bob | Kin+ on: Gus"},
        ChangeCase{"GroupAdded", [](harness::TestHost &) { AddGroupByDialog("Guild"); },
                   "Friends+ on: Ann, Bob | Family+ on: Gus | Guild on:"},
        ChangeCase{"BuddyMoved", [](harness::TestHost &) { DragOnto("Ann", "Family (0/1)"); },
                   "Friends+ on: Bob | Family+ on: Gus, Ann"},
        ChangeCase{"NoteSet", [](harness::TestHost &) { SetNoteByDialog("Bob", "owes me 5"); },
                   "Friends+ on: Ann, Bob [owes me 5] | Family+ on: Gus"},
        ChangeCase{"GroupDisabled", [](harness::TestHost &) { ChooseFromMenu("Family (0/1)", IDM_ENABLE_GROUP); },
                   "Friends+ on: Ann, Bob | Family+ off: Gus"},
        ChangeCase{"GroupCollapsed", [](harness::TestHost &) { CollapseByKey("Friends (0/2)"); },
                   "Friends on: Ann, Bob | Family+ on: Gus"}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return info.param.Title; });

// Moving the window about sends a stream of WM_MOVE; the first starts the wait and the file gets the last place.
TEST_F(ListSaves, AMovedWindowIsSavedWhereItEndedOnce)
{
    HWND list = ListWindow();
    for (int step = 0; step < 5; ++step) {
        SetWindowPos(list, nullptr, 100 + 10 * step, 120 + 5 * step, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        host.Advance(300);
    }
    EXPECT_EQ(Saves, 1); // 1,500 ms after the first move
    host.Advance(2000);
    EXPECT_EQ(Saves, 2);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    const RECT place = harness::WindowRect(list);
    EXPECT_EQ(std::vector<int32_t>({saved.Left, saved.Top}), std::vector<int32_t>({place.left, place.top}));
    EXPECT_EQ(place.left, 140);
}

// A burst of different changes within the wait: one write holding all of them.
TEST_F(ListSaves, ABurstOfChangesIsWrittenOnce)
{
    RenameGroupByEdit("Family (0/1)", "Kin");
    AddGroupByDialog("Guild");
    DeleteBuddyByMenu(host, "Bob");
    SetNoteByDialog("Ann", "tank");
    host.Advance(999);
    EXPECT_EQ(Saves, 0);
    host.Advance(1001);
    EXPECT_EQ(Saves, 1);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(Described(saved), "Friends+ on: Ann [tank] | Kin+ on: Gus | Guild on:");
}

// A save the system makes anyway (switching off) writes what waited, and the wait ends with it.
TEST_F(ListSaves, ASaveMeanwhileEndsTheWait)
{
    host.Activate(true);
    DeleteBuddyByMenu(host, "Ann");
    host.Activate(false);
    EXPECT_EQ(Saves, 1);
    host.Advance(5000);
    EXPECT_EQ(Saves, 1);
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(Described(saved), "Friends+ on: Bob | Family+ on: Gus");
}

// Opening the list puts the window where it was and expands what was expanded: no change, no save; and a host
// that dies after a change finds it on disk at the next start.
TEST_F(ListSaves, OpeningSavesNothingAndAChangeOutlivesAKilledHost)
{
    host.Beckon();
    host.Beckon();
    host.Advance(5000);
    EXPECT_EQ(Saves, 0);

    ASSERT_NO_FATAL_FAILURE(RenameGroupByEdit("Friends (0/2)", "Pals"));
    host.Advance(2000);
    // What a killed host leaves: the file as it is now, read by a fresh load that never saw an unload.
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    EXPECT_EQ(Described(saved), "Pals+ on: Ann, Bob | Family+ on: Gus");
}

} // namespace
