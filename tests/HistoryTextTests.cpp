// The history text of an IM window, the web addresses taken from what other players write, and finding a text in
// the history.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "im/HistoryText.h"

namespace {

// A history buffer with a guard zone behind its capacity, so that any write past it is seen.
class History {
public:
    explicit History(uint32_t capacity) : Capacity(capacity), Buffer(capacity + GUARD, GUARD_BYTE)
    {
        memset(Buffer.data(), 0, capacity);
    }
    void Append(const std::string &line, size_t spare = 0)
    {
        std::string before = Text();
        uint32_t dropped = AppendHistoryLine(Buffer.data(), Capacity, &Length, line.data(), line.size(), spare);
        // The count reported is what went from the start: the rest of the old history begins the new one.
        ASSERT_LE(dropped, before.size());
        EXPECT_EQ(Text().compare(0, before.size() - dropped, before, dropped, std::string::npos), 0);
    }
    std::string Text() const { return std::string(Buffer.data()); }
    uint32_t Size() const { return Length; }
    bool GuardIntact() const
    {
        for (size_t i = Capacity; i < Buffer.size(); ++i)
            if (Buffer[i] != GUARD_BYTE)
                return false;
        return true;
    }

private:
    static constexpr size_t GUARD = 64;
    static constexpr char GUARD_BYTE = 0x5A;
    uint32_t Capacity;
    std::vector<char> Buffer;
    uint32_t Length = 0;
};

std::string Address(const char *text)
{
    char *address = FindWebAddress(text);
    std::string result = address ? address : "(none)";
    free(address);
    return result;
}

std::string Browser(const char *link)
{
    char *address = BrowserAddress(link);
    std::string result = address ? address : "(none)";
    free(address);
    return result;
}

struct AddressCase {
    const char *Text;
    const char *Address;
};

const AddressCase ADDRESS_CASES[] = {
    {"see http://abc def", "http://abc"},
    // The ending space is looked for from offset 7 for "www." too.
    {"www.ab cd", "www.ab cd"},
    {"go to www.abcdefgh now", "www.abcdefgh"},
    {"at http://a", "http://a"},
    {"http://", "http://"},
    {"www.", "www."},
    {"x www.a", "www.a"},
    // "http://" is looked for first, wherever it stands.
    {"www.one.org http://two.org three", "http://two.org"},
    {"http://first.org http://second.org", "http://first.org"},
    {"HTTP://shouting.org", "(none)"},
    {"WWW.shouting.org", "(none)"},
    {"no address here", "(none)"},
    {"", "(none)"},
};

class WebAddresses : public testing::TestWithParam<AddressCase> {};

struct BrowserCase {
    const char *Link;
    const char *Opened;
};

const BrowserCase BROWSER_CASES[] = {
    {"http://example.org/a?b=c", "http://example.org/a?b=c"},
    {"www.example.org", "http://www.example.org"},
    {"www.a b", "http://www.a%20b"},
    {"http://x\"--switch", "http://x%22--switch"},
    {"http://x\ty\r", "http://x%09y%0D"},
    {"http://x\x7Fy", "http://x%7Fy"},
    // Nothing that does not start as a web address reaches the shell.
    {"C:\\Windows\\calc.exe", "(none)"},
    {"file:///C:/x.exe", "(none)"},
    {"calc", "(none)"},
    {"", "(none)"},
};

class BrowserAddresses : public testing::TestWithParam<BrowserCase> {};

} // namespace

TEST(HistoryText, LinesAreFramedByKindWithBarsAsSpacesOutsideNotices)
{
    struct Case {
        LineKind Kind;
        const char *Name;
        const char *Text;
        const char *Line;
    };
    const Case cases[] = {
        {LINE_RECEIVED, "Some|Player", "hi|there :)", "Some Player:  hi there :)"},
        {LINE_SENT, "Some|Player", "a|b", "[ a b ]"},
        {LINE_SENT, "Ann", "", "[  ]"},
        {LINE_NOTICE, "Some|Player", "<> The user has logged on. |", "<> The user has logged on. |"},
        {LINE_RECEIVED, "Ann", "", "Ann:  "},
    };
    for (const Case &c : cases) {
        char *line = HistoryLine(c.Kind, c.Name, c.Text);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line, c.Line);
        free(line);
    }
}

