// The text of an IM window's history, the last web address seen in it, the address F8 hands to the shell, and
// finding a text in the history.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Lines of a history are separated by these three characters, with none before the first line.
extern const char HISTORY_SEPARATOR[];

// Appends line (lineLength characters) to the zero-terminated history of *length characters in a buffer of
// capacity bytes, the zero included. When it would not fit, the oldest whole lines are dropped first: as few as
// leave spare characters free besides the new line, or, when no whole lines can leave that much, as few as make
// the line fit. A line that cannot fit even alone keeps its beginning. Never writes past capacity. Returns how
// many characters were dropped from the start: the history is then what stayed of the old one followed by the
// new end.
uint32_t AppendHistoryLine(char *history, uint32_t capacity, uint32_t *length, const char *line, size_t lineLength,
                           size_t spare = 0);

enum LineKind { LINE_RECEIVED, LINE_SENT, LINE_NOTICE };

// The line as the history shows it, before smiley conversion: "name:  text" received from name, "[ text ]" sent,
// a notice as it is; whispers with each '|' written as a space. Heap string the caller frees; null when memory
// runs out.
char *HistoryLine(LineKind kind, const char *name, const char *text);

// The web address in text: from the first "http://", or else the first "www.", up to the first space at or
// after offset 7 of the match, or the end of the text. Heap copy the caller frees; null when text has neither.
char *FindWebAddress(const char *text);

// The address to open for a link found by FindWebAddress: always beginning with "http://" ("www." links gain
// it), with spaces, control bytes and double quotes written as %XX so that the shell takes the whole as one
// address. Heap copy the caller frees; null for anything that is not such a link.
char *BrowserAddress(const char *link);

// Returned by FindInText when the text does not occur.
const size_t NOT_FOUND = static_cast<size_t>(-1);

// Where needle next occurs in text (length characters), byte for byte: forward, the first match starting at
// from or later, else the first of all; backward, the last match starting before from, else the last of all.
// NOT_FOUND for none, and for an empty needle. Callers fold the case of both beforehand.
size_t FindInText(const char *text, size_t length, const char *needle, size_t needleLength, size_t from,
                  bool forward);
