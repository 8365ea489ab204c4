// What a conversation window offers beyond its lines: the earlier conversation from the log, find in the history,
// recall of the lines sent, and new windows that do not cover each other.
#include <windows.h>
#include <ctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImFixture.h"
#include "res/resource.h"

using namespace harness;
using namespace ims;

namespace {

const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";
const char LOG[] = "Some Player_log.txt";
const char DIVIDER[] = "----------------------------------------";
const char HEADER[] = "Tolvaris Whisper Log---------------";
const char SESSION[] = "Session started Friday 18/12/2026 9:05";

// Line i of a long conversation, as the log holds it, without its line end.
std::string LoggedLine(int i)
{
    return (i % 2 ? "[ reply number " : "Some Player:  message number ") + std::to_string(i) + " of a long talk" +
           (i % 2 ? " ]" : "");
}

class ConversationTest : public ImTest {
protected:
    void PutLog(const std::string &bytes)
    {
        CreateDirectoryA(LogFolder().c_str(), nullptr);
        host.PutFile(std::string("logs\\") + LOG, bytes);
    }
};

} // namespace

TEST_F(ConversationTest, ANewWindowShowsTheLastWholeLinesOfALongLogAboveADivider)
{
    // About 200 KB of talk: only its end is read.
    std::string log = std::string(HEADER) + "\r\n" + SESSION + "\r\n";
    int lines = 0;
    while (log.size() < 200000)
        log += LoggedLine(lines++) + "\r\n";
    PutLog(log);
    Start();
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);

    std::string shown = HistoryOf(window);
    ASSERT_GE(shown.size(), strlen(DIVIDER) + 3);
    EXPECT_EQ(shown.substr(shown.size() - strlen(DIVIDER) - 3), std::string("\r\r\n") + DIVIDER);
    // The lines above it: the log's last lines, as many as lie whole in its last 4 KB, in order.
    std::vector<std::string> expected;
    size_t tailStart = log.size() - 4096;
    for (int i = lines - 1; i >= 0; --i) {
        // Whole when the line end before it lies in the tail too.
        size_t at = log.rfind(LoggedLine(i) + "\r\n");
        if (at < tailStart + 2)
            break;
        expected.insert(expected.begin(), LoggedLine(i));
    }
    ASSERT_GT(expected.size(), 50u);
    std::string joined;
    for (const std::string &line : expected)
        joined += line + "\r\r\n";
    EXPECT_EQ(shown, joined + DIVIDER);

    // The window's own lines follow; the log gains this session and its line only.
    Received(PLAYER, "and now");
    EXPECT_EQ(HistoryOf(window), joined + DIVIDER + "\r\r\nSome Player:  and now");
    EXPECT_EQ(ReadLog(LOG), log + "\r\n" + SESSION + "\r\nSome Player:  and now\r\n");
}

struct EarlierCase {
    const char *Name;
    std::string Log; // none when empty
    bool Logging;    // LogImWhispers
    const char *Shown;
};

const EarlierCase EARLIER_CASES[] = {
    {"NoLogNoDivider", "", true, ""},
    {"ALogWithoutTalk", std::string(HEADER) + "\r\n" + SESSION + "\r\n\r\n" + SESSION + "\r\n", true, ""},
    // No line end in the last 4 KB: no whole line can be told from it.
    {"ALongLogWithoutLineEnds", std::string(300000, 'x'), true, ""},
    {"AShortLogWithoutLineEnds", "hi from an old version", true,
     "hi from an old version\r\r\n----------------------------------------"},
    {"ReadWhileLoggingIsOff", std::string(HEADER) + "\r\n" + SESSION + "\r\nSome Player:  old\r\n", false,
     "Session started Friday 18/12/2026 9:05\r\r\nSome Player:  old\r\r\n----------------------------------------"},
};

class EarlierConversation : public ConversationTest, public ::testing::WithParamInterface<EarlierCase> {};

TEST_P(EarlierConversation, ShowsOnlyWholeTalk)
{
    const EarlierCase &c = GetParam();
    if (!c.Log.empty())
        PutLog(c.Log);
    Start(c.Logging ? IM_TEST_FLAGS : IM_TEST_FLAGS & ~SETTING_LOG_IM_WHISPERS);
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HistoryOf(window), c.Shown);
    if (!c.Logging) {
        EXPECT_EQ(ReadLog(LOG), c.Log);
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, EarlierConversation, ::testing::ValuesIn(EARLIER_CASES),
                         [](const ::testing::TestParamInfo<EarlierCase> &info) { return info.param.Name; });

