// What the buddy tree shows of the keeping file: the grey icon of an ignored buddy and an offline buddy's last
// seen time.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

struct Buddy;

// Adds IMAGE_IGNORED, the offline icon in grey, to the status images loaded from onoff.bmp; nothing when they
// hold another number of images.
void AddIgnoredImage(HIMAGELIST images);
// "Last seen 18/12/2026 9:05" for an offline buddy once seen online; empty otherwise.
std::string LastSeenTip(const Buddy *buddy);
