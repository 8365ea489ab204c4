// The host services as the rest of the module calls them, and the shell's "open".
#include "base/Module.h"
#include "base/Strings.h"

#include <shellapi.h>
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

void GetModuleFolder(char *folder)
{
    folder[0] = 0;
    Services.GetModuleFolder(ModuleInstance, folder);
    // The host promises a zero-terminated path in the buffer; a host that fills it to the brim still leaves
    // the module a terminated string.
    folder[HOST_FOLDER_SIZE - 1] = 0;
}
