// Alert When Online: the buddies the user wants to hear of the moment polling sees them come online, and the
// small notice window that tells, near the bottom right of the work area, without taking the focus.
#pragma once

#include <stdint.h>

struct Buddy;

// True when the player (spaces or '|', any ASCII case) is to be alerted about.
bool AlertsWhenOnline(const char *name);
// Sets or clears the alert; false, with nothing changed, when memory for it runs out.
bool SetAlertWhenOnline(const char *name, bool on);
// The names alerted about, in the order they were set.
uint32_t AlertNameCount();
const char *AlertNameAt(uint32_t index);
// Called after every change of the names, so that they reach the disk soon; null for none.
void SetAlertsChanged(void (*changed)());

// Polling has just seen the buddy come online: the buddy list flashes and the notice comes up when the buddy
// is alerted about.
void OnBuddyCameOnline(const Buddy *buddy);

// At load: the notice's window class.
void RegisterOnlineNoticeClass();
// At unload: every notice closed, the class unregistered and the names released.
void ReleaseOnlineAlerts();
