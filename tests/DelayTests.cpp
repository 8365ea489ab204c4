// The delay boxes' text as a number: digits only, 32 bits at most, and too large told apart from no number.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/Delays.h"

namespace {

struct DelayText {
    std::string Text;
    DelayField Field;
    uint32_t Value; // when Field is DELAY_NUMBER
};

std::ostream &operator<<(std::ostream &out, const DelayText &c)
{
    return out << '"' << c.Text << '"';
}

const uint32_t UNTOUCHED = 0xA5A5A5A5;

const DelayText DELAY_TEXTS[] = {
    {"", DELAY_EMPTY, 0},
    {"0", DELAY_NUMBER, 0},
    {"750", DELAY_NUMBER, 750},
    {"0007", DELAY_NUMBER, 7},
    {"65537", DELAY_NUMBER, 65537},
    {"4294967295", DELAY_NUMBER, 4294967295u},
    // One past 32 bits, and far past: too large, not empty, so that the name delay's check refuses them.
    {"4294967296", DELAY_TOO_LARGE, 0},
    {"99999999999", DELAY_TOO_LARGE, 0},
    {"184467440737095516161844674407", DELAY_TOO_LARGE, 0},
    // Anything but a digit, wherever it stands, and even past 32 bits: no number.
    {"12a", DELAY_EMPTY, 0},
    {"-5", DELAY_EMPTY, 0},
    {"+5", DELAY_EMPTY, 0},
    {" 5", DELAY_EMPTY, 0},
    {"5 ", DELAY_EMPTY, 0},
    {"1.5", DELAY_EMPTY, 0},
    {"99999999999x", DELAY_EMPTY, 0},
    // The box is read 31 characters at a time: that many are too large even when they are zeros before a 5.
    {std::string(29, '0') + "5", DELAY_NUMBER, 5},
    {std::string(30, '0') + "5", DELAY_TOO_LARGE, 0},
    {std::string(40, '0'), DELAY_TOO_LARGE, 0},
    {std::string(35, '0') + "x", DELAY_EMPTY, 0},
};

class DelayTextTest : public ::testing::TestWithParam<DelayText> {};

TEST_P(DelayTextTest, ReadsAsTheBoxMeansIt)
{
    const DelayText &c = GetParam();
    uint32_t value = UNTOUCHED;
    EXPECT_EQ(ReadDelay(c.Text.c_str(), &value), c.Field);
    EXPECT_EQ(value, c.Field == DELAY_NUMBER ? c.Value : UNTOUCHED);
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayTextTest, ::testing::ValuesIn(DELAY_TEXTS));

} // namespace
