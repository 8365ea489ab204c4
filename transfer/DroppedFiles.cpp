// Files dropped on an IM window or on a buddy: offered as Send File offers them, one file at a time.
#include "base/Module.h"

#include <shellapi.h>
#include <stdlib.h>

#include "base/Strings.h"
#include "transfer/Transfer.h"

static const UINT ALL_DROPPED = 0xFFFFFFFF;

void OfferDroppedFiles(HWND owner, const char *name, HDROP drop)
{
    char path[TRANSFER_PATH_SIZE] = {};
    UINT count = DragQueryFileA(drop, ALL_DROPPED, nullptr, 0);
    UINT length = count > 0 ? DragQueryFileA(drop, 0, path, sizeof path) : 0;
    // The drop's memory goes before any box: its modal loop may see the window, and the name, go too.
    DragFinish(drop);
    if (length == 0 || length >= sizeof path - 1)
        return;
    char *player = CopyString(name);
    if (!player)
        return;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        char *text =
            JoinStrings({"\"", FileTitleOf(path), "\" is a folder. Only files can be sent: drop a file instead."});
        if (text)
            MessageBoxA(owner, text, "Sorry", MB_OK | MB_ICONEXCLAMATION);
        free(text);
    } else {
        if (count > 1) {
            char *text = JoinStrings({"One file is sent at a time: \"", FileTitleOf(path), "\" is offered now."});
            if (text)
                MessageBoxA(owner, text, "Hold on", MB_OK | MB_ICONINFORMATION);
            free(text);
        }
        OfferPath(player, path);
    }
    free(player);
}
