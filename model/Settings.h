// The option set and the buddy list window's saved rectangle, read directly by every subsystem.
#pragma once

#include <windows.h>
#include <stdint.h>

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

void LoadDataFile();
void SaveDataFile();
