// Whisper log files: the file name of a player's log, its path, and the texts written when a session starts.
#include "im/LogName.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    char *path = static_cast<char *>(malloc(directoryLength + 1 + strlen(name) + LOG_NAME_EXTRA));
    if (!path)
        return nullptr;
    memcpy(path, directory, directoryLength);
    size_t at = directoryLength;
    if (!separated)
        path[at++] = '\\';
    LogFileName(name, path + at);
    return path;
}

size_t FormatSessionStart(const LocalTimeFields &time, char *out, size_t size)
{
    int written = snprintf(out, size, "\r\nSession started %s %u/%u/%u %u:%02u\r\n", WEEKDAYS[time.DayOfWeek % 7],
                           unsigned(time.Day), unsigned(time.Month), unsigned(time.Year), unsigned(time.Hour),
                           unsigned(time.Minute));
    if (written < 0)
        return 0;
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

void FormatClockTime(const LocalTimeFields &time, char *out)
{
    snprintf(out, 9, "%02u:%02u:%02u", unsigned(time.Hour % 100), unsigned(time.Minute % 100),
             unsigned(time.Second % 100));
}
