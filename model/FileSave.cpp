// Reading a file whole, saving one whole (a new file, flushed, moved over the old) and the box of a save that failed.
#include "model/FileSave.h"

#include <stdio.h>
#include <stdlib.h>

#include "base/Module.h"
#include "base/Strings.h"

namespace {

// Closed however the reading ends: a handle left open would keep the file from everyone, the user included.
struct ClosedOnReturn {
    HANDLE Handle;
    ~ClosedOnReturn() { CloseHandle(Handle); }
};

} // namespace

bool ReadFileWhole(const char *path, DWORD share, DWORD limit, std::vector<uint8_t> &bytes, bool &complete)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ClosedOnReturn closer{file};
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    complete = size != INVALID_FILE_SIZE && high == 0 && size <= limit;
    DWORD wanted = complete ? size : limit;
    bytes.resize(wanted);
    DWORD total = 0;
    while (total < wanted) {
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + total, wanted - total, &read, nullptr) || read == 0)
            break;
        total += read;
    }
    if (total < wanted)
        complete = false;
    bytes.resize(total);
    return true;
}

static bool WriteAll(HANDLE file, const void *bytes, size_t size)
{
    const char *at = static_cast<const char *>(bytes);
    DWORD total = 0;
    DWORD wanted = static_cast<DWORD>(size);
    while (total < wanted) {
        DWORD written = 0;
        if (!WriteFile(file, at + total, wanted - total, &written, nullptr) || written == 0)
            return false;
        total += written;
    }
    return true;
}

DWORD SaveFileWhole(const char *path, const char *newPath, const void *bytes, size_t size)
{
    // A failure that sets no code (a write that takes nothing) is a failure all the same.
    auto cause = [] { return GetLastError() != ERROR_SUCCESS ? GetLastError() : DWORD(ERROR_WRITE_FAULT); };
    HANDLE file = CreateFileA(newPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return cause();
    DWORD error = ERROR_SUCCESS;
    if (!WriteAll(file, bytes, size) || !FlushFileBuffers(file))
        error = cause();
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = cause();
    if (error == ERROR_SUCCESS && !MoveFileExA(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = cause();
    if (error != ERROR_SUCCESS)
        DeleteFileA(newPath);
    return error;
}

static bool AlreadyTold(ToldSaveFailures &told, DWORD error)
{
    for (int i = 0; i < told.Count; ++i)
        if (told.Causes[i] == error)
            return true;
    if (told.Count < ToldSaveFailures::CAUSES)
        told.Causes[told.Count++] = error;
    return false;
}

void TellSaveFailure(ToldSaveFailures &told, const char *what, const char *path, DWORD error, bool final)
{
    // Marked before the box: its modal loop may let another save fail meanwhile.
    if (AlreadyTold(told, error) && !final)
        return;
    char reason[512];
    SystemReason(error, reason, sizeof reason);
    char *text = JoinStrings({"Could not save your ", what, " to ", path, ": ", reason, ". ",
                              final ? "The changes made since it was last saved are lost."
                                    : "Your changes are kept while Parlaxa runs and are saved as soon as the folder "
                                      "can be written."});
    HWND owner = BuddyListWindow && IsWindow(BuddyListWindow) ? BuddyListWindow : nullptr;
    MessageBoxA(owner, text ? text : "Could not save your changes.", "Problem", MB_OK | MB_ICONEXCLAMATION);
    free(text);
}

void ForgetToldFailures(ToldSaveFailures &told)
{
    told.Count = 0;
}

bool KeepDamagedFile(const char *path, char *kept, size_t keptSize)
{
    static const char DAMAGED_SUFFIX[] = ".damaged";
    static const int DAMAGED_NAMES = 99;
    for (int n = 1; n <= DAMAGED_NAMES; ++n) {
        if (n == 1)
            snprintf(kept, keptSize, "%s%s", path, DAMAGED_SUFFIX);
        else
            snprintf(kept, keptSize, "%s%s%d", path, DAMAGED_SUFFIX, n);
        if (CopyFileA(path, kept, TRUE))
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}
