// The buddy list's dialogs: Add Buddy with its remembered group, Add Group, More..., notes, the edit boxes' keys,
// and the window's toggles that close an open dialog without applying it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "BuddyListFixture.h"
#include "harness/Harness.h"
#include "res/resource.h"

using namespace buddies;

namespace {

// Drives the list's dialogs through clicks, menu commands and keys, then reads the outcome back
// from the tree, the data file, the recorded message boxes and the printed lines. Each test starts
// with Open, which writes a data file, loads the module and shows the list, so nothing else here
// works before it. The shared steps live in this fixture; the parameterized suites and the note
// tests derive from it. Void helpers with ASSERTs return to the test after a failure, so calls
// that the test depends on are wrapped in ASSERT_NO_FATAL_FAILURE.
class BuddyDialogs : public harness::ModuleTest {
protected:
    void Open(const std::vector<GroupRow> &groups) { OpenList(host, groups); }

    // SendMessage returns after the click was handled, so the lookup sees the final state: the
    // dialog that came up, or null when the click closed it or none could open.
    HWND Click(const char *button, const char *dialogTitle)
    {
        SendMessageA(ListButton(button), BM_CLICK, 0, 0);
        return VisibleDialog(dialogTitle);
    }

    // A command id with zero in the high word and in lParam is what a chosen menu item sends, so
    // no menu has to be opened.
    HWND Menu(WORD command, const char *dialogTitle)
    {
        SendMessageA(ListWindow(), WM_COMMAND, command, 0);
        return VisibleDialog(dialogTitle);
    }

    // Gives the zero-based position in the combo box, or CB_ERR (-1) when nothing is selected.
    int ComboSelection(HWND addBuddy)
    {
        return static_cast<int>(SendDlgItemMessageA(addBuddy, IDC_GROUP, CB_GETCURSEL, 0, 0));
    }

    // Fills in the Add Buddy dialog and presses OK.
    void AddBuddyThroughDialog(const std::string &name, int groupIndex)
    {
        // The dialog must be closed beforehand, since a click on the button of an open one closes
        // it.
        HWND dialog = Click("+Buddy", "Add Buddy");
        ASSERT_NE(dialog, nullptr);
        SendDlgItemMessageA(dialog, IDC_GROUP, CB_SETCURSEL, groupIndex, 0);
        SetDlgItemTextA(dialog, IDC_NAME, name.c_str());
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(VisibleDialog("Add Buddy"), nullptr);
    }

    // The host keeps its message boxes for the whole test, so this holds just while a single box
    // has been shown; after a second one, count them instead.
    void ExpectOneBox(const char *text, const char *caption, UINT icon)
    {
        ASSERT_EQ(host.MessageBoxes().size(), 1u);
        const harness::MessageBoxCall &box = host.MessageBoxes()[0];
        EXPECT_EQ(box.Text, text);
        EXPECT_EQ(box.Caption, caption);
        EXPECT_EQ(box.Icon(), icon);
        EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OK));
    }
};

// Neither buddy is online after loading, so the group's label reads "Friends (0/2)".
const GroupRow FRIENDS = {"Friends", {{"Ann"}, {"Bob"}}};

// ---- Add Buddy ----

TEST_F(BuddyDialogs, AddBuddyWithoutAnyGroupExplainsAndLeavesNoDialog)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    EXPECT_EQ(Click("+Buddy", "Add Buddy"), nullptr);
    // Click sees visible dialogs alone; this lookup would also find one that was created but left
    // hidden.
    EXPECT_TRUE(harness::TopLevelWindows("#32770", "Add Buddy").empty());
    ExpectOneBox("Please create a group before adding a buddy.", "Oops!", MB_ICONEXCLAMATION);
    EXPECT_NE(host.MessageBoxes()[0].Owner, ListWindow());

    // The handle was cleared: the next click tries again.
    Click("+Buddy", "Add Buddy");
    // Had a stale handle been left, the second click would have been taken as a closing toggle and
    // the count would have stayed at 1.
    EXPECT_EQ(host.MessageBoxes().size(), 2u);
}

