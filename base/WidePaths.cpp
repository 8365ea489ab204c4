// Paths as Windows keeps them, in UTF-16: copies, the ANSI form a line or a box can carry, files of any name.
#include "base/WidePaths.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

wchar_t *CopyWide(const wchar_t *text)
{
    if (!text)
        return nullptr;
    size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(malloc(size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

wchar_t *WideFromAnsi(const char *text)
{
    if (!text)
        return nullptr;
    // With length -1 the count includes the terminating zero, so an empty text still gives 1 and a
    // heap string, not null.
    int count = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(malloc(count * sizeof(wchar_t)));
    // The fresh buffer holds no terminator, so a failed conversion must leave an empty string.
    if (wide && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, count) <= 0)
        wide[0] = 0;
    return wide;
}

char *AnsiWithUnderscores(const wchar_t *text)
{
    if (!text)
        return nullptr;
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, "_", nullptr);
    if (size <= 0)
        return nullptr;
    char *ansi = static_cast<char *>(malloc(size));
    if (ansi && WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi, size, "_", nullptr) <= 0)
        ansi[0] = 0;
    return ansi;
}

bool ExactAnsiPath(const wchar_t *wide, char *path, size_t size)
{
    // With best fit off, a character without an exact match is replaced by the default one, which
    // sets lossy. A buffer too small gives length 0. Either way path is of use only on true.
    BOOL lossy = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, path, static_cast<int>(size), nullptr,
                                     &lossy);
    return length > 0 && !lossy;
}

bool ReachableAnsiPath(const wchar_t *wide, char *path, size_t size)
{
    if (ExactAnsiPath(wide, path, size))
        return true;
    // Without a buffer the call returns the room needed, terminating zero included, or 0 on
    // failure, as for a path that does not exist.
    DWORD length = GetShortPathNameW(wide, nullptr, 0);
    if (length == 0)
        return false;
    wchar_t *shortForm = static_cast<wchar_t *>(malloc(length * sizeof(wchar_t)));
    // A volume without short names can hand back the long name, so the result is checked again.
    bool reached = shortForm && GetShortPathNameW(wide, shortForm, length) > 0 &&
                   ExactAnsiPath(shortForm, path, size);
    free(shortForm);
    return reached;
}

const wchar_t *FileTitleOf(const wchar_t *path)
{
    const wchar_t *title = path;
    // The last separator wins. The colon covers "C:notes.txt", which gives "notes.txt"; a path
    // ending in a separator gives an empty title.
    for (const wchar_t *c = path; *c; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':')
            title = c + 1;
    return title;
}

namespace {

// The \\?\ form of a long full path ("C:\..." or "\\server\share\..."), whose every separator must be a
// backslash; null for a short path, which every call takes as it is, or when memory runs out.
wchar_t *LongForm(const wchar_t *path)
{
    size_t length = wcslen(path);
    if (length < MAX_PATH - 12 || wcsncmp(path, L"\\\\?\\", 4) == 0)
        return nullptr;
    bool unc = (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
    // A relative path stays as it is, since the prefix turns off resolving against the current
    // folder.
    if (!unc && !(path[0] && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')))
        return nullptr;
    const wchar_t *prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    // One leading separator is dropped: \\server\share\a becomes \\?\UNC\server\share\a.
    const wchar_t *rest = unc ? path + 1 : path;
    size_t prefixLength = wcslen(prefix);
    size_t restLength = wcslen(rest);
    wchar_t *form = static_cast<wchar_t *>(malloc((prefixLength + restLength + 1) * sizeof(wchar_t)));
    if (!form)
        return nullptr;
    memcpy(form, prefix, prefixLength * sizeof(wchar_t));
    // Running to restLength itself copies the terminating zero. Slashes are turned here because
    // Windows no longer does so behind the prefix.
    for (size_t i = 0; i <= restLength; ++i)
        form[prefixLength + i] = rest[i] == L'/' ? L'\\' : rest[i];
    return form;
}

} // namespace

HANDLE CreateFileByWideName(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    wchar_t *longForm = LongForm(path);
    HANDLE file = CreateFileW(longForm ? longForm : path, access, share, nullptr, disposition, flags, nullptr);
    // Saved because free may change the last error, which belongs to the caller.
    DWORD error = GetLastError();
    free(longForm);
    SetLastError(error);
    return file;
}

DWORD WideFileAttributes(const wchar_t *path)
{
    wchar_t *longForm = LongForm(path);
    // When there is no memory for the long form, the path is tried as given.
    DWORD attributes = GetFileAttributesW(longForm ? longForm : path);
    DWORD error = GetLastError();
    free(longForm);
    SetLastError(error);
    return attributes;
}
