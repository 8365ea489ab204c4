// Whisper log names and texts: the character table, the path, the session line, the label clock, and the earlier
// conversation taken from a log's end.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

#include "im/LogName.h"

namespace {

// File holds the expected name as raw bytes, so a row can spell out replacement characters as hex
// escapes whatever the encoding of the source.
struct NameCase {
    const char *Player;
    const char *File;
};

// A hex escape takes in every hex digit that follows it. The literal is therefore split after
// \xF8, since the b of b_log.txt would otherwise become part of the escape.
const NameCase NAME_CASES[] = {
    {"Marrowen", "Marrowen_log.txt"},
    {"a:b", "a\xF8" "b_log.txt"},
    // Game form and spaces give the same file.
    {"x|y", "x y_log.txt"},
    {"x y", "x y_log.txt"},
    {"\"*/:<>?\\|", "\xFF\xEE\xF1\xF8\xEF\xE9\xF3\xEA _log.txt"},
    // Letters of the code page are left as they are.
    {"F\xF3o", "F\xF3o_log.txt"},
    {"", "_log.txt"},
};

class LogNames : public testing::TestWithParam<NameCase> {};

std::string FileNameOf(const std::string &player)
{
    // The '#' filling exposes a missing terminator as a stray '#' in the result. LOG_NAME_EXTRA
    // has to cover "_log.txt" and its zero, 9 bytes: an empty player already needs them all.
    std::string buffer(player.size() + LOG_NAME_EXTRA, '#');
    LogFileName(player.c_str(), &buffer[0]);
    // Going through c_str() cuts the string at the terminator instead of returning the whole
    // buffer.
    return buffer.c_str();
}

std::string PathOf(const char *directory, const char *player)
{
    // The path is a heap block the caller must free. A null result becomes the text "(null)",
    // which fails the comparison, because building a std::string from null is undefined.
    char *path = LogFilePath(directory, player);
    std::string result = path ? path : "(null)";
    free(path);
    return result;
}

// The weekday is passed in, counted from 0 for Sunday, and nothing here checks it against the
// date. Months count from 1.
LocalTimeFields At(int dayOfWeek, int day, int month, int year, int hour, int minute, int second = 0)
{
    LocalTimeFields time;
    time.Year = static_cast<uint16_t>(year);
    time.Month = static_cast<uint16_t>(month);
    time.DayOfWeek = static_cast<uint16_t>(dayOfWeek);
    time.Day = static_cast<uint16_t>(day);
    time.Hour = static_cast<uint16_t>(hour);
    time.Minute = static_cast<uint16_t>(minute);
    time.Second = static_cast<uint16_t>(second);
    return time;
}

std::string SessionStart(const LocalTimeFields &time)
{
    char line[64];
    // The returned length leaves out the terminating zero. A line such as Wednesday 18/12/2026
    // 10:00 takes 46 characters with both line ends, so 64 bytes are enough.
    size_t length = FormatSessionStart(time, line, sizeof line);
    EXPECT_EQ(length, std::string(line).size());
    return line;
}

std::string Clock(const LocalTimeFields &time)
{
    // Eight characters of HH:MM:SS and the zero.
    char text[9];
    FormatClockTime(time, text);
    return text;
}

} // namespace

TEST_P(LogNames, FileNameUsesTheCharacterTable)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(FileNameOf(c.Player), c.File);
}

INSTANTIATE_TEST_SUITE_P(Table, LogNames, testing::ValuesIn(NAME_CASES));

TEST(LogPath, OneBackslashBetweenDirectoryAndFile)
{
    EXPECT_EQ(PathOf("C:\\logs", "Some|Player"), "C:\\logs\\Some Player_log.txt");
    EXPECT_EQ(PathOf("C:\\logs\\", "Some|Player"), "C:\\logs\\Some Player_log.txt");
    // The colon of the drive stays while the player's colon is replaced: the character table
    // applies to the player's name, not to the directory.
    EXPECT_EQ(PathOf("C:\\logs", "a:b"), "C:\\logs\\a\xF8" "b_log.txt");
}

TEST(SessionLine, WeekdayDateAndTwoDigitMinute)
{
    // Only the minute is padded: 9:05 keeps a one-digit hour, and 3/1/2027 a one-digit day and
    // month.
    EXPECT_EQ(SessionStart(At(5, 18, 12, 2026, 9, 5)), "\r\nSession started Friday 18/12/2026 9:05\r\n");
    EXPECT_EQ(SessionStart(At(5, 18, 12, 2026, 10, 0)), "\r\nSession started Friday 18/12/2026 10:00\r\n");
    EXPECT_EQ(SessionStart(At(0, 3, 1, 2027, 0, 59)), "\r\nSession started Sunday 3/1/2027 0:59\r\n");
    EXPECT_EQ(SessionStart(At(3, 9, 9, 2026, 23, 10)), "\r\nSession started Wednesday 9/9/2026 23:10\r\n");
}