// Follows the remembered position through four steps: the first opening offers 0, an added buddy
// makes it 2, a refused name makes it 1, and a position that no longer exists falls back to 0.
// Each opening in between is cancelled, so it leaves the list unchanged.
TEST_F(BuddyDialogs, AddBuddyOffersTheLastChosenGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Alpha", {{"Ann"}}}, {"Beta", {}}, {"Gamma", {}}}));
    HWND dialog = Click("+Buddy", "Add Buddy");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_GROUP, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ComboSelection(dialog), 0);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_NAME));
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);

    // Position 2 is Gamma, which was empty and now counts one offline buddy.
    ASSERT_NO_FATAL_FAILURE(AddBuddyThroughDialog("Zed", 2));
    EXPECT_EQ(BuddyLabels("Gamma (0/1)"), (std::vector<std::string>{"Zed"}));
    dialog = Click("+Buddy", "Add Buddy");
    EXPECT_EQ(ComboSelection(dialog), 2);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);

    // A refused name still remembers the choice.
    ASSERT_NO_FATAL_FAILURE(AddBuddyThroughDialog("ann", 1));
    // "ann" matches "Ann" of Alpha although Beta was chosen: the check ignores case and spans the
    // groups.
    ExpectOneBox("User already on list.", "Whoops!", MB_ICONEXCLAMATION);
    dialog = Click("+Buddy", "Add Buddy");
    EXPECT_EQ(ComboSelection(dialog), 1);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);

    // Once the remembered position is past the end of the list, the first group is offered.
    ASSERT_NO_FATAL_FAILURE(AddBuddyThroughDialog("Yan", 2));
    // Gamma holds Zed and Yan by now, hence (0/2). Deleting it leaves two groups, at positions 0
    // and 1, while position 2 is remembered.
    ASSERT_NO_FATAL_FAILURE(DeleteGroupByMenu(host, "Gamma (0/2)"));
    dialog = Click("+Buddy", "Add Buddy");
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_GROUP, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ComboSelection(dialog), 0);
}

// One name typed into Add Buddy and the name expected in the list and the file. Title becomes part
// of the test's name, so it may hold only letters and digits.
struct NameCase {
    const char *Title;
    std::string Typed;
    bool ByEnter;
    std::string Added;
};

class AddBuddyName : public BuddyDialogs, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AddBuddyName, IsAddedToTheChosenGroup)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Family", {}}, {"Friends", {{"Ann"}}}}));
    HWND dialog = Click("+Buddy", "Add Buddy");
    ASSERT_NE(dialog, nullptr);
    // Setting the selection by message sends no change notification to the dialog, so the group
    // has to be read from the combo box when OK is handled.
    SendDlgItemMessageA(dialog, IDC_GROUP, CB_SETCURSEL, 1, 0);
    SetDlgItemTextA(dialog, IDC_NAME, GetParam().Typed.c_str());
    if (GetParam().ByEnter)
        SendDlgItemMessageA(dialog, IDC_NAME, WM_KEYDOWN, VK_RETURN, 0);
    else
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    // Lets messages that the key may have left in the queue run before the dialog is expected to
    // be gone.
    host.PumpMessages();

    EXPECT_EQ(VisibleDialog("Add Buddy"), nullptr);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(BuddyLabels("Friends (0/2)"), (std::vector<std::string>{"Ann", GetParam().Added}));
    EXPECT_EQ(BuddyLabels("Family (0/0)"), (std::vector<std::string>{}));
    // The list is still open here, so this also proves that adding a buddy writes the file without
    // waiting for the list to close.
    DataModel saved;
    ASSERT_TRUE(ReadDataFile(host, saved));
    // The size checks are fatal because the lines after them index into these vectors.
    ASSERT_EQ(saved.Groups.size(), 2u);
    ASSERT_EQ(saved.Groups[1].Buddies.size(), 2u);
    EXPECT_EQ(saved.Groups[1].Buddies[1].Name, GetParam().Added);
}

// For CutAt49, 60 typed characters leave the first 49, both in the tree and in the file.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, AddBuddyName,
    ::testing::Values(NameCase{"PipesBecomeSpaces", "Some|Player", false, "Some Player"},
                      NameCase{"SpacesStay", "Some Player", false, "Some Player"},
                      NameCase{"EnterActsAsOk", "Some Player", true, "Some Player"},
                      NameCase{"CutAt49", std::string(60, 'x'), false, std::string(49, 'x')}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return info.param.Title; });

// ---- Refusals and empty names, both dialogs ----

struct RefusalCase {
    const char *Title;
    const char *Button;
    const char *Dialog;
    const char *Typed;
    const char *Message; // null: closes without a message
    std::vector<ShownItem> Shown;
};

