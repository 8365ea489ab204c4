// The lines sent from one IM window, newest last, which Ctrl+Up and Ctrl+Down walk through in its input line.
#pragma once

#include <stddef.h>

const size_t SENT_LINES_KEPT = 50;

struct SentLines {
    char *Lines[SENT_LINES_KEPT]; // Count of them, oldest first
    size_t Count;
    // While walking: how many steps back from the newest line the input line stands (1 is the newest); 0 when
    // the input line holds the user's own text.
    size_t Back;
    char *Draft; // the text the walk started from, given back when it steps past the newest line
};

// Keeps a copy of line as the newest, dropping the oldest beyond SENT_LINES_KEPT; a line equal to the newest is
// not kept twice. Ends any walk.
void RememberSentLine(SentLines *lines, const char *line);
// Ctrl+Up: the next older line, or null when there is none (the input line stays as it is). current is the
// input line's text, kept as the draft when the walk starts here.
const char *RecallOlder(SentLines *lines, const char *current);
// Ctrl+Down: the next newer line; past the newest, the draft, which ends the walk. Null when not walking. The
// text returned stays valid until the next call.
const char *RecallNewer(SentLines *lines);
void ReleaseSentLines(SentLines *lines);
