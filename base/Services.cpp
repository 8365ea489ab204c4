// The host services as the rest of the module calls them, and the shell's "open".
#include "base/Module.h"
#include "base/Strings.h"
#include "base/WidePaths.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void SendToServer(const char *bytes, size_t count)
{
    Services.SendToServer(ServerConnection, bytes, static_cast<uint32_t>(count), 0);
}

void SendGameLine(char *line)
{
    if (!line)
        return;
    SendToServer(line, strlen(line));
    free(line);
}

void PrintToClient(const char *text)
{
    Services.PrintToClient(text);
}

void PrintToClient(std::initializer_list<const char *> pieces)
{
    char *text = JoinStrings(pieces);
    if (!text)
        return;
    PrintToClient(text);
    free(text);
}

void OpenWithShell(HWND owner, const char *path, int show)
{
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", path, nullptr, "C:\\", show));
    // Results of 32 and below are the shell's errors: nothing was opened.
    if (result > 32)
        return;
    char *text = JoinStrings({"Could not open ", path, "."});
    if (!text)
        return;
    MessageBoxA(owner, text, "Sorry", MB_OK | MB_ICONEXCLAMATION);
    free(text);
}

void SystemReason(DWORD error, char *reason, size_t size)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  reason, static_cast<DWORD>(size), nullptr);
    while (length > 0 && strchr(" .\r\n", reason[length - 1]))
        --length;
    if (length == 0)
        snprintf(reason, size, "error %lu", static_cast<unsigned long>(error));
    else
        reason[length] = 0;
}

namespace {

bool IsFolder(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The module's folder from its own wide path, in a form every ANSI file call reaches: as it is when the code page
// holds it, else its short form (8.3 names are ASCII). False when neither works: a volume with short names
// switched off under a folder name outside the code page.
bool OwnFolder(char *folder)
{
    wchar_t wide[HOST_FOLDER_SIZE];
    DWORD length = GetModuleFileNameW(ModuleInstance, wide, HOST_FOLDER_SIZE);
    if (length == 0 || length >= HOST_FOLDER_SIZE)
        return false;
    wchar_t *slash = wcsrchr(wide, L'\\');
    if (!slash)
        return false;
    slash[1] = 0;
    return ReachableAnsiPath(wide, folder, HOST_FOLDER_SIZE);
}

// Whether the module's own path survives the ANSI code page: when it does not, the host's ANSI folder is a
// best-fit copy of it, which may even name another folder that exists.
bool OwnPathIsAnsi()
{
    wchar_t wide[HOST_FOLDER_SIZE];
    char ansi[HOST_FOLDER_SIZE * 2];
    DWORD length = GetModuleFileNameW(ModuleInstance, wide, HOST_FOLDER_SIZE);
    return length == 0 || length >= HOST_FOLDER_SIZE || ExactAnsiPath(wide, ansi, sizeof ansi);
}

} // namespace

void GetModuleFolder(char *folder)
{
    folder[0] = 0;
    Services.GetModuleFolder(ModuleInstance, folder);
    // The host promises a zero-terminated path in the buffer; a host that fills it to the brim still leaves
    // the module a terminated string.
    folder[HOST_FOLDER_SIZE - 1] = 0;
    if (IsFolder(folder) && OwnPathIsAnsi())
        return;
    char own[HOST_FOLDER_SIZE];
    if (OwnFolder(own))
        memcpy(folder, own, strlen(own) + 1);
}
