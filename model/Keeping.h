// The keeping file beside data.oye and the module's one copy of what it holds: every change reaches the disk within
// KEEP_DELAY_MS, written as safely as the data file.
#pragma once

#include <stdint.h>

#include <vector>

#include "model/KeepCodec.h"
#include "model/Settings.h"

extern const char KEEP_FILE_NAME[]; // "keeping.txt"

enum KeepFileOutcome {
    KEEP_FILE_READ,
    KEEP_FILE_MISSING,          // no file: the defaults
    KEEP_FILE_DAMAGED_KEPT,     // not a keeping file throughout: the defaults; the file was copied to KeptAs
    KEEP_FILE_DAMAGED_NOT_KEPT, // the same, and no copy could be made
};

struct KeepFileLoad {
    KeepFileOutcome Outcome;
    char KeptAs[DATA_FILE_PATH_SIZE];
};

// Reads the file into the module's copy; what the user must be told is the caller's to show. A damaged file is
// copied aside before anything can save over it.
KeepFileLoad LoadKeepFile();
// Writes the file when anything changed since the last write (a new file, flushed, then moved over the old). A
// failed write keeps the old file and the changes in memory, tries again every SAVE_RETRY_MS and tells the user
// once per cause until a write works, as the data file's saves do.
void SaveKeepFile();
// The last write, before the module goes: a failure is always told, as the changes go with the module.
void SaveKeepFileAtShutdown();
// Any change is written by one save within this time.
const unsigned KEEP_DELAY_MS = 1000;
// The wait's timer (KEEP_TIMER), come back through MessagePump.
void OnKeepTimer();
// At unload, after the last save: the copy emptied and the timer gone.
void ReleaseKeeping();

// What is kept, to read. Its records may move at any change: look them up again rather than keep pointers.
const KeepModel &Keeping();
// For a change the functions below do not name: edit the copy, then call KeepingChanged.
KeepModel &EditKeeping();
void KeepingChanged();
// Changes that waited for a later write (last-seen times) are written within KEEP_DELAY_MS.
void WriteKeepingSoon();

// Whispers waiting for a buddy who was offline, oldest first (empty for a player with none).
const std::vector<std::string> &KeptWhispers(const char *player);
KeepWhisperOutcome KeepWhisper(const char *player, const char *text);
// The oldest waiting whisper has gone out and the host has reported it sent.
void DropOldestKeptWhisper(const char *player);
void DropKeptWhispers(const char *player);

// Calendar seconds of the last online reply seen for the player; 0 when never.
uint32_t LastSeen(const char *player);
// The time of an online reply. wroteSoon asks for the write within KEEP_DELAY_MS (a change of status); otherwise
// the time waits for the next write unless the one on disk is over a few minutes old.
void SetLastSeen(const char *player, uint32_t when, bool writeSoon);

bool IsIgnored(const char *player);
void SetIgnored(const char *player, bool ignored);
// Every ignored player (game form), in the order they were ignored.
std::vector<std::string> IgnoredPlayers();

bool AlertWhenOnline(const char *player);
void SetAlertWhenOnline(const char *player, bool alert);
bool SoundForNewWhispers();
void SetSoundForNewWhispers(bool on);
// The transfer history, oldest first, at most KEPT_TRANSFERS_LIMIT rows.
const std::vector<KeptTransfer> &TransferHistory();
void AddTransferToHistory(const KeptTransfer &row);
