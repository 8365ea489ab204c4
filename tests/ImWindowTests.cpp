// The IM window: sessions and their ids, title, layout and resizing, the buttons, sending, keys and the log file.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "BuddyListFixture.h"
#include "ImFixture.h"
#include "res/resource.h"

using namespace harness;
using namespace ims;

namespace {

// The name in the game's form, with a bar. The module shows it with a space, in the window title
// and in the log file's name, while the wire lines keep the bar. TITLE also carries the own name,
// so it fits just those tests that start with the default "Me|Too".
const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";
// Begins and ends with a line break, so it can follow the header or earlier text directly, and two
// sessions in a row leave an empty line between them. The time is the host's virtual clock at
// 9:05, the hour without a leading zero; a test that sets the clock has to spell out its own line.
const char SESSION_LINE[] = "\r\nSession started Friday 18/12/2026 9:05\r\n";
const char LOG_HEADER_TEXT[] = "Tolvaris Whisper Log---------------";

// GetWindowRect answers in screen coordinates. Mapping from null (the screen) to the parent, with
// the rectangle taken as two points, gives the place in the parent's client area, whatever the
// window's position and frame.
RECT PlaceIn(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// The checks don't stop at the first failure, so a misplaced control reports its position and its
// size together, labelled with what.
void ExpectPlace(HWND control, int x, int y, int width, int height, const char *what)
{
    RECT rect = PlaceIn(control);
    EXPECT_EQ(rect.left, x) << what;
    EXPECT_EQ(rect.top, y) << what;
    EXPECT_EQ(rect.right - rect.left, width) << what;
    EXPECT_EQ(rect.bottom - rect.top, height) << what;
}

// Null is a real answer here: it means that the control was given no font and draws with the
// system font.
HFONT FontOf(HWND control)
{
    return reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
}

std::vector<std::string> ToolTexts(HWND tips)
{
    std::vector<std::string> texts;
    int count = static_cast<int>(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The control copies the tip into this buffer and the message passes no length, so the
        // buffer has to be larger than the longest tip.
        char text[80] = {};
        TOOLINFOA tool = {};
        // The size without the structure's last reserved field, which common controls before
        // version 6 accept as well. With a size it doesn't know, the control would leave the text
        // empty.
        tool.cbSize = TTTOOLINFOA_V2_SIZE;
        tool.lpszText = text;
        SendMessageA(tips, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&tool));
        texts.push_back(text);
    }
    return texts;
}

// A tooltip is a top-level popup and not a child of the IM window, so it is found through its
// owner.
HWND ToolTipsOf(HWND window)
{
    for (HWND tips : TopLevelWindows(TOOLTIPS_CLASSA))
        if (Owner(tips) == window)
            return tips;
    return nullptr;
}

class ImWindowTest : public ImTest {
protected:
    // The module is loaded, on and connected before the test body runs. A test that needs other
    // options, or a log file in place before the module loads, derives from ImTest instead and
    // calls Start itself.
    void SetUp() override { Start(); }
    // The module's control font as its buddy tree shows it; null without Arial, when every control keeps the
    // system font.
    HFONT ControlFont()
    {
        // The buddy list has to be up for its tree to be found. The font is read between the two
        // calls, while the tree still exists.
        host.Beckon();
        HWND list = FindTopLevel("Tolvaris", "Tolvaris");
        HWND tree = list ? FindChild(list, WC_TREEVIEWA) : nullptr;
        EXPECT_NE(tree, nullptr);
        HFONT font = tree ? reinterpret_cast<HFONT>(SendMessageA(tree, WM_GETFONT, 0, 0)) : nullptr;
        host.Beckon();
        return font;
    }
    // The window for PLAYER, opened by the host command.
    ImControls Open()
    {
        // A missing window is reported without ending the test, since the ASSERT macros can't be
        // used in a function that returns a value. The records are cleared after opening, so a
        // test counts just what its own steps cause.
        HWND window = OpenIm(PLAYER, TITLE);
        EXPECT_NE(window, nullptr);
        host.ClearRecords();
        return ControlsOf(window);
    }
};

} // namespace