TEST(SessionLine, EveryWeekdayByName)
{
    const char *names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The date stays the same while the weekday changes, so the name must come from DayOfWeek and
    // not be worked out from the date.
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(SessionStart(At(day, 1, 2, 2026, 8, 30)),
                  std::string("\r\nSession started ") + names[day] + " 1/2/2026 8:30\r\n");
}

TEST(LabelClock, TwoDigitsEachOnTheTwentyFourHourClock)
{
    EXPECT_EQ(Clock(At(5, 18, 12, 2026, 9, 5, 7)), "09:05:07");
    EXPECT_EQ(Clock(At(5, 18, 12, 2026, 23, 59, 59)), "23:59:59");
    EXPECT_EQ(Clock(At(5, 18, 12, 2026, 0, 0, 0)), "00:00:00");
}

namespace {

const char HEADER[] = "Tolvaris Whisper Log---------------";
const char S1[] = "Session started Friday 18/12/2026 9:05";
const char S2[] = "Session started Saturday 19/12/2026 10:00";

struct TailCase {
    // Also used as the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char *Name;
    // A std::string with its own length, since a tail may contain a zero byte.
    std::string Tail;
    bool AtFileStart;
    const char *Shown; // null: nothing to show
};

// Shown lines are joined by \r\r\n and the last has no line end. With S1, S2, Bob's line and S1
// again, only S2 and Bob's line remain: neither S1 has talk after it. The zero-byte row passes its
// length, 11, because the constructor would otherwise stop at the zero.
const TailCase TAIL_CASES[] = {
    {"AWholeLogLosesItsHeader",
     std::string(HEADER) + "\r\n" + S1 + "\r\nBob:  hi\r\n[ hello ]\r\n", true,
     "Session started Friday 18/12/2026 9:05\r\r\nBob:  hi\r\r\n[ hello ]"},
    {"SessionsWithoutTalkAreLeftOut",
     std::string(HEADER) + "\r\n" + S1 + "\r\n\r\n" + S2 + "\r\nBob:  hi\r\n\r\n" + S1 + "\r\n", true,
     "Session started Saturday 19/12/2026 10:00\r\r\nBob:  hi"},
    {"OnlySessionLinesShowNothing", std::string(HEADER) + "\r\n" + S1 + "\r\n\r\n" + S2 + "\r\n", true, nullptr},
    {"ATailCutInsideALineDropsThatLine", "ob:  cut off\r\nBob:  whole\r\n", false, "Bob:  whole"},
    {"ATailThatIsTheHeaderOnlyCountsAtTheStart", std::string("x\r\n") + HEADER + "\r\n", false, HEADER},
    {"NoLineEndInATailCutAtItsStart", std::string(4096, 'x'), false, nullptr},
    {"NoLineEndInAWholeLogIsOneLine", "just one line", true, "just one line"},
    {"TheLastLineNeedsNoLineEnd", "Bob:  one\r\nBob:  two", true, "Bob:  one\r\r\nBob:  two"},
    {"AZeroByteBecomesASpace", std::string("Bob:  a\0b\r\n", 11), true, "Bob:  a b"},
    {"ABareCarriageReturnStaysInItsLine", "[ a\r b ]\r\n", true, "[ a\r b ]"},
    {"Empty", "", true, nullptr},
};

class EarlierTalk : public testing::TestWithParam<TailCase> {};

TEST_P(EarlierTalk, ShowsTheWholeLinesOfTheLogsEnd)
{
    const TailCase &c = GetParam();
    char *shown = EarlierConversation(c.Tail.data(), c.Tail.size(), c.AtFileStart);
    if (!c.Shown) {
        EXPECT_EQ(shown, nullptr);
    } else {
        // Must stop the test here, as the next line would build a string from null.
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::string(shown), c.Shown);
    }
    // The caller owns the returned text. In the cases that show nothing this is free(nullptr),
    // which does nothing.
    free(shown);
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierTalk, testing::ValuesIn(TAIL_CASES),
                         [](const testing::TestParamInfo<TailCase> &info) { return std::string(info.param.Name); });

} // namespace
