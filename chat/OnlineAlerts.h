// Alert When Online: the moment polling sees a buddy come online whom the user wants to hear of (the keeping
// file holds who), the buddy list flashes and a small notice window says so, near the bottom right of the work
// area, without taking the focus.
#pragma once

struct Buddy;

// Polling has just seen the buddy come online.
void OnBuddyCameOnline(const Buddy *buddy);

// At load: the notice's window class.
void RegisterOnlineNoticeClass();
// At unload: every notice closed and the class unregistered.
void ReleaseOnlineAlerts();
