// Lines in an IM window: their form, smileys, the log lines, the labels, the last web address, the history's
// limit, and raising or flashing the window.
#include <windows.h>

#include <string>
#include <vector>

#include "ImFixture.h"

using namespace harness;
using namespace ims;

namespace {

const char PLAYER[] = "Some|Player";
const char TITLE[] = "Some Player - Me Too";
const char LOG_FILE[] = "Some Player_log.txt";
const char LOG_START[] = "Tolvaris Whisper Log---------------\r\nSession started Friday 18/12/2026 9:05\r\n";

class DisplayTest : public ImTest {
protected:
    void SetUp() override
    {
        Start();
        im = ControlsOf(OpenIm(PLAYER, TITLE));
        ASSERT_NE(im.Window, nullptr);
        host.ClearRecords();
    }
    // What F8 hands to the shell now, or "(nothing)".
    std::string F8Opens()
    {
        size_t before = host.ShellCalls().size();
        PressKey(im.Input, VK_F8);
        return host.ShellCalls().size() > before ? host.ShellCalls().back().File : "(nothing)";
    }
    ImControls im;
};

int Count(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST_F(DisplayTest, EachKindOfLineAsShownAndLogged)
{
    Received(PLAYER, "hi #SA");
    EXPECT_EQ(HistoryOf(im.Window), "Some Player:  hi :o)");
    Sent(PLAYER, "a|b");
    Notice(PLAYER, "x|y");
    Received(PLAYER, "##SA #sa #SA#SA");
    EXPECT_EQ(HistoryOf(im.Window), "Some Player:  hi :o)\r\r\n[ a b ]\r\r\nx|y\r\r\nSome Player:  #:o) #sa :o):o)");
    SendMessageA(im.Window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(ReadLog(LOG_FILE), std::string(LOG_START) +
                                     "Some Player:  hi :o)\r\n[ a b ]\r\nx|y\r\nSome Player:  #:o) #sa :o):o)\r\n");
}

TEST_F(DisplayTest, ALineForNoOpenSessionChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(LogOn("Nobody"));
    EXPECT_EQ(HistoryOf(im.Window), "");
    EXPECT_EQ(ReadLog(LOG_FILE), LOG_START);
}

TEST_F(DisplayTest, LabelsCarryTheTimeOfTheLastWhisperEachWay)
{
    Received(PLAYER, "one");
    EXPECT_EQ(WindowText(im.LastReceived), "Last Received: 09:05:07");
    EXPECT_EQ(WindowText(im.LastSent), "Last Sent: ");
    host.SetLocalTime(2026, 12, 18, 23, 59, 59);
    Sent(PLAYER, "two");
    EXPECT_EQ(WindowText(im.LastSent), "Last Sent: 23:59:59");
    EXPECT_EQ(WindowText(im.LastReceived), "Last Received: 09:05:07");
    host.SetLocalTime(2026, 12, 19, 0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(LogOn(PLAYER));
    ASSERT_EQ(HistoryOf(im.Window), "Some Player:  one\r\r\n[ two ]\r\r\n<> The user has logged on.");
    EXPECT_EQ(WindowText(im.LastSent), "Last Sent: 23:59:59");
    EXPECT_EQ(WindowText(im.LastReceived), "Last Received: 09:05:07");
}

TEST_F(DisplayTest, TheLastWebAddressOfEitherSideIsWhatF8Opens)
{
    Received(PLAYER, "see http://abc def");
    EXPECT_EQ(F8Opens(), "http://abc");
    // A line without an address keeps the earlier one.
    Received(PLAYER, "nothing here");
    EXPECT_EQ(F8Opens(), "http://abc");
    Sent(PLAYER, "try www.abcdefgh now");
    EXPECT_EQ(F8Opens(), "http://www.abcdefgh");
    Received(PLAYER, "at the end http://x");
    EXPECT_EQ(F8Opens(), "http://x");
    // The ending space is looked for from the eighth character on: it falls inside this address.
    Received(PLAYER, "www.ab cd");
    EXPECT_EQ(F8Opens(), "http://www.ab%20cd");
    Received(PLAYER, "run C:\\Windows\\calc.exe");
    EXPECT_EQ(F8Opens(), "http://www.ab%20cd");
}

TEST_F(DisplayTest, ALongConversationKeepsTheNewestLinesAndLogsThemAll)
{
    // Wine's edit box takes its time over every wrapped line: a wide window keeps the test quick.
    SetWindowPos(im.Window, nullptr, 0, 0, 1000, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int lines = 20;
    std::string words;
    while (words.size() < 1900)
        words += "lorem ipsum dolor ";
    std::string last;
    std::vector<std::string> shownLines;
    for (int i = 0; i < lines; ++i) {
        last = "line " + std::to_string(i) + " " + words;
        Received(PLAYER, last);
        shownLines.push_back("Some Player:  " + last);
    }
    std::string shown = HistoryOf(im.Window);
    // Whole lines, the newest last. While a line fits into the 31,999 characters nothing goes; when one does not,
    // the oldest lines go until a quarter of the room (8,000 characters) is free beside it.
    std::string kept;
    size_t oldest = 0;
    for (size_t i = 0; i < shownLines.size(); ++i) {
        auto joined = [&](size_t from) {
            std::string text;
            for (size_t j = from; j < i; ++j)
                text += (text.empty() ? "" : "\r\r\n") + shownLines[j];
            return text;
        };
        if (oldest < i && joined(oldest).size() + 3 + shownLines[i].size() > 31999)
            while (oldest < i && joined(oldest).size() + 3 + shownLines[i].size() + 8000 > 31999)
                ++oldest;
        kept = joined(oldest);
        kept += (kept.empty() ? "" : "\r\r\n") + shownLines[i];
    }
    EXPECT_EQ(shown, kept);
    EXPECT_LE(shown.size(), 31999u);
    EXPECT_GT(shown.size(), 31999u - 8000u - 2000u);
    EXPECT_EQ(shown.compare(0, 18, "Some Player:  line"), 0);
    EXPECT_EQ(shown.substr(shown.size() - last.size()), last);
    // The box is scrolled to its end, where the newest line is.
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    GetScrollInfo(im.History, SB_VERT, &scroll);
    EXPECT_GT(scroll.nPos, 0);
    EXPECT_GE(scroll.nPos + static_cast<int>(scroll.nPage), scroll.nMax);

    std::string log = ReadLog(LOG_FILE);
    EXPECT_EQ(Count(log, "Some Player:  line "), lines);
    EXPECT_EQ(log.substr(log.size() - last.size() - 2), last + "\r\n");
}

struct RaiseCase {
    const char *Label;
    uint32_t FlagsOn;
    bool Minimised;        // the IM window is minimised before the line comes
    bool ImInForeground;   // the IM window is the foreground window; otherwise the user's own window is
    bool Flashed;
    bool ImFrontAfter;     // the IM window is the foreground window afterwards
};

const RaiseCase RAISE_CASES[] = {
    {"flashes_in_the_background", 0, false, false, true, false},
    {"nothing_for_the_foreground_window", 0, false, true, false, true},
    {"restored_without_taking_the_user_s_window", SETTING_IM_POP_TO_FRONT, true, false, false, false},
    {"brought_to_the_front", SETTING_IM_POP_TO_FRONT | SETTING_IM_POP_FOCUS, true, false, false, true},
    {"popping_leaves_the_foreground_window_alone", SETTING_IM_POP_TO_FRONT, false, true, false, true},
};

class RaiseTest : public ImTest, public testing::WithParamInterface<RaiseCase> {};

TEST_P(RaiseTest, ALineRaisesOrFlashesAsTheOptionsSay)
{
    const RaiseCase &c = GetParam();
    Start(IM_TEST_FLAGS | c.FlagsOn);
    HWND window = OpenIm(PLAYER, TITLE);
    ASSERT_NE(window, nullptr);
    HWND user = UserWindow();
    if (c.Minimised)
        ShowWindow(window, SW_SHOWMINNOACTIVE);
    if (c.ImInForeground)
        SetForegroundWindow(window);
    HWND focus = GetFocus();
    ASSERT_EQ(GetForegroundWindow(), c.ImInForeground ? window : user);
    host.ClearRecords();

    Received(PLAYER, "hello");

    EXPECT_EQ(HistoryOf(window), "Some Player:  hello");
    if (c.Flashed) {
        ASSERT_EQ(host.Flashes().size(), 1u);
        const FlashCall &flash = host.Flashes()[0];
        EXPECT_EQ(flash.Window, window);
        EXPECT_EQ(flash.Flags, static_cast<DWORD>(FLASHW_ALL | FLASHW_TIMERNOFG));
        EXPECT_EQ(flash.Count, 25u);
        EXPECT_EQ(flash.Timeout, 0u);
    } else {
        EXPECT_TRUE(host.Flashes().empty());
    }
    EXPECT_EQ(GetForegroundWindow(), c.ImFrontAfter ? window : user);
    if (c.Minimised && c.FlagsOn) {
        EXPECT_FALSE(IsIconic(window));
        EXPECT_TRUE(IsWindowVisible(window));
    }
    if (!c.ImFrontAfter) {
        EXPECT_EQ(GetFocus(), focus);
    }
    DestroyWindow(user);
}

INSTANTIATE_TEST_SUITE_P(Table, RaiseTest, testing::ValuesIn(RAISE_CASES),
                         [](const testing::TestParamInfo<RaiseCase> &info) { return std::string(info.param.Label); });

namespace {

// The first line in sight and the selected text of a history box, as the reader sees them.
struct ReaderView {
    std::string FirstLine;
    std::string Selected;
    bool AtEnd;
};

ReaderView ViewOf(HWND box)
{
    std::string text(static_cast<size_t>(GetWindowTextLengthA(box)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(box, &text[0], static_cast<int>(text.size()))));
    LRESULT first = SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0);
    size_t from = static_cast<size_t>(SendMessageA(box, EM_LINEINDEX, first, 0));
    size_t to = text.find('\r', from);
    DWORD start = 0, end = 0;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SCROLLINFO scroll = {};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    GetScrollInfo(box, SB_VERT, &scroll);
    return {text.substr(from, to == std::string::npos ? std::string::npos : to - from), text.substr(start, end - start),
            scroll.nPos + static_cast<int>(scroll.nPage) > scroll.nMax};
}

} // namespace

TEST_F(DisplayTest, TheHistoryKeepsTheReadersPlaceAndFollowsAtItsEnd)
{
    SetWindowPos(im.Window, nullptr, 0, 0, 1000, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::string words;
    while (words.size() < 1900)
        words += "lorem ipsum dolor ";
    for (int i = 0; i < 10; ++i)
        Received(PLAYER, "old " + std::to_string(i) + " " + words);
    for (int i = 0; i < 40; ++i)
        Received(PLAYER, "short " + std::to_string(i));
    ASSERT_TRUE(ViewOf(im.History).AtEnd);
    // The reader scrolls up a page and selects a word there.
    SendMessageA(im.History, WM_VSCROLL, SB_PAGEUP, 0);
    SendMessageA(im.History, WM_VSCROLL, SB_PAGEUP, 0);
    LRESULT first = SendMessageA(im.History, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(first, 0);
    LRESULT at = SendMessageA(im.History, EM_LINEINDEX, first + 1, 0);
    SendMessageA(im.History, EM_SETSEL, at, at + 5);
    const ReaderView before = ViewOf(im.History);
    ASSERT_FALSE(before.AtEnd);
    ASSERT_EQ(before.Selected, "Some ");

    Received(PLAYER, "a short one");
    ReaderView view = ViewOf(im.History);
    EXPECT_EQ(view.FirstLine, before.FirstLine);
    EXPECT_EQ(view.Selected, before.Selected);
    EXPECT_FALSE(view.AtEnd);

    // Long lines fill the history until its oldest lines go; the line in sight is a later one and stays.
    for (int i = 0; i < 10; ++i)
        Received(PLAYER, "new " + std::to_string(i) + " " + words);
    ASSERT_EQ(HistoryOf(im.Window).find("old 0 "), std::string::npos) << "nothing was dropped";
    ASSERT_NE(HistoryOf(im.Window).find("short 0\r"), std::string::npos);
    view = ViewOf(im.History);
    EXPECT_EQ(view.FirstLine, before.FirstLine);
    EXPECT_EQ(view.Selected, before.Selected);

    // Back at the end, the box follows the next line again.
    SendMessageA(im.History, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_TRUE(ViewOf(im.History).AtEnd);
    Received(PLAYER, "the newest");
    view = ViewOf(im.History);
    EXPECT_TRUE(view.AtEnd);
    const std::string history = HistoryOf(im.Window);
    EXPECT_EQ(history.substr(history.size() - 10), "the newest");
}
