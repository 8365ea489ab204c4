// Searching a whisper log: lines matched in any case with their sessions, the same result however the log is cut
// into pieces, and a log without line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "im/LogSearch.h"

namespace {

const char LOG[] = "Tolvaris Whisper Log---------------\r\n"
                   "Session started Friday 18/12/2026 9:05\r\n"
                   "Marrowen:  the harbour is closed\r\n"
                   "[ which HARBOUR? harbour of Vel ]\r\n"
                   "Session started Monday 21/12/2026 10:00\r\n"
                   "Marrowen:  nothing\r\n"
                   "Marrowen:  Harbour again\r\n";

struct Found {
    std::string Session;
    std::string Line;
    uint64_t Offset;
};

std::vector<Found> Search(const std::string &text, const std::string &log, size_t piece, const FoldTable fold)
{
    LogScanner scanner(text, fold);
    std::vector<LogMatch> matches;
    for (size_t at = 0; at < log.size(); at += piece)
        scanner.Feed(log.data() + at, std::min(piece, log.size() - at), matches);
    scanner.Finish(matches);
    std::vector<Found> found;
    for (const LogMatch &match : matches)
        found.push_back({match.Session, match.Line, match.Offset});
    return found;
}

std::vector<Found> Search(const std::string &text, const std::string &log, size_t piece = 1 << 20)
{
    FoldTable fold;
    AsciiFold(fold);
    return Search(text, log, piece, fold);
}

void ExpectSame(const std::vector<Found> &expected, const std::vector<Found> &actual, const std::string &where)
{
    ASSERT_EQ(expected.size(), actual.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].Session, actual[i].Session) << where << ", match " << i;
        EXPECT_EQ(expected[i].Line, actual[i].Line) << where << ", match " << i;
        EXPECT_EQ(expected[i].Offset, actual[i].Offset) << where << ", match " << i;
    }
}

TEST(LogSearch, FindsEachLineOnceInAnyCaseWithItsSession)
{
    const std::string log = LOG;
    const std::vector<Found> expected = {
        {"Friday 18/12/2026 9:05", "Marrowen:  the harbour is closed", log.find("Marrowen:  the")},
        {"Friday 18/12/2026 9:05", "[ which HARBOUR? harbour of Vel ]", log.find("[ which")},
        {"Monday 21/12/2026 10:00", "Marrowen:  Harbour again", log.find("Marrowen:  Harbour")},
    };
    ExpectSame(expected, Search("hArBoUr", log), "whole");
    // Every way of cutting the log into equal pieces gives the same matches, those cut inside a match included.
    for (size_t piece = 1; piece <= log.size(); ++piece)
        ExpectSame(expected, Search("harbour", log, piece), "pieces of " + std::to_string(piece));
}

TEST(LogSearch, LeavesTheHeaderAndSessionLinesOut)
{
    const std::string log = LOG;
    EXPECT_TRUE(Search("whisper", log).empty());
    EXPECT_TRUE(Search("Session started", log).empty());
    EXPECT_TRUE(Search("12/2026", log).empty());
    EXPECT_TRUE(Search("", log).empty());
    // A match before any session line has no session; one after the header on its line still counts.
    ExpectSame({{"", "Tolvaris Whisper Log---------------hello", 0}},
               Search("hello", "Tolvaris Whisper Log---------------hello\r\nSession started Sunday 1/1/2027 0:00"),
               "after the header");
    ExpectSame({{"", "Kestrel:  log", 0}}, Search("LOG", "Kestrel:  log"), "no header");
}

TEST(LogSearch, FindsTheLastLineWithoutALineEndAndLinesEndedByLineFeedsAlone)
{
    const std::string log = "Session started Sunday 3/1/2027 17:00\n\nxx\na: Zo\xEB";
    ExpectSame({{"Sunday 3/1/2027 17:00", "a: Zo\xEB", log.find("a: ")}}, Search("zo\xEB", log), "last line");
    // A carriage return inside a line (a sent whisper keeps them) shows as a space.
    ExpectSame({{"", "[ a  b ]", 0}}, Search("b", "[ a\r b ]\r\n"), "carriage return");
}

TEST(LogSearch, FoldsWithTheTableItIsGiven)
{
    FoldTable fold;
    AsciiFold(fold);
    EXPECT_TRUE(Search("\xC9t\xC9", "[ \xE9t\xE9 ]", 3, fold).empty());
    fold[0xC9] = 0xE9;
    ExpectSame({{"", "[ \xE9t\xE9 ]", 0}}, Search("\xC9t\xC9", "[ \xE9t\xE9 ]", 3, fold), "code page letters");
}

// A log without line ends: one line of 3 MB, read in pieces of 1 MB and of 4,093 bytes. The line is reported once,
// around its first match, wherever the match falls; the piece that cuts the match in two must not lose it.
TEST(LogSearch, LogWithoutLineEnds)
{
    const size_t size = 3 * 1024 * 1024;
    for (size_t matchAt : {size_t(40), size_t(1024 * 1024 - 3), size - 10}) {
        std::string log = "Tolvaris Whisper Log---------------";
        log.resize(size, 'x');
        log.replace(matchAt, 7, "HARBOUR");
        if (matchAt < size / 2)
            log.replace(size - 20, 7, "harbour");
        for (size_t piece : {size_t(1024 * 1024), size_t(4093)}) {
            std::vector<Found> found = Search("harbour", log, piece);
            std::string where = "match at " + std::to_string(matchAt) + ", pieces of " + std::to_string(piece);
            ASSERT_EQ(found.size(), 1u) << where;
            EXPECT_EQ(found[0].Offset, 0u) << where;
            EXPECT_NE(found[0].Line.find("HARBOUR"), std::string::npos) << where;
            EXPECT_LE(found[0].Line.size(), SHOWN_LINE_LIMIT + 6) << where;
            EXPECT_EQ(found[0].Line.compare(0, 3, "...") == 0, matchAt > 100) << where;
        }
    }
    // The long line ends; the lines after it are searched as any other.
    std::string log(200 * 1024, 'y');
    log += "harbour\r\nSession started Sunday 3/1/2027 17:00\r\nA:  harbour";
    std::vector<Found> found = Search("harbour", log, 4096);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Line, "..." + std::string(SHOWN_LINE_LIMIT / 3, 'y') + "harbour");
    EXPECT_EQ(found[1].Line, "A:  harbour");
    EXPECT_EQ(found[1].Session, "Sunday 3/1/2027 17:00");
    EXPECT_EQ(found[1].Offset, log.size() - 11);
}

} // namespace
