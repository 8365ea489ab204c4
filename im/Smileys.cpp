// The game's smiley codes and the text faces an IM window shows in their place.
#include "im/Smileys.h"

#include <string.h>

namespace {

struct Smiley {
    const char *Code;
    const char *Face;
};

// Applied in this order; every code and every face is three characters long.
const Smiley SMILEYS[] = {
    {"#SA", ":o)"}, {"#SB", ":op"}, {"#SC", ":o("}, {"#SD", ";oD"}, {"#SE", ":oD"}, {"#SF", "8o0"},
    {"#SG", "Xo$"}, {"#SH", ";o|"}, {"#SI", "FCK"}, {"#SJ", ":o|"}, {"#SK", ";oP"}, {"#SL", ":~("},
    {"#SM", "o/`"}, {"#SN", "OOC"}, {"#SO", "LUV"}, {"#SP", "AFK"},
};

const size_t SMILEY_LENGTH = 3;

} // namespace

void ConvertSmileys(char *text)
{
    for (const Smiley &smiley : SMILEYS) {
        char *from = text;
        while (char *match = strstr(from, smiley.Code)) {
            memcpy(match, smiley.Face, SMILEY_LENGTH);
            // Only the three bytes just written changed, so a new occurrence can start no earlier than two
            // bytes before them; everything further left was searched already. This keeps the loop linear
            // while finding exactly what a search from the start would find.
            from = match - text >= 2 ? match - 2 : text;
        }
    }
}