// Runs the same refusal steps on both dialogs, which share IDC_NAME for their edit box.
class NameRefusal : public BuddyDialogs, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NameRefusal, ClosesTheDialog)
{
    const RefusalCase &test = GetParam();
    // The group is lower case so that typing "Friends" differs from it by case alone and must
    // still count as a duplicate.
    ASSERT_NO_FATAL_FAILURE(Open({{"friends", {{"Ann"}}}}));
    HWND dialog = Click(test.Button, test.Dialog);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, IDC_NAME, test.Typed);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);

    // A refusal closes the dialog just as a success does; the user has to open it again to try
    // another name.
    EXPECT_FALSE(IsWindow(dialog));
    if (test.Message) {
        ExpectOneBox(test.Message, "Whoops!", MB_ICONEXCLAMATION);
        // The dialog is destroyed by now, but its handle value can still be compared: the box was
        // shown while the dialog existed.
        EXPECT_EQ(host.MessageBoxes()[0].Owner, dialog);
    } else {
        EXPECT_TRUE(host.MessageBoxes().empty());
    }
    EXPECT_EQ(ShownItems(), test.Shown);
}

const std::vector<ShownItem> UNCHANGED = {{0, "friends (0/1)"}, {1, "Ann"}};

INSTANTIATE_TEST_SUITE_P(
    BuddyList, NameRefusal,
    ::testing::Values(RefusalCase{"BuddyOnList", "+Buddy", "Add Buddy", "ANN", "User already on list.", UNCHANGED},
                      RefusalCase{"GroupOnList", "+Group", "Add Group", "Friends", "Group already on list.", UNCHANGED},
                      RefusalCase{"EmptyBuddy", "+Buddy", "Add Buddy", "", nullptr, UNCHANGED},
                      RefusalCase{"EmptyGroup", "+Group", "Add Group", "", nullptr, UNCHANGED}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.Title; });

// 55 typed characters leave 49, and the new group comes after the existing one with an empty
// count, (0/0).
TEST_F(BuddyDialogs, AddGroupAddsAGroupCutAt49)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = Click("+Group", "Add Group");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_NAME));
    SetDlgItemTextA(dialog, IDC_NAME, std::string(55, 'g').c_str());
    SendDlgItemMessageA(dialog, IDC_NAME, WM_KEYDOWN, VK_RETURN, 0);
    host.PumpMessages();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(RootLabels(), (std::vector<std::string>{"Friends (0/2)", std::string(49, 'g') + " (0/0)"}));
}

// ---- Toggles ----

struct ToggleCase {
    const char *Title;
    WORD Command;       // a menu command, or 0 for the button
    const char *Button; // the button clicked when Command is 0
    const char *Dialog;
};

class DialogToggle : public BuddyDialogs, public ::testing::WithParamInterface<ToggleCase> {
protected:
    // The same action serves for opening and closing: the result is the dialog after the first
    // call and null after the second.
    HWND Toggle()
    {
        return GetParam().Command ? Menu(GetParam().Command, GetParam().Dialog)
                                  : Click(GetParam().Button, GetParam().Dialog);
    }
};

