// Files dropped on an IM window or on a buddy: offered as Send File offers them, one file at a time.
#include "base/Module.h"

#include <shellapi.h>
#include <stdlib.h>

#include "base/Strings.h"
#include "base/WidePaths.h"
#include "transfer/Transfer.h"

static const UINT ALL_DROPPED = 0xFFFFFFFF;

void OfferDroppedFiles(HWND owner, const char *name, HDROP drop)
{
    // By its wide name, however long: a name outside the code page or a path beyond MAX_PATH is still the file.
    UINT count = DragQueryFileW(drop, ALL_DROPPED, nullptr, 0);
    UINT length = count > 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0;
    wchar_t *path = length > 0 ? static_cast<wchar_t *>(calloc(length + 1, sizeof(wchar_t))) : nullptr;
    if (path && DragQueryFileW(drop, 0, path, length + 1) == 0)
        path[0] = 0;
    // The drop's memory goes before any box: its modal loop may see the window, and the name, go too.
    DragFinish(drop);
    char *player = CopyString(name);
    char *title = path && path[0] ? AnsiWithUnderscores(FileTitleOf(path)) : nullptr;
    if (player && title) {
        DWORD attributes = WideFileAttributes(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char *text = JoinStrings({"\"", title, "\" is a folder. Only files can be sent: drop a file instead."});
            if (text)
                MessageBoxA(owner, text, "Sorry", MB_OK | MB_ICONEXCLAMATION);
            free(text);
        } else {
            if (count > 1) {
                char *text = JoinStrings({"One file is sent at a time: \"", title, "\" is offered now."});
                if (text)
                    MessageBoxA(owner, text, "Hold on", MB_OK | MB_ICONINFORMATION);
                free(text);
            }
            OfferPath(player, path);
        }
    }
    free(title);
    free(player);
    free(path);
}