TEST_F(ConversationTest, NewWindowsDoNotOpenOnOneSpot)
{
    Start();
    auto topLeft = [](HWND window) {
        RECT rect = WindowRect(window);
        return std::make_pair(static_cast<int>(rect.left), static_cast<int>(rect.top));
    };
    auto open = [&](const std::string &name) {
        HWND window = OpenIm(name, name + " - Me Too");
        EXPECT_NE(window, nullptr) << name;
        return window;
    };
    HWND first = open("One");
    HWND second = open("Two");
    open("Three");
    EXPECT_EQ(topLeft(first), std::make_pair(300, 300));
    EXPECT_EQ(topLeft(second), std::make_pair(324, 324));
    EXPECT_EQ(topLeft(ImWindow("Three - Me Too")), std::make_pair(348, 348));

    // The first spot is free again once its window has gone; after that the steps go on past the windows there.
    SendMessageA(first, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(topLeft(open("Four")), std::make_pair(300, 300));
    EXPECT_EQ(topLeft(open("Five")), std::make_pair(372, 372));

    // Many more wrap within the work area, each on a spot of its own.
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    for (int i = 0; i < 30; ++i)
        open("Player" + std::to_string(i));
    std::vector<std::pair<int, int>> spots;
    for (HWND window : ImWindows()) {
        RECT rect = WindowRect(window);
        EXPECT_GE(rect.left, work.left);
        EXPECT_GE(rect.top, work.top);
        EXPECT_LE(rect.right, work.right);
        EXPECT_LE(rect.bottom, work.bottom);
        spots.push_back(topLeft(window));
    }
    std::sort(spots.begin(), spots.end());
    EXPECT_EQ(std::adjacent_find(spots.begin(), spots.end()), spots.end());
    EXPECT_EQ(spots.size(), 34u);
}

namespace {

// A key held down as the thread's keyboard state reports it while the next messages are handled.
class HeldKey {
public:
    explicit HeldKey(int key) : Key(key) { Set(0x80); }
    ~HeldKey() { Set(0); }

private:
    void Set(BYTE state)
    {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[Key] = state;
        SetKeyboardState(keys);
    }
    int Key;
};

std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

} // namespace

TEST_F(ConversationTest, CtrlFFindsInTheHistoryInAnyCaseAndF3WalksTheMatches)
{
    Start();
    ImControls im = ControlsOf(OpenIm(PLAYER, TITLE));
    Received(PLAYER, "Hello there");
    Sent(PLAYER, "hello back");
    Received(PLAYER, "no greeting");
    Received(PLAYER, "well, HELLO again");
    std::string lower = HistoryOf(im.Window);
    for (char &c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::vector<DWORD> matches;
    for (size_t at = lower.find("hello"); at != std::string::npos; at = lower.find("hello", at + 1))
        matches.push_back(static_cast<DWORD>(at));
    ASSERT_EQ(matches.size(), 3u);
    auto selected = [&](size_t match) { return std::make_pair(matches[match], matches[match] + 5); };

    {
        HeldKey control(VK_CONTROL);
        PressKey(im.Input, 'F');
    }
    std::vector<HWND> dialogs = TopLevelWindows("#32770", "Find");
    ASSERT_EQ(dialogs.size(), 1u);
    HWND find = dialogs[0];
    EXPECT_EQ(Owner(find), im.Window);
    HWND edit = GetDlgItem(find, IDC_FIND_TEXT);
    EXPECT_EQ(GetFocus(), edit);

    // From the end of the history, where its caret stands, Next wraps to the first match.
    Type(edit, "hElLo");
    PressKey(edit, VK_RETURN);
    EXPECT_EQ(Selection(im.History), selected(0));
    PressKey(edit, VK_F3);
    EXPECT_EQ(Selection(im.History), selected(1));
    Click(GetDlgItem(find, IDC_FIND_NEXT));
    EXPECT_EQ(Selection(im.History), selected(2));
    PressKey(edit, VK_F3);
    EXPECT_EQ(Selection(im.History), selected(0));
    {
        HeldKey shift(VK_SHIFT);
        PressKey(edit, VK_F3);
    }
    EXPECT_EQ(Selection(im.History), selected(2));
    Click(GetDlgItem(find, IDC_FIND_PREVIOUS));
    EXPECT_EQ(Selection(im.History), selected(1));
    EXPECT_EQ(WindowText(GetDlgItem(find, IDC_FIND_STATUS)), "");

    // A text that is not there says so and leaves the selection.
    SetWindowTextA(edit, "zebra");
    PressKey(edit, VK_RETURN);
    EXPECT_EQ(Selection(im.History), selected(1));
    EXPECT_EQ(WindowText(GetDlgItem(find, IDC_FIND_STATUS)), "Not found.");

    // Escape closes Find; F3 in the window goes on with the last text, Ctrl+F brings it back with that text.
    SetWindowTextA(edit, "HELLO");
    PressKey(edit, VK_RETURN);
    EXPECT_EQ(Selection(im.History), selected(2));
    PressKey(edit, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(find));
    PressKey(im.History, VK_F3);
    EXPECT_EQ(Selection(im.History), selected(0));
    PressKey(im.Input, VK_F3);
    EXPECT_EQ(Selection(im.History), selected(1));
    {
        HeldKey control(VK_CONTROL);
        PressKey(im.History, 'F');
    }
    dialogs = TopLevelWindows("#32770", "Find");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(WindowText(GetDlgItem(dialogs[0], IDC_FIND_TEXT)), "HELLO");
    // Nothing of this reached the server or the input line.
    EXPECT_TRUE(SentLines().empty());
    EXPECT_EQ(WindowText(im.Input), "");

    // The dialog goes with its window.
    SendMessageA(im.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(TopLevelWindows("#32770", "Find").empty());
}

TEST_F(ConversationTest, CtrlUpAndDownRecallTheLinesSentFromTheWindow)
{
    Start();
    ImControls im = ControlsOf(OpenIm(PLAYER, TITLE));
    auto send = [&](const std::string &line) {
        SetWindowTextA(im.Input, "");
        Type(im.Input, line);
        PressKey(im.Input, VK_RETURN);
        host.PumpMessages();
    };
    auto recall = [&](UINT key) {
        HeldKey control(VK_CONTROL);
        PressKey(im.Input, key);
        return WindowText(im.Input);
    };
    send("first");
    send("second");
    send("`join Foo");
    Type(im.Input, "draft");
    EXPECT_EQ(recall(VK_UP), "`join Foo");
    EXPECT_EQ(recall(VK_UP), "second");
    EXPECT_EQ(recall(VK_UP), "first");
    EXPECT_EQ(recall(VK_UP), "first");
    EXPECT_EQ(recall(VK_DOWN), "second");
    EXPECT_EQ(recall(VK_DOWN), "`join Foo");
    EXPECT_EQ(recall(VK_DOWN), "draft");
    EXPECT_EQ(recall(VK_DOWN), "draft");

    // A recalled line is sent as it stands, and the button follows it.
    SetWindowTextA(im.Input, "");
    EXPECT_EQ(recall(VK_UP), "`join Foo");
    EXPECT_EQ(Selection(im.Input), std::make_pair(DWORD(9), DWORD(9)));
    EXPECT_TRUE(IsWindowEnabled(im.Send));
    host.ClearRecords();
    PressKey(im.Input, VK_RETURN);
    host.PumpMessages();
    EXPECT_EQ(SentLines(), (std::vector<std::string>{"join Foo\n"}));

    // Only the last 50 lines are kept.
    for (int i = 0; i < 55; ++i)
        send("line " + std::to_string(i));
    std::string oldest;
    for (int i = 0; i < 60; ++i)
        oldest = recall(VK_UP);
    EXPECT_EQ(oldest, "line 5");

    // Each window keeps its own.
    ImControls other = ControlsOf(OpenIm("Other", "Other - Me Too"));
    {
        HeldKey control(VK_CONTROL);
        PressKey(other.Input, VK_UP);
    }
    EXPECT_EQ(WindowText(other.Input), "");
}
