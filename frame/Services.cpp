// The host services as the rest of the module calls them, and small string helpers.
#include <stdlib.h>
#include <string.h>

#include "frame/Module.h"

void SendToServer(const char *bytes, size_t count)
{
    Services.SendToServer(ServerConnection, bytes, static_cast<uint32_t>(count), 0);
}

void PrintToClient(const char *text)
{
    Services.PrintToClient(text);
}

void PrintToClient(std::initializer_list<const char *> pieces)
{
    size_t size = 1;
    for (const char *piece : pieces)
        size += strlen(piece);
    char *text = static_cast<char *>(malloc(size));
    if (!text)
        return;
    text[0] = 0;
    for (const char *piece : pieces)
        strcat(text, piece);
    PrintToClient(text);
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

char *CopyString(const char *text, size_t limit)
{
    size_t length = strnlen(text, limit);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char *CopyString(const char *text)
{
    return CopyString(text, strlen(text));
}
