// Smiley codes become text faces in place: the table's order, repeated codes, case and stray '#'.
#include <gtest/gtest.h>

#include <string>

#include "im/Smileys.h"

namespace {

struct SmileyCase {
    const char *Text;
    const char *Shown;
};

const SmileyCase SMILEY_CASES[] = {
    // The first and the last code of the table, and one whose face holds the characters that need care.
    {"#SA", ":o)"}, {"#SP", "AFK"}, {"#SM", "o/`"},
    // Codes are replaced in the table's order, each over the whole text: a face that completes a code further
    // down the table is replaced again, one that completes a code already done stays.
    {"#S#SN", "LUVOC"},
    {"#S#SP", "#SAFK"},
    {"hi #SA", "hi :o)"},
    {"#SA#SA", ":o):o)"},
    {"#SA #SA #SA", ":o) :o) :o)"},
    {"#SP#SA#SP", "AFK:o)AFK"},
    // Case-sensitive: only the upper-case codes are the game's.
    {"#sa", "#sa"},
    {"#Sa", "#Sa"},
    {"##SA", "#:o)"},
    {"#S#SA", "#S:o)"},
    {"#SQ #SZ #S", "#SQ #SZ #S"},
    {"", ""},
};

class Smileys : public testing::TestWithParam<SmileyCase> {};

} // namespace

TEST_P(Smileys, ConvertInPlaceKeepingTheLength)
{
    const SmileyCase &c = GetParam();
    std::string text = c.Text;
    ConvertSmileys(&text[0]);
    EXPECT_STREQ(text.c_str(), c.Shown);
    EXPECT_EQ(text.size(), std::string(c.Text).size());
}

INSTANTIATE_TEST_SUITE_P(Table, Smileys, testing::ValuesIn(SMILEY_CASES));

TEST(SmileysLong, EveryCodeOfALongTextIsConverted)
{
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "#SL";
    ConvertSmileys(&text[0]);
    std::string expected;
    for (int i = 0; i < 600; ++i)
        expected += ":~(";
    EXPECT_EQ(text, expected);
}
