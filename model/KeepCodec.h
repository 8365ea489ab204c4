// The keeping file's text: what the module keeps beside data.oye (whispers waiting for a buddy, last-seen times,
// ignored players, online alerts, the sound option, the transfer history), read into a plain model and written
// back, free of Win32.
//
// The file is lines of text, one fact a line, fields separated by tabs:
//   Tolvaris keeping file 1              the first line, always
//   # ...                                a comment; blank lines are skipped too
//   sound <0|1>                          play a sound for new whispers
//   ignored <player>
//   alert <player>                       alert when the player comes online
//   seen <player> <seconds>              the last online reply seen, calendar seconds
//   whisper <player> <text>              one waiting whisper; a player's whispers in the order they go out
//   transfer <seconds> <sent|received> <player> <file> <size> <result>
// Players are written in game form ('|' for a space). In a field a backslash, tab, line feed and carriage return
// are written \\ \t \n \r; no other backslash pair occurs. Lines end in CR LF; LF alone is read too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

const size_t KEPT_WHISPERS_LIMIT = 20;
const size_t KEPT_TRANSFERS_LIMIT = 200;
// Longest fields read back, in characters: a whisper as the IM window's input line holds it, names and files as
// the data file and the file system hold them. Longer ones are cut.
const size_t KEPT_WHISPER_LIMIT = 1024;
const size_t KEPT_NAME_LIMIT = 4095;
const size_t KEPT_TEXT_LIMIT = 4095;

struct KeptPlayer {
    std::string Name; // game form; never empty
    std::vector<std::string> Whispers; // oldest first, at most KEPT_WHISPERS_LIMIT
    uint32_t LastSeen = 0;             // 0: never seen online
    bool Ignored = false;
    bool AlertWhenOnline = false;
};

struct KeptTransfer {
    uint32_t Time = 0; // calendar seconds
    bool Received = false;
    std::string Player;
    std::string File;
    uint64_t Size = 0;
    std::string Result; // as the transfer history shows it ("Finished", "Stopped: ...", "Declined")
};

struct KeepModel {
    // Each player once, by the name rules; a player with nothing kept is not written.
    std::vector<KeptPlayer> Players;
    bool SoundForNewWhispers = false;
    std::vector<KeptTransfer> Transfers; // oldest first, at most KEPT_TRANSFERS_LIMIT
};

bool operator==(const KeptPlayer &a, const KeptPlayer &b);
bool operator==(const KeptTransfer &a, const KeptTransfer &b);
bool operator==(const KeepModel &a, const KeepModel &b);

// The player's record (the name in either form, letter case ignored as the name rules say), or null.
KeptPlayer *FindKeptPlayer(KeepModel &model, const char *name);
const KeptPlayer *FindKeptPlayer(const KeepModel &model, const char *name);
// The player's record, made (in game form) when there is none. Null for an empty name.
KeptPlayer *KeptPlayerFor(KeepModel &model, const char *name);
bool KeepsNothing(const KeptPlayer &player);

enum KeepWhisperOutcome { WHISPER_KEPT, WHISPER_LIMIT_REACHED };
// Adds text (cut to KEPT_WHISPER_LIMIT) as the player's newest waiting whisper, unless KEPT_WHISPERS_LIMIT wait.
KeepWhisperOutcome AddKeptWhisper(KeepModel &model, const char *name, const char *text);
// Adds a row as the newest, dropping the oldest beyond KEPT_TRANSFERS_LIMIT.
void AddKeptTransfer(KeepModel &model, const KeptTransfer &row);

// False when the bytes are not a keeping file throughout (no first line, an unknown line, a field missing or
// not a number, a stray backslash, a zero byte): model is then left as the defaults. Never reads outside the
// size bytes given. Whispers beyond the limit and the oldest transfers beyond theirs are dropped.
bool DecodeKeepFile(const uint8_t *bytes, size_t size, KeepModel &model);
std::string EncodeKeepFile(const KeepModel &model);