TEST(HistoryText, FirstLineBareThenSeparatedByCrCrLf)
{
    History history(100);
    history.Append("one");
    EXPECT_EQ(history.Text(), "one");
    EXPECT_EQ(history.Size(), 3u);
    history.Append("two");
    EXPECT_EQ(history.Text(), "one\r\r\ntwo");
    EXPECT_EQ(history.Size(), 9u);
}

TEST(HistoryText, OldestWholeLinesGoWhenTheNewLineWouldNotFit)
{
    // Room for 19 characters and the zero.
    History history(20);
    history.Append("aaaa");
    history.Append("bbbb");
    history.Append("cccc");
    EXPECT_EQ(history.Text(), "aaaa\r\r\nbbbb\r\r\ncccc");
    history.Append("d");
    // 18 + 3 + 1 = 22 does not fit; dropping "aaaa" and its separator leaves 11 + 3 + 1.
    EXPECT_EQ(history.Text(), "bbbb\r\r\ncccc\r\r\nd");
    history.Append("0123456789");
    EXPECT_EQ(history.Text(), "d\r\r\n0123456789");
    EXPECT_TRUE(history.GuardIntact());
}

TEST(HistoryText, FillingTheRoomExactlyDropsNothing)
{
    History history(20);
    history.Append("abc");
    history.Append("0123456789012"); // 3 + 3 + 13 = 19, the whole room
    EXPECT_EQ(history.Text(), "abc\r\r\n0123456789012");
    EXPECT_TRUE(history.GuardIntact());
    history.Append("y");
    EXPECT_EQ(history.Text(), "0123456789012\r\r\ny");
    // When only the new line fits, every old line goes, and no separator is left before it.
    history.Append("0123456789012345");
    EXPECT_EQ(history.Text(), "0123456789012345");
    EXPECT_TRUE(history.GuardIntact());
}

TEST(HistoryText, ALineLongerThanTheRoomKeepsItsBeginning)
{
    History history(10);
    history.Append("old");
    history.Append("0123456789ABCDEF");
    EXPECT_EQ(history.Text(), "012345678");
    EXPECT_EQ(history.Size(), 9u);
    EXPECT_TRUE(history.GuardIntact());
}

TEST(HistoryText, WithSpareRoomAskedForTheOldLinesGoUntilThatMuchIsFree)
{
    // Room for 29 characters; ten of them are to be left free whenever old lines go.
    History history(30);
    for (const char *line : {"aaaa", "bbbb", "cccc", "dddd", "e"})
        history.Append(line, 10);
    // Nothing goes while the line fits, spare or no spare.
    EXPECT_EQ(history.Text(), "aaaa\r\r\nbbbb\r\r\ncccc\r\r\ndddd\r\r\ne");
    history.Append("f", 10);
    // Dropping "aaaa" would leave 26 of 29 used; dropping "bbbb" too leaves 19, ten free.
    EXPECT_EQ(history.Text(), "cccc\r\r\ndddd\r\r\ne\r\r\nf");
    // No whole lines can leave ten free beside this one: as few go as make it fit.
    history.Append("0123456789ABCDEFGHIJ", 10);
    EXPECT_EQ(history.Text(), "e\r\r\nf\r\r\n0123456789ABCDEFGHIJ");
    EXPECT_TRUE(history.GuardIntact());
}

struct ConversationCase {
    size_t Spare;
    uint32_t MostFree; // free room at most once the history has overflowed, after any line
    int MostDrops;     // times old lines went in the 1,000 lines
};

class LongConversations : public testing::TestWithParam<ConversationCase> {};