TEST_F(ImWindowTest, SessionsHaveOddIdsNeverShared)
{
    // The virtual clock stands still: every session seeds the generator with the same second.
    const char *names[] = {"One", "Two", "Three", "Four", "Five", "Six"};
    std::vector<uint32_t> ids;
    for (const char *name : names) {
        host.Command(CMD_OPEN_IM, name);
        // Being odd also rules out 0, the answer for a name without a session.
        uint32_t id = SessionId(name);
        EXPECT_EQ(id % 2, 1u) << name;
        // Compared with the ids of all earlier names: six names make 15 pairs.
        for (uint32_t other : ids)
            EXPECT_NE(id, other) << name;
        ids.push_back(id);
    }
    // Whispers reach the window of their own sender.
    for (const char *name : names)
        Received(name, std::string("from ") + name);
    // Read after all six whispers have arrived and compared as a whole, so a line that went to the
    // wrong window shows up as extra text there.
    for (const char *name : names)
        EXPECT_EQ(HistoryOf(ImWindow(std::string(name) + " - Me Too")), std::string(name) + ":  from " + name);
}

// D3 and F3 are the capital and small form of one accented letter in the Western code page. The
// search treats them as different bytes, while f and F, or o and O, are the same to it.
TEST_F(ImWindowTest, FindingFoldsOnlyAToZAndTakesSpacesForBars)
{
    host.Command(CMD_OPEN_IM, "Foo|Bar");
    host.Command(CMD_OPEN_IM, "F\xD3O");
    // Checked first, because the comparison on the next line would also hold if both names were
    // unknown and gave 0.
    EXPECT_NE(SessionId("foo bar"), 0u);
    EXPECT_EQ(SessionId("foo bar"), SessionId("FOO|BAR"));
    EXPECT_NE(SessionId("f\xD3o"), 0u);
    EXPECT_EQ(SessionId("F\xF3O"), 0u);
    // A name has to match whole: "Foo" is the beginning of "Foo|Bar" but doesn't find it.
    EXPECT_EQ(SessionId("Foo"), 0u);
}

TEST_F(ImWindowTest, ASecondWindowForTheSamePlayerIsRefused)
{
    host.Command(CMD_OPEN_IM, "a|name");
    uint32_t first = SessionId("a|name");
    host.Command(CMD_OPEN_IM, "A Name");
    host.Command(CMD_OPEN_IM, "A|NAME");
    EXPECT_EQ(ImWindows().size(), 1u);
    EXPECT_EQ(SessionId("a name"), first);
    // The title still has the first spelling, in small letters, so the window is the original one
    // and not a replacement.
    HWND window = ImWindow("a name - Me Too");
    ASSERT_NE(window, nullptr);
    // Nor is the open one raised.
    ShowWindow(window, SW_SHOWMINNOACTIVE);
    host.Command(CMD_OPEN_IM, "A Name");
    EXPECT_TRUE(IsIconic(window));
}

