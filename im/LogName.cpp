// Whisper log files: the file name of a player's log, its path, the texts written when a session starts, and the
// earlier conversation a new window shows from the log's end.
#include "im/LogName.h"

#include "im/HistoryText.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds the name and path of a player's log, formats its time lines as text, and turns a log's
// tail into the conversation a new window shows. The path builder measures, allocates and then
// lets the name builder write straight into its buffer. The tail reader splits on "\r\n", collects
// spans that point into the caller's bytes, then measures and copies them into one heap string. It
// recognises the header and session lines by the same wording the writing side uses, so the two
// must change together.
const char LOG_HEADER[] = "Tolvaris Whisper Log---------------";

namespace {

struct FileNameByte {
    char From;
    char To;
};

// Bytes of the system code page that look like the characters they stand for.
const FileNameByte FILE_NAME_BYTES[] = {
    {'"', '\xFF'}, {'*', '\xEE'}, {'/', '\xF1'}, {':', '\xF8'}, {'<', '\xEF'},
    {'>', '\xE9'}, {'?', '\xF3'}, {'\\', '\xEA'}, {'|', ' '},
};

const char *const WEEKDAYS[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

} // namespace

void LogFileName(const char *name, char *destination)
{
    strcpy(destination, name);
    strcat(destination, "_log.txt");
    // The suffix is scanned too, but holds none of the replaced characters.
    for (char *c = destination; *c; ++c) {
        for (const FileNameByte &replacement : FILE_NAME_BYTES) {
            if (*c == replacement.From) {
                *c = replacement.To;
                break;
            }
        }
    }
}

char *LogFilePath(const char *directory, const char *name)
{
    if (!directory)
        directory = "";
    size_t directoryLength = strlen(directory);
    bool separated = directoryLength > 0 && directory[directoryLength - 1] == '\\';
    // One byte for a backslash, the rest for the name, suffix and zero: "C:\logs" and "Bob" need 7
    // + 1 + 3 + 9 = 20.
    char *path = static_cast<char *>(malloc(directoryLength + 1 + strlen(name) + LOG_NAME_EXTRA));
    if (!path)
        return nullptr;
    memcpy(path, directory, directoryLength);
    size_t at = directoryLength;
    if (!separated)
        path[at++] = '\\';
    // Only the name part goes through the replacement, so the directory keeps its colon and
    // backslashes.
    LogFileName(name, path + at);
    return path;
}

size_t FormatSessionStart(const LocalTimeFields &time, char *out, size_t size)
{
    // The remainder keeps the index inside the seven names whatever DayOfWeek holds.
    int written = snprintf(out, size, "\r\nSession started %s %u/%u/%u %u:%02u\r\n", WEEKDAYS[time.DayOfWeek % 7],
                           unsigned(time.Day), unsigned(time.Month), unsigned(time.Year), unsigned(time.Hour),
                           unsigned(time.Minute));
    if (written < 0)
        return 0;
    // snprintf returns the length the full text would need, so a cut text reports size - 1, what
    // was really stored.
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

size_t FormatLastSeen(const LocalTimeFields &time, char *out, size_t size)
{
    int written = snprintf(out, size, "Last seen %u/%u/%u %u:%02u", unsigned(time.Day), unsigned(time.Month),
                           unsigned(time.Year), unsigned(time.Hour), unsigned(time.Minute));
    if (written < 0)
        return 0;
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

void FormatClockTime(const LocalTimeFields &time, char *out)
{
    // The remainders hold each field to two digits, so eight characters and the zero fit the 9
    // bytes.
    snprintf(out, 9, "%02u:%02u:%02u", unsigned(time.Hour % 100), unsigned(time.Minute % 100),
             unsigned(time.Second % 100));
}

namespace {

const char SESSION_PREFIX[] = "Session started ";

// A piece of the caller's tail, not zero-terminated and not owned.
struct LineSpan {
    const char *Start;
    size_t Length;
};

bool StartsWith(const LineSpan &line, const char *prefix)
{
    size_t length = strlen(prefix);
    return line.Length >= length && memcmp(line.Start, prefix, length) == 0;
}

bool IsHeader(const LineSpan &line)
{
    // The whole line must match; a header with text run on behind it counts as conversation.
    return line.Length == strlen(LOG_HEADER) && StartsWith(line, LOG_HEADER);
}

// The end of the line that starts at from: the next "\r\n", or end.
const char *LineEnd(const char *from, const char *end)
{
    for (const char *at = from; at + 1 < end; ++at)
        if (at[0] == '\r' && at[1] == '\n')
            return at;
    return end;
}

} // namespace

char *EarlierConversation(const char *tail, size_t length, bool atFileStart)
{
    const char *end = tail + length;
    const char *from = tail;
    if (!atFileStart) {
        // The tail may begin inside a line: only what follows the first line end is whole.
        const char *first = LineEnd(tail, end);
        if (first == end)
            return nullptr;
        from = first + 2;
    }
    // Each line kept, in order; a session line waits until a conversation line follows it.
    LineSpan *kept = static_cast<LineSpan *>(malloc((length / 2 + 1) * sizeof(LineSpan)));
    if (!kept)
        return nullptr;
    // Kept lines are never empty and all but the last have a two-byte end, so length / 2 + 1
    // entries suffice: "a\r\nb" has 4 bytes, 2 lines and room for 3.
    size_t count = 0;
    size_t conversation = 0;
    LineSpan pendingSession = {nullptr, 0};
    bool first = atFileStart;
    for (const char *at = from; at < end;) {
        const char *stop = LineEnd(at, end);
        LineSpan line = {at, static_cast<size_t>(stop - at)};
        // An unfinished last line stops at end, with no line end to step over.
        at = stop == end ? end : stop + 2;
        bool header = first && IsHeader(line);
        first = false;
        if (header || line.Length == 0)
            continue;
        if (StartsWith(line, SESSION_PREFIX)) {
            // A later session line replaces one still waiting: sessions A and B, "hi", session C
            // keep only B and "hi".
            pendingSession = line;
            continue;
        }
        if (pendingSession.Start) {
            kept[count++] = pendingSession;
            pendingSession.Start = nullptr;
        }
        kept[count++] = line;
        ++conversation;
    }
    char *text = nullptr;
    if (conversation > 0) {
        size_t size = 1;
        for (size_t i = 0; i < count; ++i)
            size += kept[i].Length + (i ? strlen(HISTORY_SEPARATOR) : 0);
        text = static_cast<char *>(malloc(size));
    }
    if (text) {
        char *out = text;
        for (size_t i = 0; i < count; ++i) {
            if (i) {
                memcpy(out, HISTORY_SEPARATOR, strlen(HISTORY_SEPARATOR));
                out += strlen(HISTORY_SEPARATOR);
            }
            // Swapping a zero for a space keeps the measured size right and stops the string from
            // ending early.
            for (size_t j = 0; j < kept[i].Length; ++j)
                *out++ = kept[i].Start[j] ? kept[i].Start[j] : ' ';
        }
        *out = 0;
    }
    // Only the spans go; the text is already a copy of its own.
    free(kept);
    return text;
}
