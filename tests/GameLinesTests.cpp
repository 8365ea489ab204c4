// Every line the module sends to the game server, byte for byte as sent (up to the zero, the line feed last):
// names in game form where the line asks for it, ports read as signed.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <ostream>
#include <string>

#include "model/GameLines.h"

namespace {

struct LineCase {
    const char *What;
    std::function<char *()> Build;
    std::string Bytes; // what goes to the server: the line up to its zero
};

void PrintTo(const LineCase &line, std::ostream *out)
{
    *out << line.What;
}

const LineCase LINE_CASES[] = {
    {"OnlineCheck", [] { return OnlineCheckLine("Big Bear"); }, "onln Big|Bear\n"},
    {"OnlineCheckOfAGameName", [] { return OnlineCheckLine("Big|Bear"); }, "onln Big|Bear\n"},
    {"Whisper", [] { return WhisperLine("Some|Player", "hello there"); }, "wh Some|Player hello there\n"},
    // Line feeds typed into the text become spaces; carriage returns stay.
    {"WhisperOverLines", [] { return WhisperLine("Some|Player", "one\ntwo\r\nthree\n"); },
     "wh Some|Player one two\r three \n"},
    {"EmptyWhisper", [] { return WhisperLine("Some|Player", ""); }, "wh Some|Player \n"},
    {"RawLine", [] { return RawLine("join Foo"); }, "join Foo\n"},
    {"RawLineKeepsItsLineFeeds", [] { return RawLine("a\nb"); }, "a\nb\n"},
    {"EmptyRawLine", [] { return RawLine(""); }, "\n"},
    {"Summon", [] { return SummonLine("Big Bear"); }, "\nsummon Big|Bear\n"},
    {"Join", [] { return JoinLine("Big Bear"); }, "\njoin Big|Bear\n"},
    {"Offer", [] { return TransferOfferLine("Some|Player", "10.0.0.5", 1983, "my file.txt"); },
     "wh Some|Player @!TCPXFER 10.0.0.5:1983 my file.txt\n"},
    {"OfferFromAHighPort", [] { return TransferOfferLine("Some|Player", "10.0.0.5", 40000, "a"); },
     "wh Some|Player @!TCPXFER 10.0.0.5:-25536 a\n"},
    {"Accept", [] { return TransferAcceptLine("Some|Player", "10.0.0.7", 1984); },
     "wh Some|Player @!TCPXFEROK 10.0.0.7:1984\n"},
    {"AcceptOnTheHighestPorts", [] { return TransferAcceptLine("Some|Player", "10.0.0.7", 32768); },
     "wh Some|Player @!TCPXFEROK 10.0.0.7:-32768\n"},
    {"AcceptOnTheLastPort", [] { return TransferAcceptLine("Some|Player", "10.0.0.7", 65535); },
     "wh Some|Player @!TCPXFEROK 10.0.0.7:-1\n"},
    {"Decline", [] { return TransferDeclineLine("Some|Player"); }, "wh Some|Player @!TCPXFERNO\n"},
};

class GameLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(GameLineTest, IsSentAsTheseBytes)
{
    char *line = GetParam().Build();
    ASSERT_NE(line, nullptr);
    std::string sent(line, strlen(line));
    free(line);
    EXPECT_EQ(sent, GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Lines, GameLineTest, ::testing::ValuesIn(LINE_CASES),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.What; });

} // namespace
