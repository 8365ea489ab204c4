// The lines sent from one IM window, newest last, which Ctrl+Up and Ctrl+Down walk through in its input line.
#include "im/SentLines.h"

#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"

namespace {

void EndWalk(SentLines *lines)
{
    free(lines->Draft);
    lines->Draft = nullptr;
    lines->Back = 0;
}

} // namespace

void RememberSentLine(SentLines *lines, const char *line)
{
    EndWalk(lines);
    if (lines->Count > 0 && strcmp(lines->Lines[lines->Count - 1], line) == 0)
        return;
    char *copy = CopyString(line);
    if (!copy)
        return;
    if (lines->Count == SENT_LINES_KEPT) {
        free(lines->Lines[0]);
        memmove(lines->Lines, lines->Lines + 1, (SENT_LINES_KEPT - 1) * sizeof lines->Lines[0]);
        --lines->Count;
    }
    lines->Lines[lines->Count++] = copy;
}

const char *RecallOlder(SentLines *lines, const char *current)
{
    if (lines->Back >= lines->Count)
        return nullptr;
    if (lines->Back == 0) {
        free(lines->Draft);
        lines->Draft = CopyString(current);
    }
    ++lines->Back;
    return lines->Lines[lines->Count - lines->Back];
}

const char *RecallNewer(SentLines *lines)
{
    if (lines->Back == 0)
        return nullptr;
    if (--lines->Back > 0)
        return lines->Lines[lines->Count - lines->Back];
    // The draft stays kept until the next walk or line replaces it, so the caller may show it as it is.
    return lines->Draft ? lines->Draft : "";
}

void ReleaseSentLines(SentLines *lines)
{
    for (size_t i = 0; i < lines->Count; ++i)
        free(lines->Lines[i]);
    lines->Count = 0;
    EndWalk(lines);
}
