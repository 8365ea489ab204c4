// The transfer lines as found in whispers, ports as peers write them, and the names offered for saving.
#include <gtest/gtest.h>

#include <string>

#include "transfer/TransferText.h"

namespace {

// One whisper and the pieces expected from it. Where HasAddress is false, Address and Port are
// empty; File is filled just for offers that name one.
struct LineCase {
    const char *Text;
    TransferLineKind Kind;
    bool HasAddress;
    const char *Address;
    const char *Port;
    const char *File;
};

// An offer or accept whose address lacks a port keeps its kind but has no address. A bare
// "@!TCPXFERNO" is a complete decline, while the other two keywords need something after them to
// count at all.
const LineCase LINE_CASES[] = {
    {"@!TCPXFER 10.0.0.5:1983 notes.txt", TRANSFER_LINE_OFFER, true, "10.0.0.5", "1983", "notes.txt"},
    {"@!TCPXFER 10.0.0.5:1983 my file.txt", TRANSFER_LINE_OFFER, true, "10.0.0.5", "1983", "my file.txt"},
    {"@!TCPXFER 10.0.0.5:1983", TRANSFER_LINE_OFFER, true, "10.0.0.5", "1983", ""},
    {"@!TCPXFER 10.0.0.5", TRANSFER_LINE_OFFER, false, "", "", ""},
    {"@!TCPXFEROK 10.0.0.7:1984", TRANSFER_LINE_ACCEPT, true, "10.0.0.7", "1984", ""},
    {"@!TCPXFEROK 10.0.0.7:1984 extra", TRANSFER_LINE_ACCEPT, true, "10.0.0.7", "1984", ""},
    {"@!TCPXFEROK nowhere", TRANSFER_LINE_ACCEPT, false, "", "", ""},
    {"@!TCPXFERNO", TRANSFER_LINE_DECLINE, false, "", "", ""},
    {"@!TCPXFERNO please", TRANSFER_LINE_DECLINE, false, "", "", ""},
    {"hello @!TCPXFERNO", TRANSFER_LINE_NONE, false, "", "", ""},
    {"see @!TCPXFER 10.0.0.5:1983 x", TRANSFER_LINE_NONE, false, "", "", ""},
    // The first keyword found decides, wherever it is: an offer naming this file is no offer.
    {"@!TCPXFER 10.0.0.5:1983 a@!TCPXFERNO", TRANSFER_LINE_NONE, false, "", "", ""},
    {"@!TCPXFEROK", TRANSFER_LINE_NONE, false, "", "", ""},
    {"@!TCPXFER", TRANSFER_LINE_NONE, false, "", "", ""},
    {"", TRANSFER_LINE_NONE, false, "", "", ""},
};

class TransferLineTest : public ::testing::TestWithParam<LineCase> {};

// Uses EXPECT throughout, so a failing case reports every piece that differs and not just the
// first.
TEST_P(TransferLineTest, KeywordPayloadAndPieces)
{
    const LineCase &c = GetParam();
    TransferLine line = ParseTransferLine(c.Text);
    EXPECT_EQ(line.Kind, c.Kind);
    EXPECT_EQ(line.HasAddress, c.HasAddress);
    // Address and Port come as a pointer with a length, so the length must bound the copy; File is
    // read as a terminated string.
    EXPECT_EQ(std::string(line.Address, line.AddressLength), c.Address);
    EXPECT_EQ(std::string(line.Port, line.PortLength), c.Port);
    EXPECT_STREQ(line.File, c.File);
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferLineTest, ::testing::ValuesIn(LINE_CASES));

// The result is the low 16 bits of the number: 70000 - 65536 = 4464, and -1 becomes 65535. Text
// without leading digits gives 0.
TEST(TransferPortTest, LeadingDigitsAfterBlanksAndSignAsA16BitValue)
{
    const struct {
        const char *Text;
        uint16_t Port;
    } cases[] = {
        {"1983", 1983}, {"  +1984", 1984}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"-1", 65535}, {"70000", 4464},
        // 2^32 + 1: digits beyond 32 bits must not overflow into a wrong port
        {"4294967297", 1},
    };
    for (const auto &c : cases) {
        std::string text = c.Text;
        EXPECT_EQ(PortFromText(text.data(), text.size()), c.Port) << c.Text;
    }
}

