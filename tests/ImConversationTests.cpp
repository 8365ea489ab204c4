// What a conversation window offers beyond its lines: the earlier conversation from the log, find in the history,
// recall of the lines sent, and new windows that do not cover each other.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImFixture.h"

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
