// Name rules of the buddy list: comparison ignoring the case of the ASCII letters, and the game's form of names.
#include "model/Names.h"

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
