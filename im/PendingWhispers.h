// Whispers an IM window has sent that the host has not yet reported as sent, oldest first: the one a failure
// report is about is the oldest of them.
#pragma once

#include <stddef.h>

const size_t PENDING_WHISPERS_KEPT = 20;

struct PendingWhispers {
    char *Texts[PENDING_WHISPERS_KEPT]; // Count of them, oldest first
    size_t Count;
};

// Keeps a copy of text as the newest, dropping the oldest beyond PENDING_WHISPERS_KEPT.
void AddPendingWhisper(PendingWhispers *pending, const char *text);
// The host reported a whisper with this text as sent: the oldest pending one it matches is pending no longer.
// True when one matched.
bool ConfirmPendingWhisper(PendingWhispers *pending, const char *reported);
// The oldest pending text, taken out; the caller frees it. Null when none is pending.
char *TakeOldestPendingWhisper(PendingWhispers *pending);
void ReleasePendingWhispers(PendingWhispers *pending);
// Whether the host's report of a sent whisper is the text sent: a line feed goes out as a space, and the game
// may write a space as '|'.
bool SameWhisperText(const char *sent, const char *reported);
