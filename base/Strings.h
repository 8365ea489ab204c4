// Heap strings: exact-length copies and the one joiner through which the module builds its texts and lines.
#pragma once

#include <stddef.h>

#include <initializer_list>

// Heap copy of a zero-terminated string; the caller frees it with free(). Null when memory runs out.
char *CopyString(const char *text);
// The same, cut to at most limit characters; text need not be terminated within them.
char *CopyString(const char *text, size_t limit);
// The pieces one after another in one zero-terminated heap string; the caller frees it with free(). Null when
// memory runs out.
char *JoinStrings(std::initializer_list<const char *> pieces);