// What follows the last slash, backslash or colon is kept, then forbidden characters and trailing
// dots and spaces go. If nothing is left, as with "dir\", the name is "download". Device names
// match whole and in either case, so "con.txt" gets an underscore and "CONSOLE" does not.
TEST(SafeSaveNameTest, OnlyAPlainFileNameIsSuggested)
{
    const struct {
        const char *Offered;
        const char *Suggested;
    } cases[] = {
        {"notes.txt", "notes.txt"},
        {"my file.txt", "my file.txt"},
        {"..\\..\\x.exe", "x.exe"},
        {"../../x.exe", "x.exe"},
        {"C:\\x", "x"},
        {"C:x", "x"},
        {"\\\\server\\share\\y.doc", "y.doc"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        // Windows drops the spaces before the dot: this is the console too.
        {"CON .txt", "_CON .txt"},
        {"LPT1", "_LPT1"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"a\x01" "b\x1f\x7f.txt", "ab.txt"},
        {"what?<>|\"*.txt", "what.txt"},
        {"trailing. . .", "trailing"},
        {"..", "download"},
        {"", "download"},
        {"dir\\", "download"},
    };
    for (const auto &c : cases) {
        char out[1284];
        SafeSaveName(c.Offered, out, sizeof out);
        EXPECT_STREQ(out, c.Suggested) << c.Offered;
    }
    // In a buffer of 6 the name is cut to 4 characters and the terminator, one byte less than
    // would fit.
    char small[6];
    SafeSaveName("abcdefghij", small, sizeof small);
    EXPECT_STREQ(small, "abcd");
}

// 0x12345678 is laid out as 78 56 34 12, whatever the byte order of the machine.
TEST(WireNumberTest, LeastSignificantByteFirst)
{
    uint8_t bytes[4];
    PutWireNumber(0x12345678, bytes);
    EXPECT_EQ(bytes[0], 0x78);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(GetWireNumber(bytes), 0x12345678u);
    // With all bits set, a byte widened with its sign would spoil the value read back.
    PutWireNumber(0xFFFFFFFF, bytes);
    EXPECT_EQ(GetWireNumber(bytes), 0xFFFFFFFFu);
}

// The share is rounded down: 1 of 3 gives 33. A size of 0 gives 0 instead of a division by zero.
TEST(ProgressPercentTest, ShareDoneAndZeroWhileTheSizeIsUnknown)
{
    EXPECT_EQ(ProgressPercent(0, 0), 0u);
    EXPECT_EQ(ProgressPercent(5, 0), 0u);
    EXPECT_EQ(ProgressPercent(1, 3), 33u);
    EXPECT_EQ(ProgressPercent(3, 3), 100u);
    // A peer that sends more than it announced never takes the bar past its end.
    EXPECT_EQ(ProgressPercent(7, 3), 100u);
    EXPECT_EQ(ProgressPercent(0xFFFFFFFFu, 1), 100u);
    // No overflow on large files.
    EXPECT_EQ(ProgressPercent(0xFFFFFFF0u, 0xFFFFFFFFu), 99u);
}

// Up to 5000 existing bytes the offset stays 0, where a plain unsigned subtraction would wrap
// round. Above that it is the difference: 12000 - 5000 = 7000.
TEST(ResumeOffsetTest, TheLast5000BytesAreFetchedAgain)
{
    const struct {
        uint32_t Existing;
        uint32_t Offset;
    } cases[] = {
        {0, 0},
        {1, 0},
        {4999, 0},
        {5000, 0},
        {5001, 1},
        {12000, 7000},
        {0xFFFFFFFFu, 0xFFFFFFFFu - 5000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResumeOffset(c.Existing), c.Offset) << c.Existing;
}

} // namespace
