// Fuzz target of the name rules: comparisons that agree with each other whichever way round, and the game's
// form of a name that converts back.
//
// Input: the first byte chooses where the first name ends; each name stops at its first zero byte.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "model/Names.h"

static int Sign(int value)
{
    return (value > 0) - (value < 0);
}

static std::string Upper(std::string name)
{
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

static void CheckPair(const std::string &a, const std::string &b)
{
    int forward = CompareNames(a.c_str(), b.c_str());
    if (Sign(forward) != -Sign(CompareNames(b.c_str(), a.c_str())))
        abort();
    if (SameGameName(a.c_str(), b.c_str()) != (forward == 0))
        abort();
    // Only the ASCII letters' case is ignored, so the names differ in length or in some other byte.
    if (forward == 0 && (a.size() != b.size() || Upper(a) != Upper(b)))
        abort();
}

static void CheckGameForm(const std::string &name)
{
    if (CompareNames(name.c_str(), Upper(name).c_str()) != 0)
        abort();
    std::string game = name;
    ToGameForm(&game[0]);
    if (game.find(' ') != std::string::npos || game.size() != name.size())
        abort();
    std::string back = game;
    FromGameForm(&back[0]);
    if (back.find('|') != std::string::npos)
        abort();
    // Each conversion undoes the other where the name holds none of the character it produces.
    if (name.find('|') == std::string::npos && back != name)
        abort();
    std::string stored = name;
    FromGameForm(&stored[0]);
    ToGameForm(&stored[0]);
    if (name.find(' ') == std::string::npos && stored != name)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;
    size_t split = length ? data[0] % (length + 1) : 0;
    std::string a(text, strnlen(text, split));
    std::string b(text + split, strnlen(text + split, length - split));
    CheckPair(a, b);
    CheckPair(a, Upper(a));
    CheckGameForm(a);
    CheckGameForm(b);
    return 0;
}
