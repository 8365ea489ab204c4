// Every command line the module sends to the game server. Each is a zero-terminated heap string: the bytes
// before the zero, ending in a line feed, are what goes out (SendGameLine). The caller frees it; null when
// memory runs out.
#pragma once

#include <stdint.h>

// "onln " and the buddy's name in game form.
char *OnlineCheckLine(const char *name);
// "wh ", the name as given (in game form already), a space and the text with every line feed written as a
// space, so that a whisper typed over several lines still goes out as one.
char *WhisperLine(const char *gameName, const char *text);
// A raw protocol line: what the user typed after the backtick, as it is.
char *RawLine(const char *text);
// Summon and join requests; they begin with a line feed of their own. The name is written in game form.
char *SummonLine(const char *name);
char *JoinLine(const char *name);
// The transfer lines, whispered to a player whose name is given in game form. Ports are written from their
// 16-bit value read as signed.
char *TransferOfferLine(const char *gameName, const char *address, uint16_t port, const char *file);
char *TransferAcceptLine(const char *gameName, const char *address, uint16_t port);
char *TransferDeclineLine(const char *gameName);
