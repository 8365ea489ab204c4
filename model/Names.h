// Name rules of the buddy list: comparison ignoring the case of the ASCII letters, the game's form of names, and
// the filter's match inside a name.
#pragma once

#include <string>

// Orders two names byte by byte as unsigned bytes after folding 'A' to 'Z' onto 'a' to 'z' (no other byte is
// folded); a name that is a prefix of another sorts first. Negative, zero or positive.
int CompareNames(const char *a, const char *b);
// True exactly when CompareNames of the two is zero.
bool SameGameName(const char *a, const char *b);

// The game writes a space inside a player's name as '|'. These convert a name in place.
void ToGameForm(char *name);
void FromGameForm(char *name);
// The same as copies.
std::string GameFormOf(const char *name);
std::string SpacedFormOf(const char *name);

// True when text occurs in name, 'A' to 'Z' matching 'a' to 'z' as in CompareNames; an empty text occurs in
// every name.
bool NameContains(const char *name, const char *text);
