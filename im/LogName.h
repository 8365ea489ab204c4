// Whisper log files: the file name of a player's log, its path, the texts written when a session starts, and the
// earlier conversation a new window shows from the log's end.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Local date and time fields in the order of the system's own record; DayOfWeek 0 is Sunday.
struct LocalTimeFields {
    uint16_t Year;
    uint16_t Month;
    uint16_t DayOfWeek;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
};

// Bytes LogFileName adds to the name: "_log.txt" and the terminating zero.
const size_t LOG_NAME_EXTRA = 9;

// A new log file starts with this, without a line end.
extern const char LOG_HEADER[];

// name + "_log.txt" with every character a file name cannot hold replaced by a byte of the system code page;
// '|' becomes a space, so a name in game form and the same name with spaces share one file.
// destination holds at least strlen(name) + LOG_NAME_EXTRA bytes.
void LogFileName(const char *name, char *destination);

// directory, a backslash unless it already ends with one, and LogFileName(name). Heap copy the caller frees;
// null when memory runs out. A null directory counts as empty.
char *LogFilePath(const char *directory, const char *name);

// "\r\nSession started Friday 18/12/2026 9:05\r\n": no leading zeros but on the minute. Returns the length
// written into out (zero-terminated); size 64 is always enough.
size_t FormatSessionStart(const LocalTimeFields &time, char *out, size_t size);

// "Last seen 18/12/2026 9:05", the date and time as the session lines write them. Returns the length written
// into out (zero-terminated); size 48 is always enough.
size_t FormatLastSeen(const LocalTimeFields &time, char *out, size_t size);

// "09:05:07", 24-hour clock, two digits each; out holds 9 bytes.
void FormatClockTime(const LocalTimeFields &time, char *out);

// A new IM window reads at most this many bytes from the end of the player's log, whatever the log's size.
const size_t LOG_TAIL_SIZE = 4096;

// The earlier conversation in tail, the last length bytes of a log (atFileStart: they are the whole log): its
// whole lines ("\r\n" ends each, the end of the log ends the last), joined by the history's separator. Left
// out are a first line cut by the tail's start, the header, empty lines, and "Session started" lines that no
// conversation line follows before the next one. A zero byte becomes a space. Heap copy the caller frees;
// null when no conversation line is left (or memory runs out).
char *EarlierConversation(const char *tail, size_t length, bool atFileStart);