TEST_P(DialogToggle, OpensBesideTheListAndClosesWithoutApplying)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = Toggle();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(harness::Owner(dialog), ListWindow());
    // The template's origin: the dialog's client area starts where the list's does.
    POINT listOrigin = {0, 0}, dialogOrigin = {0, 0};
    // Client coordinates of two windows can't be compared directly, so both origins are mapped to
    // the screen first.
    ClientToScreen(ListWindow(), &listOrigin);
    ClientToScreen(dialog, &dialogOrigin);
    EXPECT_EQ(dialogOrigin.x, listOrigin.x);
    EXPECT_EQ(dialogOrigin.y, listOrigin.y);
    // A typed name makes an unwanted apply visible: "Zed" would turn up in the tree below. The
    // More... dialog has no such box and skips this.
    if (HWND name = GetDlgItem(dialog, IDC_NAME))
        SetWindowTextA(name, "Zed");

    EXPECT_EQ(Toggle(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(ShownItems(), (std::vector<ShownItem>{{0, "Friends (0/2)"}, {1, "Ann"}, {1, "Bob"}}));

    // A third toggle must open the dialog again, which shows that closing it also reset the
    // remembered handle.
    EXPECT_NE(Toggle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BuddyList, DialogToggle,
                         ::testing::Values(ToggleCase{"AddBuddyMenu", IDM_ADD_BUDDY, nullptr, "Add Buddy"},
                                           ToggleCase{"AddBuddyButton", 0, "+Buddy", "Add Buddy"},
                                           ToggleCase{"AddGroupMenu", IDM_ADD_GROUP, nullptr, "Add Group"},
                                           ToggleCase{"AddGroupButton", 0, "+Group", "Add Group"},
                                           ToggleCase{"MoreMenu", IDM_MORE, nullptr, "More..."}),
                         [](const ::testing::TestParamInfo<ToggleCase> &info) { return info.param.Title; });

TEST_F(BuddyDialogs, MoreShowsHelpAndVersionAndOpensAgainAfterOk)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = Menu(IDM_MORE, "More...");
    ASSERT_NE(dialog, nullptr);
    // The help names both chat commands and the backtick, in lines that the edit box breaks at CR LF.
    std::string help = harness::WindowText(GetDlgItem(dialog, IDC_CHAT_COMMANDS));
    // Each of the two lines has 20 characters plus CR LF, which makes 44.
    EXPECT_EQ(help.substr(0, 44), "Chat buffer commands\r\n--------------------\r\n");
    EXPECT_NE(help.find("\r\n@who - Typing \"@who\" in the chat buffer will\r\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\r\n@note <name> - Shows any notes you have on a\r\n"), std::string::npos) << help;
    EXPECT_NE(help.find("with the ` key in IM windows"), std::string::npos) << help;
    for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
        EXPECT_EQ(help[at - 1], '\r') << "a bare line feed at " << at;
    std::string version = harness::WindowText(GetDlgItem(dialog, IDC_VERSION_NOTES));
    EXPECT_EQ(version.substr(0, 18), "Version: 2.0.5.2\r\n");

    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_NE(Menu(IDM_MORE, "More..."), nullptr);
}

// Beckon toggles the list: the first call closes it together with the three dialogs, the second
// opens it again.
TEST_F(BuddyDialogs, ClosingTheListClosesItsDialogs)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    ASSERT_NE(Click("+Buddy", "Add Buddy"), nullptr);
    ASSERT_NE(Menu(IDM_MORE, "More..."), nullptr);
    ASSERT_NE(OpenNoteByMenu("Ann"), nullptr);
    host.Beckon();
    // No title is given, so hidden dialogs and dialogs of any title would fail this.
    EXPECT_TRUE(harness::TopLevelWindows("#32770").empty());
    host.Beckon();
    // If the closed list had left the old handle behind, this click would not open a dialog.
    EXPECT_NE(Click("+Buddy", "Add Buddy"), nullptr);
}

// ---- Notes ----

class NoteDialog : public BuddyDialogs {
protected:
    HWND OpenNote(const char *name) { return OpenNoteByMenu(name); }

    // Setting the text by message isn't held to an edit box's typing limit, so even an overlong
    // note reaches the dialog's own length check.
    void TypeAndOk(HWND dialog, const std::string &note)
    {
        SetDlgItemTextA(dialog, IDC_NOTE, note.c_str());
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
};

TEST_F(NoteDialog, OpensWithTitleNameCopyAndNote)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Some|Player", "plays at night"}}}}));
    // The file holds "Some|Player", but the loaded buddy is found under the name with a space.
    Buddy *buddy = BuddyNamed("Some Player");
    HWND dialog = OpenNote("Some Player");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(harness::WindowText(dialog), "Set note for Some Player.");
    EXPECT_EQ(harness::Owner(dialog), ListWindow());
    EXPECT_EQ(harness::WindowText(GetDlgItem(dialog, IDC_NOTE)), "plays at night");
    auto attached = reinterpret_cast<const char *>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    ASSERT_NE(attached, nullptr);
    EXPECT_STREQ(attached, "Some Player");
    // Compares addresses, not texts: the dialog must own a copy of the name, because the buddy can
    // be deleted while the dialog is open.
    EXPECT_NE(attached, buddy->Name);
    EXPECT_EQ(harness::WindowText(harness::FindChild(dialog, "Static")),
              "Type\n \"@note <name>\" in the chat buffer to view notes!");
}

struct NoteCase {
    const char *Title;
    std::string Typed;
    const char *Stored; // null: the buddy has no note
};

class NoteText : public NoteDialog, public ::testing::WithParamInterface<NoteCase> {};

// Starts from an existing note so that the empty case proves a removal and not just a note that
// never existed.
TEST_P(NoteText, IsStoredPrintable)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Ann", "old note"}}}}));
    HWND dialog = OpenNote("Ann");
    ASSERT_NE(dialog, nullptr);
    TypeAndOk(dialog, GetParam().Typed);

    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(host.MessageBoxes().empty());
    const char *note = BuddyNamed("Ann")->Note;
    if (GetParam().Stored)
        EXPECT_STREQ(note, GetParam().Stored);
    else
        EXPECT_EQ(note, nullptr);
}

