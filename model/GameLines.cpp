// Every command line the module sends to the game server, built in one place.
#include "model/GameLines.h"

#include <stdio.h>
#include <stdlib.h>

#include "base/Strings.h"
#include "model/Names.h"

namespace {

const char LINE_END[] = "\n";

// The prefix, the name in game form and the line feed.
char *RequestLine(const char *prefix, const char *name)
{
    char *gameName = CopyString(name);
    if (!gameName)
        return nullptr;
    ToGameForm(gameName);
    char *line = JoinStrings({prefix, gameName, LINE_END});
    free(gameName);
    return line;
}

// Room for a 16-bit value read as signed: "-32768" and the zero.
struct PortText {
    char Text[8];
};

PortText SignedPort(uint16_t port)
{
    PortText text;
    snprintf(text.Text, sizeof text.Text, "%d", static_cast<int>(static_cast<int16_t>(port)));
    return text;
}

} // namespace

char *OnlineCheckLine(const char *name)
{
    return RequestLine("onln ", name);
}

char *WhisperLine(const char *gameName, const char *text)
{
    char *oneLine = CopyString(text);
    if (!oneLine)
        return nullptr;
    for (char *at = oneLine; *at; ++at)
        if (*at == '\n')
            *at = ' ';
    char *line = JoinStrings({"wh ", gameName, " ", oneLine, LINE_END});
    free(oneLine);
    return line;
}

char *RawLine(const char *text)
{
    return JoinStrings({text, LINE_END});
}

char *SummonLine(const char *name)
{
    return RequestLine("\nsummon ", name);
}

char *JoinLine(const char *name)
{
    return RequestLine("\njoin ", name);
}

char *TransferOfferLine(const char *gameName, const char *address, uint16_t port, const char *file)
{
    return JoinStrings({"wh ", gameName, " @!TCPXFER ", address, ":", SignedPort(port).Text, " ", file, LINE_END});
}

char *TransferAcceptLine(const char *gameName, const char *address, uint16_t port)
{
    return JoinStrings({"wh ", gameName, " @!TCPXFEROK ", address, ":", SignedPort(port).Text, LINE_END});
}

char *TransferDeclineLine(const char *gameName)
{
    return JoinStrings({"wh ", gameName, " @!TCPXFERNO", LINE_END});
}
