// Paths as Windows keeps them, in UTF-16: names outside the ANSI code page and paths longer than MAX_PATH.
#pragma once

#include <windows.h>
#include <stddef.h>

// Heap copies, freed by the caller; null when memory runs out (or text is null).
wchar_t *CopyWide(const wchar_t *text);
wchar_t *WideFromAnsi(const char *text);
// The text in the ANSI code page with each character the code page cannot hold as '_' (never a best-fit
// look-alike, which would name another file).
char *AnsiWithUnderscores(const wchar_t *text);
// The name without its folder: a pointer into path.
const wchar_t *FileTitleOf(const wchar_t *path);
// CreateFileW and GetFileAttributesW for a path of any length: beyond MAX_PATH through the path's \\?\ form,
// which takes up to 32,767 characters.
HANDLE CreateFileByWideName(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD WideFileAttributes(const wchar_t *path);
