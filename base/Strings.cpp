// Heap strings: exact-length copies and the one joiner through which the module builds its texts and lines.
#include "base/Strings.h"

#include <stdlib.h>
#include <string.h>

char *CopyString(const char *text, size_t limit)
{
    // With "abcdef" and a limit of 3, length is 3 and 4 bytes are allocated.
    size_t length = strnlen(text, limit);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char *CopyString(const char *text)
{
    return CopyString(text, strlen(text));
}

// Measures all pieces, then copies them into one block of that size, so no piece may be null or
// change between the passes; an empty list gives an empty string.
char *JoinStrings(std::initializer_list<const char *> pieces)
{
    size_t length = 0;
    for (const char *piece : pieces)
        length += strlen(piece);
    char *joined = static_cast<char *>(malloc(length + 1));
    if (!joined)
        return nullptr;
    char *end = joined;
    for (const char *piece : pieces) {
        size_t pieceLength = strlen(piece);
        memcpy(end, piece, pieceLength);
        // After "ab" and "c", end is at offset 3, the byte kept for the zero.
        end += pieceLength;
    }
    *end = 0;
    return joined;
}
