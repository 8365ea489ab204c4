// Whispers an IM window has sent that the host has not yet reported as sent, oldest first.
#include "im/PendingWhispers.h"

#include <stdlib.h>
#include <string.h>

#include "base/Strings.h"

namespace {

// Holds heap copies packed from index 0, so a new text goes in at Count and the oldest is at index
// 0. A text leaves when a report matches it, when it is taken as the oldest, or when a new one
// needs its place, and the later entries move down over the gap. Matching passes both texts
// through Spaced, so a line feed, '|' and a space count as one character.
char Spaced(char c)
{
    return c == '\n' || c == '|' ? ' ' : c;
}

void RemoveAt(PendingWhispers *pending, size_t index)
{
    free(pending->Texts[index]);
    memmove(pending->Texts + index, pending->Texts + index + 1,
            (pending->Count - index - 1) * sizeof pending->Texts[0]);
    --pending->Count;
}

} // namespace

bool SameWhisperText(const char *sent, const char *reported)
{
    for (; *sent && *reported; ++sent, ++reported)
        if (Spaced(*sent) != Spaced(*reported))
            return false;
    // Equal only when both texts ended together: "ab" against "abc" stops at the terminator and
    // 'c', and fails.
    return *sent == *reported;
}

void AddPendingWhisper(PendingWhispers *pending, const char *text)
{
    // Copied before room is made, so a failed copy costs no pending text.
    char *copy = CopyString(text);
    if (!copy)
        return;
    if (pending->Count == PENDING_WHISPERS_KEPT)
        RemoveAt(pending, 0);
    pending->Texts[pending->Count++] = copy;
}

bool ConfirmPendingWhisper(PendingWhispers *pending, const char *reported)
{
    for (size_t i = 0; i < pending->Count; ++i) {
        if (SameWhisperText(pending->Texts[i], reported)) {
            RemoveAt(pending, i);
            return true;
        }
    }
    return false;
}

char *TakeOldestPendingWhisper(PendingWhispers *pending)
{
    if (pending->Count == 0)
        return nullptr;
    char *oldest = pending->Texts[0];
    memmove(pending->Texts, pending->Texts + 1, (pending->Count - 1) * sizeof pending->Texts[0]);
    --pending->Count;
    return oldest;
}

void ReleasePendingWhispers(PendingWhispers *pending)
{
    for (size_t i = 0; i < pending->Count; ++i)
        free(pending->Texts[i]);
    pending->Count = 0;
}
