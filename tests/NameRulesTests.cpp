// The name rules: case folded for A to Z only, every other byte compared as it is, and the game's form of names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/Names.h"

namespace {

struct NameCase {
    const char *A;
    const char *B;
    int Sign; // of CompareNames(A, B)
};

const NameCase NAME_CASES[] = {
    {"abc", "ABC", 0},
    {"Some Player", "SOME PLAYER", 0},
    {"alpha", "Beta", -1},
    {"Beta", "alpha", 1},
    // A space and '|' are different characters.
    {"a b", "a|b", -1},
    // A prefix sorts first; names of different length are never equal.
    {"abc", "abcd", -1},
    {"ABCD", "abc", 1},
    {"", "a", -1},
    {"", "", 0},
    // Upper case folds down onto lower case: '_' (0x5F) lies between the two ranges.
    {"_x", "Ax", -1},
    {"[", "a", -1},
    // Both ends of the folded range: 'Z' is folded like every other letter, '@' and '[' beside it are not.
    {"Z", "z", 0},
    {"Oz", "OZ", 0},
    {"Z", "[", 1},
    {"@", "`", -1},
    // Bytes of 128 and above: no folding, and compared unsigned, so above every ASCII byte.
    {"\xC4", "\xE4", -1},
    {"\xE4", "z", 1},
    {"\xC4rger", "\xC4RGER", 0},
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << '"' << c.A << "\" vs \"" << c.B << '"';
}

class NameRules : public testing::TestWithParam<NameCase> {};

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST_P(NameRules, CompareNamesAndSameGameNameAgree)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(Sign(CompareNames(c.A, c.B)), c.Sign);
    EXPECT_EQ(Sign(CompareNames(c.B, c.A)), -c.Sign);
    EXPECT_EQ(SameGameName(c.A, c.B), c.Sign == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, NameRules, testing::ValuesIn(NAME_CASES));

TEST(GameForm, SpacesAndBarsSwapBothWays)
{
    char name[] = "Some Other Player";
    ToGameForm(name);
    EXPECT_STREQ(name, "Some|Other|Player");
    FromGameForm(name);
    EXPECT_STREQ(name, "Some Other Player");
}

namespace {

struct ContainsCase {
    const char *Name;
    const char *Text;
    bool Contains;
};

const ContainsCase CONTAINS_CASES[] = {
    {"Some Player", "", true},
    {"Some Player", "play", true},
    {"Some Player", "ME PL", true},
    {"Some Player", "Some Player", true},
    {"Some Player", "Some Player!", false},
    // A space and '|' are different characters, as in CompareNames.
    {"Some Player", "e|p", false},
    // A false start must not hide a match that begins inside it.
    {"aaab", "aab", true},
    {"Kestrel", "rell", false},
    {"", "a", false},
    // Only A to Z fold; other bytes match only themselves.
    {"\xC4rger", "\xE4r", false},
    {"\xC4rger", "\xC4R", true},
};

class NameContainsRule : public testing::TestWithParam<ContainsCase> {};

} // namespace

TEST_P(NameContainsRule, FindsTheTextInAnyCaseOfTheAsciiLetters)
{
    const ContainsCase &c = GetParam();
    EXPECT_EQ(NameContains(c.Name, c.Text), c.Contains) << '"' << c.Name << "\" / \"" << c.Text << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, NameContainsRule, testing::ValuesIn(CONTAINS_CASES));
