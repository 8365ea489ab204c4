// The text of an IM window's history, the last web address seen in it, the address F8 hands to the shell, and
// finding a text in the history.
#include "im/HistoryText.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"
#include "model/Names.h"

const char HISTORY_SEPARATOR[] = "\r\r\n";

namespace {

const size_t SEPARATOR_LENGTH = 3;
const char HTTP_PREFIX[] = "http://";
const char WWW_PREFIX[] = "www.";
// The ending space is looked for from here on, for both prefixes.
const size_t ADDRESS_END_SEARCH = 7;

// Where the history must be cut so that what stays, a separator, the line and spare more characters fit in room
// characters: just after the earliest separator that leaves that much, else just after the earliest that makes
// the line fit, else the whole length. Nothing is cut while the line fits as it is.
uint32_t OldLinesToDrop(const char *history, uint32_t length, size_t lineLength, size_t room, size_t spare)
{
    if (length + SEPARATOR_LENGTH + lineLength <= room)
        return 0;
    const char *end = history + length;
    uint32_t fits = length;
    for (const char *at = history; at + SEPARATOR_LENGTH <= end; ++at) {
        if (memcmp(at, HISTORY_SEPARATOR, SEPARATOR_LENGTH) != 0)
            continue;
        uint32_t cut = static_cast<uint32_t>(at - history) + SEPARATOR_LENGTH;
        size_t needed = length - cut + SEPARATOR_LENGTH + lineLength;
        if (needed + spare <= room)
            return cut;
        if (needed <= room && fits == length)
            fits = cut;
        at += SEPARATOR_LENGTH - 1;
    }
    return fits;
}

} // namespace

char *HistoryLine(LineKind kind, const char *name, const char *text)
{
    const char *before = "";
    const char *after = "";
    if (kind == LINE_RECEIVED) {
        before = name;
        after = ":  ";
    } else if (kind == LINE_SENT) {
        before = "[ ";
    }
    const char *tail = kind == LINE_SENT ? " ]" : "";
    char *line = JoinStrings({before, after, text, tail});
    if (!line)
        return nullptr;
    // Notices keep their bars: they are the module's own texts, not names.
    if (kind != LINE_NOTICE)
        FromGameForm(line);
    return line;
}

uint32_t AppendHistoryLine(char *history, uint32_t capacity, uint32_t *length, const char *line, size_t lineLength,
                           size_t spare)
{
    if (capacity == 0)
        return 0;
    const size_t room = capacity - 1;
    if (lineLength > room)
        lineLength = room;
    uint32_t cut = 0;
    if (*length > 0) {
        cut = OldLinesToDrop(history, *length, lineLength, room, spare);
        memmove(history, history + cut, *length - cut);
        *length -= cut;
    }
    if (*length > 0) {
        memcpy(history + *length, HISTORY_SEPARATOR, SEPARATOR_LENGTH);
        *length += SEPARATOR_LENGTH;
    }
    memcpy(history + *length, line, lineLength);
    *length += static_cast<uint32_t>(lineLength);
    history[*length] = 0;
    return cut;
}

char *FindWebAddress(const char *text)
{
    const char *start = strstr(text, HTTP_PREFIX);
    if (!start)
        start = strstr(text, WWW_PREFIX);
    if (!start)
        return nullptr;
    size_t available = strlen(start);
    size_t length = available;
    // A match shorter than the search offset runs to the end of the text: there is nothing to search.
    if (available > ADDRESS_END_SEARCH) {
        const char *space = strchr(start + ADDRESS_END_SEARCH, ' ');
        if (space)
            length = static_cast<size_t>(space - start);
    }
    return CopyString(start, length);
}

char *BrowserAddress(const char *link)
{
    const char *prefix;
    if (strncmp(link, HTTP_PREFIX, sizeof HTTP_PREFIX - 1) == 0)
        prefix = "";
    else if (strncmp(link, WWW_PREFIX, sizeof WWW_PREFIX - 1) == 0)
        prefix = HTTP_PREFIX;
    else
        return nullptr;
    // Another player wrote this text: a quote or a space would let the browser's command line take the rest
    // for switches of its own.
    size_t length = strlen(prefix);
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(link); *c; ++c)
        length += *c <= ' ' || *c == '"' || *c == 0x7F ? 3 : 1;
    char *address = static_cast<char *>(malloc(length + 1));
    if (!address)
        return nullptr;
    char *out = address;
    out += sprintf(out, "%s", prefix);
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(link); *c; ++c) {
        if (*c <= ' ' || *c == '"' || *c == 0x7F)
            out += sprintf(out, "%%%02X", *c);
        else
            *out++ = static_cast<char>(*c);
    }
    *out = 0;
    return address;
}

size_t FindInText(const char *text, size_t length, const char *needle, size_t needleLength, size_t from,
                  bool forward)
{
    if (needleLength == 0 || needleLength > length)
        return NOT_FOUND;
    const size_t lastStart = length - needleLength;
    auto matchesAt = [&](size_t at) { return memcmp(text + at, needle, needleLength) == 0; };
    if (forward) {
        for (size_t at = from; at <= lastStart; ++at)
            if (matchesAt(at))
                return at;
        for (size_t at = 0; at < from && at <= lastStart; ++at)
            if (matchesAt(at))
                return at;
        return NOT_FOUND;
    }
    for (size_t at = (from > lastStart + 1 ? lastStart + 1 : from); at-- > 0;)
        if (matchesAt(at))
            return at;
    for (size_t at = lastStart + 1; at-- > from;)
        if (matchesAt(at))
            return at;
    return NOT_FOUND;
}