TEST_P(LongConversations, StayWithinTheBufferAndEndWithTheNewestLine)
{
    const uint32_t capacity = 32000;
    History history(capacity);
    std::string last;
    bool overflowed = false;
    int drops = 0;
    for (int i = 0; i < 1000; ++i) {
        last = "line " + std::to_string(i) + " " + std::string(150 + i % 97, 'x');
        uint32_t before = history.Size();
        history.Append(last, GetParam().Spare);
        ASSERT_LE(history.Size(), capacity - 1);
        ASSERT_EQ(history.Text().size(), history.Size());
        if (history.Size() < (before ? before + 3 : 0) + last.size()) {
            overflowed = true;
            ++drops;
        }
        if (overflowed) {
            ASSERT_LE(capacity - 1 - history.Size(), GetParam().MostFree) << "after line " << i;
        }
    }
    EXPECT_TRUE(history.GuardIntact());
    EXPECT_LE(drops, GetParam().MostDrops);
    const std::string text = history.Text();
    // Whole lines only: the kept text starts at the beginning of a line and ends with the newest one.
    EXPECT_EQ(text.compare(0, 5, "line "), 0);
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Lines here are at most 257 characters with their separator. Without spare the history stays within a line of
// full and drops with nearly every line; with a quarter spare it drops about once every 40 lines and keeps at
// least three quarters of the room, less one line.
INSTANTIATE_TEST_SUITE_P(Table, LongConversations,
                         testing::Values(ConversationCase{0, 400, 1000}, ConversationCase{8000, 8000 + 257, 30}));

TEST_P(WebAddresses, FoundByTheRules)
{
    EXPECT_EQ(Address(GetParam().Text), GetParam().Address);
}

INSTANTIATE_TEST_SUITE_P(Table, WebAddresses, testing::ValuesIn(ADDRESS_CASES));

TEST_P(BrowserAddresses, OnlyEverAWebAddress)
{
    EXPECT_EQ(Browser(GetParam().Link), GetParam().Opened);
}

INSTANTIATE_TEST_SUITE_P(Table, BrowserAddresses, testing::ValuesIn(BROWSER_CASES));

namespace {

struct FindCase {
    const char *Name;
    const char *Text;
    const char *Needle;
    size_t From;
    bool Forward;
    size_t Found;
};

const FindCase FIND_CASES[] = {
    {"ForwardFromTheStart", "abcabc", "bc", 0, true, 1},
    {"ForwardFromAMatchItself", "abcabc", "bc", 1, true, 1},
    {"ForwardPastTheFirst", "abcabc", "bc", 2, true, 4},
    {"ForwardWrapsToTheFirst", "abcabc", "bc", 5, true, 1},
    {"ForwardFromBeyondTheEnd", "abcabc", "bc", 99, true, 1},
    {"BackwardBeforeTheStartOfOne", "abcabc", "bc", 4, false, 1},
    {"BackwardWrapsToTheLast", "abcabc", "bc", 1, false, 4},
    {"BackwardFromBeyondTheEnd", "abcabc", "bc", 99, false, 4},
    {"AMatchAtTheVeryEnd", "xxab", "ab", 0, true, 2},
    {"Absent", "abcabc", "cb", 0, true, NOT_FOUND},
    {"LongerThanTheText", "ab", "abc", 0, false, NOT_FOUND},
    {"EmptyNeedle", "abc", "", 0, true, NOT_FOUND},
    {"EmptyText", "", "a", 0, false, NOT_FOUND},
};

class FindInHistory : public testing::TestWithParam<FindCase> {};

TEST_P(FindInHistory, NextMatchWrappingAtTheEnds)
{
    const FindCase &c = GetParam();
    EXPECT_EQ(FindInText(c.Text, strlen(c.Text), c.Needle, strlen(c.Needle), c.From, c.Forward), c.Found);
}

INSTANTIATE_TEST_SUITE_P(Table, FindInHistory, testing::ValuesIn(FIND_CASES),
                         [](const testing::TestParamInfo<FindCase> &info) { return std::string(info.param.Name); });

} // namespace
