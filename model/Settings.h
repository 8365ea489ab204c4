// The option set and the buddy list window's saved rectangle, read directly by every subsystem.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "base/HostApi.h"

struct SettingsRecord {
    BYTE HideImWhispers;
    BYTE LogImWhispers;
    BYTE ForceWhispersIntoIms;
    BYTE OnlineNotifications;
    BYTE ImWindowsOnTop;
    BYTE BuddyListOnTop;
    BYTE TransfersOnTop;
    BYTE ImPopToFront;
    BYTE SortByStatus;
    BYTE AutoDeclineTransfers;
    BYTE HideTransferTalk;
    BYTE ImPopFocus;
    BYTE AutoActivate;
    BYTE ForceRequestsIntoIms;
    BYTE HideOfflineBuddies;
    int16_t NameDelayMs;
    uint32_t CycleDelayMs;
    char *LogDirectory; // owned; null when unset
};

extern SettingsRecord Settings;
extern RECT BuddyListRect;
// The settings dialog's changes, each stored as the dialog confirms it; saved at the next save.
void SetOption(BYTE SettingsRecord::*option, bool on);
void SetNameDelay(int16_t delayMs);
void SetCycleDelay(uint32_t delayMs);
// Makes directory (a heap string) the log directory, freeing the one before.
void SetLogDirectory(char *directory);
// The buddy list window's place as the data file keeps it.
void SetBuddyListRect(const RECT &rect);

// Room for the data file's path or the name a damaged file is kept under: the host's folder and a file name.
const size_t DATA_FILE_PATH_SIZE = HOST_FOLDER_SIZE + 32;

enum DataFileOutcome {
    DATA_FILE_READ,
    DATA_FILE_FIRST_START,      // no file, or one too short to hold its header: defaults and the seeded list
    DATA_FILE_DAMAGED_KEPT,     // read in part; the file was copied to KeptAs before anything could save
    DATA_FILE_DAMAGED_NOT_KEPT, // read in part, and no copy could be made
    // Memory ran out while the list was being installed: part of it is loaded, and it must never be saved
    // over the file.
    DATA_FILE_OUT_OF_MEMORY,
};

struct DataFileLoad {
    DataFileOutcome Outcome;
    char KeptAs[DATA_FILE_PATH_SIZE];
};

// Reads the options and the buddy list; what the user must be told is the caller's to show.
DataFileLoad LoadDataFile();
// A save that fails keeps the changes in memory, tries again every SAVE_RETRY_MS and tells the user once per cause
// until a save works (a box, caption "Problem").
void SaveDataFile();
const unsigned SAVE_RETRY_MS = 10000;
// The last save, made before the module goes: a failure is always told, as the changes go with the module.
void SaveDataFileAtShutdown();
// A change to the buddy list or the window's place reaches the file within SAVE_DELAY_MS through SaveDataFile;
// every change until then is written by that one save. Any save meanwhile writes them and ends the wait.
const unsigned SAVE_DELAY_MS = 1000;
void ScheduleSave();
// The wait's timer, come back through MessagePump: the save it waited for.
void OnSaveTimer();
// Forgets a save waited for (loading, unloading after a failure).
void CancelScheduledSave();