// Characters are replaced one for one: CR and LF give two spaces and a tab gives one. In
// HighBytes, three replaced bytes and the space already there make four spaces.
INSTANTIATE_TEST_SUITE_P(
    BuddyList, NoteText,
    ::testing::Values(NoteCase{"Plain", "likes cats", "likes cats"},
                      NoteCase{"BreaksAndTabs", "one\r\ntwo\tthree", "one  two three"},
                      NoteCase{"HighBytes", "caf\xE9 \x80\xFF!", "caf    !"},
                      NoteCase{"EmptyRemovesTheNote", "", nullptr}),
    [](const ::testing::TestParamInfo<NoteCase> &info) { return info.param.Title; });

// 4095 characters is the longest accepted length; the next test uses 4096 and is refused.
TEST_F(NoteDialog, KeepsTheLongestNoteWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = OpenNote("Ann");
    ASSERT_NE(dialog, nullptr);
    TypeAndOk(dialog, std::string(4095, 'n'));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(std::string(BuddyNamed("Ann")->Note), std::string(4095, 'n'));
}

TEST_F(NoteDialog, RefusesALongerNoteAndStaysOpen)
{
    ASSERT_NO_FATAL_FAILURE(Open({{"Friends", {{"Ann", "old note"}}}}));
    HWND dialog = OpenNote("Ann");
    ASSERT_NE(dialog, nullptr);
    TypeAndOk(dialog, std::string(4096, 'n'));

    // Unlike a refused name, a refused note leaves the dialog open, so the typed text isn't lost.
    EXPECT_TRUE(IsWindow(dialog));
    ExpectOneBox("Give your hard drive a break and keep notes to < 4095 characters.", "That's a poo-poo move.", 0);
    EXPECT_EQ(host.MessageBoxes()[0].Owner, dialog);
    EXPECT_STREQ(BuddyNamed("Ann")->Note, "old note");
}

TEST_F(NoteDialog, EnterInTheNoteBoxActsAsOk)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = OpenNote("Ann");
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, IDC_NOTE);
    SetWindowTextA(box, "first line");
    // Through the host's message loop, as a key the user presses.
    PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    // The character that Enter produces is posted too; had it reached the box, the stored note
    // would end in more than "first line".
    PostMessageA(box, WM_CHAR, '\r', 0x001C0001);
    host.PumpMessages();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_STREQ(BuddyNamed("Ann")->Note, "first line");
}

// The dialog outlives its buddy and looks it up by the copied name on OK; not finding it, it
// prints a line instead of storing the note.
TEST_F(NoteDialog, ForADeletedBuddyPrintsANoticeInTheGame)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = OpenNote("Bob");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(DeleteBuddyByMenu(host, "Bob"));
    TypeAndOk(dialog, "gone");

    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(host.Printed(), (std::vector<std::string>{"\n([TL] \"Bob\" is not on your buddy list!\n"}));
}

// Note dialogs don't toggle: the same buddy can have two open at once. Each OK stores its own
// text, so the later one overwrites the earlier.
TEST_F(NoteDialog, LastDialogClosedWithOkDecides)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND first = OpenNote("Ann");
    HWND second = OpenNote("Ann");
    ASSERT_NE(first, second);
    TypeAndOk(second, "from the second");
    TypeAndOk(first, "from the first");
    EXPECT_STREQ(BuddyNamed("Ann")->Note, "from the first");
}

// ---- The edit boxes' keys ----

// Ctrl+Z as the host's message loop delivers it: the key with Control held, then the character it types.
TEST_F(NoteDialog, UndoKeyUndoesOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open({FRIENDS}));
    HWND dialog = OpenNote("Ann");
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, IDC_NOTE);
    // The TRUE argument makes the insertion undoable; text set with SetDlgItemText would leave
    // nothing to undo.
    SendMessageA(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("typed"));
    ASSERT_EQ(harness::WindowText(box), "typed");

    BYTE keys[256];
    GetKeyboardState(keys);
    // The high bit marks a key as held. Both the general and the left Control entry are set, as
    // for a real press.
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(box, WM_KEYDOWN, 'Z', 0x002C0001);
    host.PumpMessages();
    // Control is released again so that later input on this thread isn't taken as a shortcut.
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);

    // An edit box's undo can itself be undone, so handling the key twice would bring "typed" back;
    // empty text means exactly one undo.
    EXPECT_EQ(harness::WindowText(box), "");
    EXPECT_TRUE(IsWindow(dialog));
}

} // namespace
