// Name rules of the buddy list: comparison ignoring the case of the ASCII letters, the game's form of names, and
// the filter's match inside a name.
#include "model/Names.h"

#include <stddef.h>

// Only 'A' to 'Z': the system code page's letters above 127 are compared as they are.
static unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareNames(const char *a, const char *b)
{
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    for (;; ++x, ++y) {
        unsigned char cx = FoldAscii(*x);
        unsigned char cy = FoldAscii(*y);
        // The terminating zero is the smallest byte, so a prefix sorts first.
        if (cx != cy || cx == 0)
            return static_cast<int>(cx) - static_cast<int>(cy);
    }
}

bool NameContains(const char *name, const char *text)
{
    const unsigned char *start = reinterpret_cast<const unsigned char *>(name);
    const unsigned char *wanted = reinterpret_cast<const unsigned char *>(text);
    if (!*wanted)
        return true;
    const unsigned char first = FoldAscii(*wanted);
    for (; *start; ++start) {
        if (FoldAscii(*start) != first)
            continue;
        size_t i = 1;
        while (wanted[i] && FoldAscii(start[i]) == FoldAscii(wanted[i]))
            ++i;
        if (!wanted[i])
            return true;
    }
    return false;
}

bool SameGameName(const char *a, const char *b)
{
    return CompareNames(a, b) == 0;
}

void ToGameForm(char *name)
{
    for (; *name; ++name)
        if (*name == ' ')
            *name = '|';
}

void FromGameForm(char *name)
{
    for (; *name; ++name)
        if (*name == '|')
            *name = ' ';
}

std::string GameFormOf(const char *name)
{
    std::string form = name;
    ToGameForm(&form[0]);
    return form;
}

std::string SpacedFormOf(const char *name)
{
    std::string form = name;
    FromGameForm(&form[0]);
    return form;
}