namespace {

struct TitleCase {
    const char *What;
    const char *OwnName; // none yet when empty
    const char *Title;
};

class ImTitle : public ImTest, public ::testing::WithParamInterface<TitleCase> {};

// OpenIm finds the window by its exact title, so a result other than null is the whole check.
TEST_P(ImTitle, NamesThePlayersWithSpaces)
{
    Start(IM_TEST_FLAGS, true, GetParam().OwnName);
    EXPECT_NE(OpenIm(PLAYER, GetParam().Title), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Im, ImTitle,
                         ::testing::Values(TitleCase{"BothPlayers", "Me|Too", TITLE},
                                           // Before the own name is known, the correspondent alone.
                                           TitleCase{"BeforeTheOwnNameIsKnown", "", "Some Player"}),
                         [](const ::testing::TestParamInfo<TitleCase> &info) { return info.param.What; });

} // namespace

TEST_F(ImWindowTest, ANewWindowHasItsControlsInPlace)
{
    ImControls im = Open();
    ASSERT_NE(im.History, nullptr);
    ASSERT_NE(im.Input, nullptr);
    // The outer size is fixed, but the client area depends on the system's frame and caption, so
    // the places are worked out from w and h.
    RECT client = ClientRect(im.Window);
    const int w = client.right, h = client.bottom;
    RECT outer = WindowRect(im.Window);
    EXPECT_EQ(outer.right - outer.left, 300);
    EXPECT_EQ(outer.bottom - outer.top, 184);

    // The parts keep gaps of 5. The history starts at 39 and is h - 84 high, so it ends at h - 45,
    // 5 above the input line at h - 40. The input line ends at 5 + w - 65 = w - 60, 5 before the
    // Send button at w - 55.
    ExpectPlace(im.History, 5, 39, w - 10, h - 84, "history");
    ExpectPlace(im.Input, 5, h - 40, w - 65, 35, "input");
    ExpectPlace(im.Send, w - 55, h - 40, 50, 35, "send");
    ExpectPlace(im.AddBuddy, 5, 5, 29, 29, "add buddy");
    ExpectPlace(im.SendFile, 40, 5, 29, 29, "send file");
    ExpectPlace(im.ViewLog, 75, 5, 29, 29, "view log");
    ExpectPlace(im.JoinSummon, 110, 5, 29, 29, "join/summon");
    ExpectPlace(im.LastSent, 147, 5, 200, 15, "last sent");
    ExpectPlace(im.LastReceived, 147, 20, 200, 15, "last received");

    EXPECT_TRUE(IsWindowVisible(im.Window));
    EXPECT_FALSE(IsWindowEnabled(im.Send));
    EXPECT_EQ(WindowText(im.LastSent), "Last Sent: ");
    EXPECT_EQ(WindowText(im.LastReceived), "Last Received: ");
    EXPECT_TRUE(GetWindowLongA(im.History, GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(GetWindowLongA(im.Input, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(SendMessageA(im.Input, EM_GETLIMITTEXT, 0, 0), 1024);

    for (HWND button : {im.AddBuddy, im.SendFile, im.ViewLog, im.JoinSummon}) {
        EXPECT_TRUE(GetWindowLongA(button, GWL_STYLE) & BS_BITMAP) << WindowText(button);
        // The style alone would leave a blank button; this shows that a bitmap was really
        // attached.
        EXPECT_NE(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0) << WindowText(button);
    }
    HFONT font = FontOf(im.History);
    // The same handle as in the buddy tree, so the windows share one font object. Without Arial
    // both sides are null and the comparison still holds.
    EXPECT_EQ(font, ControlFont());
    for (HWND control : {im.Input, im.Send, im.SendFile, im.AddBuddy, im.LastReceived, im.LastSent})
        EXPECT_EQ(FontOf(control), font) << WindowText(control);
    // These two buttons are left with the system font, so they stay out of the loop above.
    EXPECT_EQ(FontOf(im.ViewLog), nullptr);
    EXPECT_EQ(FontOf(im.JoinSummon), nullptr);

    HWND tips = ToolTipsOf(im.Window);
    ASSERT_NE(tips, nullptr);
    // The tips are compared in the order the control lists them, so the order counts as well as
    // the words.
    EXPECT_EQ(ToolTexts(tips), (std::vector<std::string>{"Add buddy", "Send file", "View history", "Join/Summon"}));
}

TEST_F(ImWindowTest, OnlyTheHistoryInputAndSendFollowTheSize)
{
    ImControls im = Open();
    MINMAXINFO limits = {};
    SendMessageA(im.Window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 300);
    EXPECT_EQ(limits.ptMinTrackSize.y, 184);

    // Smaller than the minimum in both directions: the request succeeds but the window stops at
    // 300 by 184.
    SetWindowPos(im.Window, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT small = WindowRect(im.Window);
    EXPECT_EQ(small.right - small.left, 300);
    EXPECT_EQ(small.bottom - small.top, 184);

    SetWindowPos(im.Window, nullptr, 0, 0, 520, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = ClientRect(im.Window);
    const int w = client.right, h = client.bottom;
    // Makes sure that the window really grew. The places below are expressed in w and h, so they
    // would also fit a window that had kept its old size.
    ASSERT_GT(w, 400);
    ExpectPlace(im.History, 5, 39, w - 10, h - 84, "history");
    ExpectPlace(im.Input, 5, h - 40, w - 65, 35, "input");
    ExpectPlace(im.Send, w - 55, h - 40, 50, 35, "send");
    ExpectPlace(im.AddBuddy, 5, 5, 29, 29, "add buddy");
    ExpectPlace(im.JoinSummon, 110, 5, 29, 29, "join/summon");
    ExpectPlace(im.LastReceived, 147, 20, 200, 15, "last received");
}

TEST_F(ImWindowTest, ActivatingOrFocusingTheWindowPutsTheFocusOnTheInputLine)
{
    ImControls im = Open();
    // Another window takes the focus first, so finding it on the input line afterwards is the work
    // of the activation and not left over from opening.
    HWND user = UserWindow();
    ASSERT_EQ(GetFocus(), user);
    SetForegroundWindow(im.Window);
    EXPECT_EQ(GetFocus(), im.Input);
    // Moves the focus off the input line, so the next check can't pass on what the activation did.
    SetFocus(im.History);
    SetFocus(im.Window);
    EXPECT_EQ(GetFocus(), im.Input);
    DestroyWindow(user);
}

TEST_F(ImTest, ImWindowsOnTopOpensTopmostWithoutTakingTheForeground)
{
    // The option goes into the data file before the module loads, which is why this test builds on
    // ImTest. The user's window is made before the IM window, so that there is a foreground and a
    // focus to lose.
    Start(IM_TEST_FLAGS | SETTING_IM_WINDOWS_ON_TOP);
    HWND user = UserWindow();
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetForegroundWindow(), user);
    EXPECT_EQ(GetFocus(), user);
    DestroyWindow(user);
}

TEST_F(ImWindowTest, EnterWhispersTheLineAndShowsNothingUntilTheHostReportsIt)
{
    ImControls im = Open();
    Type(im.Input, "hi there");
    EXPECT_TRUE(IsWindowEnabled(im.Send));
    PressKey(im.Input, VK_RETURN);
    host.PumpMessages();
    // The line is the command, the name with its bar, the text and a line feed.
    EXPECT_EQ(SentLines(), (std::vector<std::string>{"wh Some|Player hi there\n"}));
    EXPECT_EQ(WindowText(im.Input), "");
    EXPECT_FALSE(IsWindowEnabled(im.Send));
    EXPECT_EQ(WindowText(im.History), "");
}

struct SendCase {
    const char *Label;
    const char *Typed;
    const char *Pasted; // through the paste key's accelerator command, after the typed text
    const char *Wire;   // the bytes sent, or null for nothing
};

// A backtick at the start sends the rest as it stands, without "wh" and the name; anywhere else it
// is ordinary text. In a whisper a line feed becomes a space and the carriage return stays, so
// "a\r\nb" goes out as "a\r b"; a raw line keeps both. A lone backtick sends a bare line feed,
// whereas an empty line sends nothing.
const SendCase SEND_CASES[] = {
    {"backtick line", "`join Foo", nullptr, "join Foo\n"},
    {"backtick alone", "`", nullptr, "\n"},
    {"backtick later is text", "a`b", nullptr, "wh Some|Player a`b\n"},
    {"pasted line feed", "", "a\r\nb", "wh Some|Player a\r b\n"},
    {"raw line keeps its line break", "`", "x\r\ny", "x\r\ny\n"},
    {"empty line", "", nullptr, nullptr},
};

class ImSendTest : public ImWindowTest, public testing::WithParamInterface<SendCase> {};

// With a null Wire the expected list stays empty, so the test demands that no line at all goes
// out.
TEST_P(ImSendTest, EnterSendsExactlyTheseBytes)
{
    const SendCase &c = GetParam();
    ImControls im = Open();
    Type(im.Input, c.Typed);
    if (c.Pasted) {
        PutOnClipboard(c.Pasted);
        // The 1 in the high word marks the command as coming from an accelerator; a menu would
        // give 0.
        SendMessageA(im.Input, WM_COMMAND, MAKEWPARAM(IDK_PASTE, 1), 0);
    }
    PressKey(im.Input, VK_RETURN);
    host.PumpMessages();
    std::vector<std::string> expected;
    if (c.Wire)
        expected.push_back(c.Wire);
    EXPECT_EQ(SentLines(), expected);
    if (c.Wire) {
        // The count passed along with the bytes leaves out the terminating null: the lone
        // backtick's line counts 1.
        EXPECT_EQ(host.Sent().back().Count, strlen(c.Wire));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImSendTest, testing::ValuesIn(SEND_CASES),
                         [](const testing::TestParamInfo<SendCase> &info) {
                             // The test framework takes letters, digits and underscores in these
                             // names, so "backtick alone" becomes "backtick_alone". The cast keeps
                             // isalnum defined for characters above 127.
                             std::string name;
                             for (const char *c = info.param.Label; *c; ++c)
                                 name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ImWindowTest, EscapeEmptiesTheLineAndNothingIsSent)
{
    ImControls im = Open();
    Type(im.Input, "abc");
    PressKey(im.Input, VK_ESCAPE);
    EXPECT_EQ(WindowText(im.Input), "");
    // Text set by the program raises no change notification: the button stays enabled, and sends nothing.
    EXPECT_TRUE(IsWindowEnabled(im.Send));
    // The click does reach the module: it finds the line empty, sends nothing and disables the
    // button again, which brings it back in step with the box.
    Click(im.Send);
    EXPECT_TRUE(SentLines().empty());
    EXPECT_FALSE(IsWindowEnabled(im.Send));
}

// Two limits follow one another: of 1030 pasted characters the box keeps 1024, and sending takes
// 1023 of those, so the last one is dropped.
TEST_F(ImWindowTest, TheLineHolds1024CharactersAndSendReads1023)
{
    ImControls im = Open();
    PutOnClipboard(std::string(1030, 'x'));
    SendMessageA(im.Input, WM_COMMAND, MAKEWPARAM(IDK_PASTE, 1), 0);
    EXPECT_EQ(WindowText(im.Input).size(), 1024u);
    PressKey(im.Input, VK_RETURN);
    host.PumpMessages();
    EXPECT_EQ(SentLines(), (std::vector<std::string>{"wh Some|Player " + std::string(1023, 'x') + "\n"}));
}

TEST_F(ImWindowTest, CopyPasteAndUndoKeysReachTheInputLine)
{
    ImControls im = Open();
    Type(im.Input, "abc");
    SendMessageA(im.Input, EM_SETSEL, 0, -1);
    SendMessageA(im.Input, WM_COMMAND, MAKEWPARAM(IDK_COPY, 1), 0);
    // Selects the "b" alone. Pasting "abc" over it gives "a" + "abc" + "c", and one undo brings
    // the "b" back.
    SendMessageA(im.Input, EM_SETSEL, 1, 2);
    SendMessageA(im.Input, WM_COMMAND, MAKEWPARAM(IDK_PASTE, 1), 0);
    EXPECT_EQ(WindowText(im.Input), "aabcc");
    SendMessageA(im.Input, WM_COMMAND, MAKEWPARAM(IDK_UNDO, 1), 0);
    EXPECT_EQ(WindowText(im.Input), "abc");
}

// Ctrl+V and Ctrl+Z as the host's message loop delivers them: the key with Control held, then the character
// it types. Each acts once.
TEST_F(ImWindowTest, PasteAndUndoKeysActOnceFromTheKeyboard)
{
    ImControls im = Open();
    // The key is posted, not sent, so that it passes through the host's message loop, where keys
    // are translated. The low word of the last argument is a repeat count of 1, and the scan code
    // starts at bit 16.
    auto pressWithControl = [&](UINT key, UINT scan) {
        BYTE keys[256];
        GetKeyboardState(keys);
        // A posted key doesn't change the key state that the thread sees, so Control is set down
        // by hand. It has to stay down until the messages are handled, and is released afterwards
        // so that later keys are plain again.
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
        SetKeyboardState(keys);
        PostMessageA(im.Input, WM_KEYDOWN, key, (scan << 16) | 1);
        host.PumpMessages();
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
        SetKeyboardState(keys);
    };
    PutOnClipboard("xy");
    pressWithControl('V', 0x2F);
    // Handled both as an accelerator and as a typed character, the key would paste twice and leave
    // "xyxy".
    EXPECT_EQ(WindowText(im.Input), "xy");
    pressWithControl('Z', 0x2C);
    // A second undo in an edit box reverses the first, so a key that acted twice would bring "xy"
    // back.
    EXPECT_EQ(WindowText(im.Input), "");
}

struct MenuCase {
    const char *Label;
    UINT Command; // 0: the menu is dismissed
    const char *Wire;
};

// Unlike a whisper, both menu lines begin with a line feed of their own, and they too carry the
// name with its bar.
const MenuCase MENU_CASES[] = {
    {"Join", IDM_JOIN, "\njoin Some|Player\n"},
    {"Summon", IDM_SUMMON, "\nsummon Some|Player\n"},
    {"Dismissed", 0, nullptr},
};

class ImMenuTest : public ImWindowTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(ImMenuTest, TheJoinSummonMenuSendsItsLine)
{
    ImControls im = Open();
    // Has to be in place before the click: a popup menu runs its own message loop, and the click
    // doesn't return until the menu is closed.
    PopupMenuAnswerer menu(GetParam().Command);
    Click(im.JoinSummon);
    ASSERT_TRUE(menu.Answered());
    // Ends the test on a wrong count, because the lines below read both items by index.
    ASSERT_EQ(menu.Items().size(), 2u);
    EXPECT_EQ(menu.Items()[0].Id, static_cast<UINT>(IDM_JOIN));
    EXPECT_EQ(menu.Items()[0].Text, "Join");
    EXPECT_EQ(menu.Items()[1].Id, static_cast<UINT>(IDM_SUMMON));
    EXPECT_EQ(menu.Items()[1].Text, "Summon");
    std::vector<std::string> expected;
    if (GetParam().Wire)
        expected.push_back(GetParam().Wire);
    EXPECT_EQ(SentLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ImMenuTest, testing::ValuesIn(MENU_CASES),
                         [](const testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.Label); });

TEST_F(ImWindowTest, TheJoinSummonMenuOpensInsideItsButton)
{
    ImControls im = Open();
    RECT shown = {};
    WindowWatcher watcher(
        [] {
            // "#32768" is the system's window class for popup menus.
            for (HWND menu : TopLevelWindows("#32768"))
                if (IsWindowVisible(menu))
                    return menu;
            // The cast gives both returns the type HWND; a bare nullptr would leave the lambda
            // without a single return type.
            return static_cast<HWND>(nullptr);
        },
        [&](HWND menu) {
            GetWindowRect(menu, &shown);
            // Closes the menu without a choice. Otherwise the click below would go on waiting.
            PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        });
    Click(im.JoinSummon);
    ASSERT_TRUE(watcher.Acted());
    // In the button's client coordinates: on a button of 29 by 29 this lies 4 from its right and
    // bottom edges, so the menu's top left corner is still over the button.
    POINT corner = {25, 25};
    ClientToScreen(im.JoinSummon, &corner);
    EXPECT_EQ(shown.left, corner.x);
    EXPECT_EQ(shown.top, corner.y);
    EXPECT_TRUE(SentLines().empty());
}

TEST_F(ImWindowTest, AddBuddyOpensTheDialogWithTheNameOrFocusesTheOpenOne)
{
    ImControls im = Open();
    Click(im.AddBuddy);
    std::vector<HWND> dialogs = TopLevelWindows("#32770", "Add Buddy");
    ASSERT_EQ(dialogs.size(), 1u);
    HWND dialog = dialogs[0];
    EXPECT_EQ(Owner(dialog), im.Window);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_NAME)), "Some|Player");

    // Takes the focus out of the dialog, so that the check below shows the second click putting it
    // back.
    SetFocus(im.Input);
    Click(im.AddBuddy);
    EXPECT_EQ(TopLevelWindows("#32770", "Add Buddy").size(), 1u);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_NAME));

    // The dialog goes with the window that owns it, and the next click makes a new one.
    SendMessageA(im.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(TopLevelWindows("#32770", "Add Buddy").empty());
    // The old handles went with the closed window, so all of them are fetched again.
    im = Open();
    Click(im.AddBuddy);
    EXPECT_EQ(TopLevelWindows("#32770", "Add Buddy").size(), 1u);
}

TEST_F(ImWindowTest, ViewLogOpensTheLogFileThroughTheShell)
{
    ImControls im = Open();
    Click(im.ViewLog);
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    const ShellCall &call = host.ShellCalls()[0];
    EXPECT_EQ(call.Verb, "open");
    EXPECT_EQ(call.File, LogFolder() + "\\Some Player_log.txt");
    EXPECT_EQ(call.Parameters, "");
    EXPECT_EQ(call.Directory, "C:\\");
    EXPECT_EQ(call.Show, SW_SHOWNORMAL);
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(ImWindowTest, ViewLogThatTheShellCannotOpenSaysWhichFile)
{
    ImControls im = Open();
    // ShellExecute reports success with a value above 32, and this code lies below that. It has to
    // be set before the click that asks the shell.
    host.Fakes().AnswerShell(SE_ERR_NOASSOC);
    Click(im.ViewLog);
    ASSERT_EQ(host.ShellCalls().size(), 1u);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "Could not open " + LogFolder() + "\\Some Player_log.txt.");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.Owner, im.Window);
}

TEST_F(ImTest, ViewLogWithoutALogFileSaysSo)
{
    // With logging off, opening the window creates no log file, so the button finds nothing to
    // show and the shell isn't asked.
    Start(IM_TEST_FLAGS & ~SETTING_LOG_IM_WHISPERS);
    ImControls im = ControlsOf(OpenIm(PLAYER, TITLE));
    Click(im.ViewLog);
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    const MessageBoxCall &box = host.MessageBoxes()[0];
    EXPECT_EQ(box.Text, "No Message History for this buddy yet.");
    EXPECT_EQ(box.Caption, "Sorry");
    EXPECT_EQ(box.Type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.Owner, nullptr); // the buddy list is closed
    EXPECT_TRUE(host.ShellCalls().empty());
}

TEST_F(ImWindowTest, F8WithoutALinkOpensNothing)
{
    ImControls im = Open();
    Received(PLAYER, "no address here");
    // The keys go to the frame and to both edit boxes, since the key message arrives at whichever
    // of them has the focus.
    for (HWND target : {im.Window, im.Input, im.History})
        PressKey(target, VK_F8);
    EXPECT_TRUE(host.ShellCalls().empty());
}

TEST_F(ImWindowTest, F8OpensTheLastLinkAsAWebAddressFromEveryPartOfTheWindow)
{
    ImControls im = Open();
    Received(PLAYER, "see www.example.org now");
    for (HWND target : {im.Window, im.Input, im.History})
        PressKey(target, VK_F8);
    ASSERT_EQ(host.ShellCalls().size(), 3u);
    for (const ShellCall &call : host.ShellCalls()) {
        EXPECT_EQ(call.Verb, "open");
        EXPECT_EQ(call.File, "http://www.example.org");
        EXPECT_EQ(call.Parameters, "");
        EXPECT_EQ(call.Directory, "C:\\");
        EXPECT_EQ(call.Show, SW_SHOWNORMAL);
    }
}

TEST_F(ImWindowTest, ANewLogStartsWithTheHeaderAndTheSessionLine)
{
    Open();
    // The file begins with the header, and the session line's own leading break ends it.
    EXPECT_EQ(ReadLog("Some Player_log.txt"), std::string(LOG_HEADER_TEXT) + SESSION_LINE);
}

TEST_F(ImTest, AnExistingLogOnlyGainsASessionLine)
{
    // The folder is made by the test, since the log has to exist before the module starts.
    CreateDirectoryA((host.Folder() + "logs").c_str(), nullptr);
    host.PutFile("logs\\Some Player_log.txt", "earlier talk");
    Start();
    // Set after the start and before the window opens: the session line carries 10:00, so its time
    // is taken when the window opens. The older text stays in front and no header is added.
    host.SetLocalTime(2026, 12, 18, 10, 0, 0);
    OpenIm(PLAYER, TITLE);
    EXPECT_EQ(ReadLog("Some Player_log.txt"), "earlier talk\r\nSession started Friday 18/12/2026 10:00\r\n");
}

// A log held by another program without sharing (or a log folder gone): the window says so once and works on,
// writing nothing; the next window finds the log free again.
TEST_F(ImTest, ALogThatCannotBeOpenedIsNamedInTheWindowAndNothingElseIsLogged)
{
    CreateDirectoryA((host.Folder() + "logs").c_str(), nullptr);
    host.PutFile("logs\\Some Player_log.txt", "earlier talk");
    std::string path = LogFolder() + "\\Some Player_log.txt";
    // A share mode of 0 makes every other attempt to open the file fail until this handle is
    // closed.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Start();
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    Received(PLAYER, "hello");
    Sent(PLAYER, "hi there");
    // The notice comes first and once, although two whispers follow it. Those are shown as usual:
    // a received one after the player's name, an own one in brackets.
    EXPECT_EQ(HistoryOf(window), "This conversation is not being logged: could not open " + path +
                                     ".\r\r\nSome Player:  hello\r\r\n[ hi there ]");
    EXPECT_TRUE(host.MessageBoxes().empty());
    CloseHandle(held);
    EXPECT_EQ(ReadLog("Some Player_log.txt"), "earlier talk");

    // The first window has to go, because a second one for the same player would be refused and no
    // new session would start.
    DestroyWindow(window);
    OpenIm(PLAYER, TITLE);
    EXPECT_EQ(ReadLog("Some Player_log.txt"), std::string("earlier talk") + SESSION_LINE);
}

TEST_F(ImWindowTest, NamesAreMadeFitForFileNames)
{
    OpenIm("a:b", "a:b - Me Too");
    // A colon can't stand in a file name and is replaced by the byte F8. The literal is in two
    // parts because b is a hex digit and would otherwise be read as part of the escape.
    EXPECT_TRUE(HasLog("a\xF8" "b_log.txt"));
    // Game form and spaces share one file: a second session adds its line to the same one.
    ImControls first = ControlsOf(OpenIm("x|y", "x y - Me Too"));
    SendMessageA(first.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    OpenIm("x y", "x y - Me Too");
    // One header and two session lines: the second window found the file already there.
    EXPECT_EQ(ReadLog("x y_log.txt"), std::string(LOG_HEADER_TEXT) + SESSION_LINE + SESSION_LINE);
}

TEST_F(ImTest, AWindowOpenedWhileLoggingIsOffNeverLogs)
{
    Start(IM_TEST_FLAGS & ~SETTING_LOG_IM_WHISPERS);
    OpenIm(PLAYER, TITLE);
    Received(PLAYER, "hello");
    // Not even a file with a header and a session line is made.
    EXPECT_FALSE(HasLog("Some Player_log.txt"));
}

TEST_F(ImWindowTest, ClosingReleasesTheSessionAndItsLog)
{
    ImControls im = Open();
    Received(PLAYER, "hello");
    SendMessageA(im.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(im.Window));
    EXPECT_EQ(SessionId(PLAYER), 0u);
    // Nobody holds the file any more.
    HANDLE exclusive = CreateFileA((LogFolder() + "\\Some Player_log.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Asking for the file without sharing succeeds only if no other handle to it is open.
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    // Closed before the next window opens, which needs the same file to read the earlier talk and
    // to log.
    CloseHandle(exclusive);
    // A new window is a new session: nothing of the old one but the earlier conversation read from the log.
    HWND again = OpenIm(PLAYER, TITLE);
    ASSERT_NE(again, nullptr);
    // The earlier talk is shown without the log's header, and a row of dashes closes it off. The
    // new session's own line goes to the log and not into the window.
    EXPECT_EQ(HistoryOf(again), "Session started Friday 18/12/2026 9:05\r\r\nSome Player:  hello\r\r\n"
                                "----------------------------------------");
}

TEST_F(ImWindowTest, ShutdownClosesEveryImWindow)
{
    for (const char *name : {"One", "Two", "Three"})
        host.Command(CMD_OPEN_IM, name);
    ASSERT_EQ(ImWindows().size(), 3u);
    host.Unload();
    EXPECT_TRUE(ImWindows().empty());
    // Loaded again, the module opens windows as before.
    ASSERT_TRUE(host.Load());
    // The test options leave out automatic activation, so the reloaded module has to be switched
    // on before it takes the command.
    host.Activate(true);
    host.Command(CMD_OPEN_IM, "One");
    EXPECT_EQ(ImWindows().size(), 1u);
}

namespace {

// The buddy list at its first start's place, on top or not, and IM windows on top or not.
struct CoverCase {
    const char *Name;
    uint32_t FlagsOff;
    uint32_t FlagsOn;
    bool Moved; // the new IM window opens clear of the list rather than at its home spot
};

// An IM window moves aside just when the list is on top and IM windows aren't, as the list would
// then cover it for good. If the list isn't on top, or both are, the window keeps its home spot at
// 300, 300.
const CoverCase COVER_CASES[] = {
    {"ClearOfTheListOnTop", 0, 0, true},
    {"AtHomeUnderAListThatIsNotOnTop", SETTING_BUDDY_LIST_ON_TOP, 0, false},
    {"AtHomeWhenImWindowsAreOnTopToo", 0, SETTING_IM_WINDOWS_ON_TOP, false},
};

class ImBesideTheList : public ImTest, public testing::WithParamInterface<CoverCase> {};

// Loads the module step by step instead of through Start, because the buddy list needs a group
// with a player in it and its own options. The list is brought up before the IM window opens, so
// that there is something to avoid.
TEST_P(ImBesideTheList, ANewWindowsButtonsAreNotUnderTheList)
{
    const CoverCase &c = GetParam();
    buddies::DataFixture fixture;
    fixture.Groups = {{"Friends", {{"Ann"}}}};
    fixture.FlagsOff = c.FlagsOff;
    fixture.FlagsOn = c.FlagsOn;
    buddies::PutDataFile(host, fixture);
    ASSERT_TRUE(host.Load());
    host.OwnName("Me|Too");
    host.Connect();
    host.Activate(true);
    host.Beckon();
    HWND list = buddies::ListWindow();
    ASSERT_NE(list, nullptr);
    RECT listRect = WindowRect(list);
    // The premise of the table: the list starts at 250, to the left of the IM window's home at
    // 300.
    ASSERT_EQ(listRect.left, 250);
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    RECT imRect = WindowRect(window);
    RECT both;
    if (c.Moved) {
        // The window stands edge to edge with the list. A rectangle's right edge lies just outside
        // it, so an IM window that starts at the list's right doesn't intersect it.
        EXPECT_FALSE(IntersectRect(&both, &imRect, &listRect));
        EXPECT_EQ(imRect.left, listRect.right);
        EXPECT_EQ(imRect.top, 300);
        // The point a user rests the mouse on is the button's, not the list's.
        const ImControls im = ControlsOf(window);
        RECT button = WindowRect(im.AddBuddy);
        POINT middle = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        // Asks the system which window is really at that point, which takes the stacking order
        // into account as well as the rectangles.
        EXPECT_EQ(WindowFromPoint(middle), im.AddBuddy);
    } else {
        EXPECT_EQ(imRect.left, 300);
        EXPECT_EQ(imRect.top, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Im, ImBesideTheList, testing::ValuesIn(COVER_CASES),
                         [](const testing::TestParamInfo<CoverCase> &info) { return std::string(info.param.Name); });

} // namespace
