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
// The ANSI form of a wide path into path (size bytes), false when a character of it has none in the code page: the
// best-fit look-alike Windows would put there ('L' for 'Ł') names another file, or none.
bool ExactAnsiPath(const wchar_t *wide, char *path, size_t size);
// An ANSI path that reaches the existing file or folder wide names: the exact form when the code page holds it,
// else its short form (8.3 names are ASCII); false when neither does (short names switched off on the volume).
bool ReachableAnsiPath(const wchar_t *wide, char *path, size_t size);
// The name without its folder: a pointer into path.
const wchar_t *FileTitleOf(const wchar_t *path);
// CreateFileW and GetFileAttributesW for a path of any length: beyond MAX_PATH through the path's \\?\ form,
// which takes up to 32,767 characters.
HANDLE CreateFileByWideName(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
DWORD WideFileAttributes(const wchar_t *path);
